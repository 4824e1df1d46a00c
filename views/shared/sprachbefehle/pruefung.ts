// The check that offers every dictated text to the user's voice commands before it is
// inserted. A spoken trigger at the very start selects a command, the rest of the text
// becomes its argument, the argument is resolved into one action, and the core's guarded
// executor performs it. A text a command took is neither copied nor inserted, whatever
// happens after the match.
//
//   const erledigt = await sprachbefehlPruefen(text, { kern, speicher: localStorage, anzeigen });
//   if (!erledigt) /* copy and insert */;

import { fehlerText } from "../kern/bridge";
import type { executeVoiceAction, logVoiceCmd } from "../kern/commands";
import { listeLesen, type Speicher, type Sprachbefehl } from "./liste";
import { ANWENDUNGEN, SYSTEMEINSTELLUNGEN } from "./tabellen";

export interface Treffer {
  befehl: Sprachbefehl;
  /** The argument as recognised (case kept), without the trigger and a leading separator. */
  rest: string;
}

export interface Aktion {
  type: "open_url" | "open_app" | "shell";
  payload: string;
}

export type MeldungsArt = "erfolg" | "warnung" | "fehler";

export interface SprachbefehlUmgebung {
  kern: { executeVoiceAction: typeof executeVoiceAction; logVoiceCmd: typeof logVoiceCmd };
  speicher: Speicher;
  /** A status line in the dictation view; the text comes without the leading mark of its type. */
  anzeigen: (text: string, art: MeldungsArt, ms: number) => void;
}

const MELDUNG_MS = 4000;
const SUCHADRESSE = "https://www.google.com/search?q=";

// ---- Matching ----------------------------------------------------------------------

/**
 * The enabled command whose trigger starts the text, longest trigger first (equal lengths
 * in list order). A plain prefix test: "run" also takes "Runde zwei", on purpose.
 */
export function abgleichen(text: string, liste: readonly Sprachbefehl[]): Treffer | null {
  const getrimmt = text.trim();
  const klein = getrimmt.toLowerCase();
  const kandidaten = liste
    .filter((b) => b.enabled)
    .flatMap((befehl) => befehl.triggers.map((t) => ({ trigger: t.toLowerCase(), befehl })))
    .sort((a, b) => b.trigger.length - a.trigger.length);
  const treffer = kandidaten.find((k) => klein.startsWith(k.trigger));
  if (!treffer) return null;
  const rest = getrimmt
    .slice(treffer.trigger.length)
    .trim()
    .replace(/^[,:\-–]\s*/, "")
    .trim();
  return { befehl: treffer.befehl, rest };
}

// ---- Resolution --------------------------------------------------------------------

const mitSchema = (t: string) => (t.startsWith("http://") || t.startsWith("https://") ? t : `https://${t}`);

/** The web search for a text, in the standard URI component encoding. */
export function suchadresse(text: string): string {
  return SUCHADRESSE + encodeURIComponent(text);
}

function anwendung(text: string): Aktion {
  const klein = text.toLowerCase();
  const erstes = klein.split(" ")[0]!;
  const einstellung = SYSTEMEINSTELLUNGEN.get(klein) ?? SYSTEMEINSTELLUNGEN.get(erstes);
  if (einstellung !== undefined) return { type: "open_url", payload: einstellung };
  const ziel = ANWENDUNGEN.get(klein) ?? ANWENDUNGEN.get(erstes);
  if (ziel !== undefined) return { type: ziel.endsWith(":") ? "open_url" : "open_app", payload: ziel };
  if (text.includes(".") && !text.includes(" ")) return { type: "open_url", payload: mitSchema(text) };
  return { type: "open_app", payload: text };
}

/** The action a command's argument names, or null when there is none. */
export function aufloesen(befehl: Sprachbefehl, rest: string): Aktion | null {
  const text = rest.trim();
  if (text === "") return null;
  switch (befehl.type) {
    case "open_url":
      return { type: "open_url", payload: mitSchema(text) };
    case "search":
      return { type: "open_url", payload: suchadresse(text) };
    case "open_app":
      return anwendung(text);
    case "shell": {
      // The spoken keyword only selects one of the command lines the user typed.
      const klein = text.toLowerCase();
      const z = (befehl.shellMappings ?? []).find((m) => klein.startsWith(m.keyword.toLowerCase()));
      return z ? { type: "shell", payload: z.command } : null;
    }
    default:
      return null;
  }
}

// ---- The check ---------------------------------------------------------------------

/**
 * True when a voice command took the text. Reads the stored list afresh; every line goes
 * to the core's voice-command log in order. Failures of the command are reported in the
 * view and still consume the text.
 */
export async function sprachbefehlPruefen(text: string, u: SprachbefehlUmgebung): Promise<boolean> {
  // The log is a record, not a step: a core that cannot write it must not turn a
  // recognised command into inserted text.
  const protokoll = async (zeile: string) => {
    try {
      await u.kern.logVoiceCmd({ message: zeile });
    } catch {
      console.log(`[VOICE-CMD] ${zeile}`);
    }
  };

  const liste = listeLesen(u.speicher);
  const aktiv = liste.filter((b) => b.enabled).length;
  const auszug = Array.from(text).slice(0, 60).join("");
  await protokoll(`Checking transcript — enabled commands: ${aktiv} | text: "${auszug}"`);

  const treffer = abgleichen(text, liste);
  if (!treffer) {
    await protokoll("No trigger detected — normal paste flow");
    return false;
  }
  const { befehl, rest } = treffer;
  await protokoll(`Trigger matched: ${befehl.name} (${befehl.type}) | remaining: "${rest}"`);

  const aktion = aufloesen(befehl, rest);
  if (!aktion) {
    await protokoll(`Could not resolve action from: "${rest}"`);
    u.anzeigen(`Konnte Befehl nicht auflösen: "${rest}"`, "warnung", MELDUNG_MS);
    return true;
  }
  await protokoll(`Resolved action: ${aktion.type} → ${aktion.payload}`);

  try {
    await u.kern.executeVoiceAction({ actionType: aktion.type, payload: aktion.payload });
  } catch (e) {
    const fehler = fehlerText(e);
    await protokoll(`✗ Execution failed: ${fehler}`);
    u.anzeigen(`Fehler bei Befehl: ${fehler}`, "fehler", MELDUNG_MS);
    return true;
  }
  await protokoll(`✓ Executed: ${aktion.type} → ${aktion.payload}`);
  // The view puts "✓ " before every success line.
  u.anzeigen(`${befehl.name}: ${rest}`, "erfolg", MELDUNG_MS);
  return true;
}
