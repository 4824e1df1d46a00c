// The user's voice commands: the record, the built-in list, the stored copy in the local
// storage every window of the program shares, and the editing rules of the settings window.
//
//   const liste = listeLesen(localStorage);              // afresh for every dictation
//   listeAendern(localStorage, (l) => triggerHinzufuegen(l, "open_app", " Los "));
//
// Nothing is written until the user edits something (or a stale trigger is repaired), so a
// changed built-in list reaches everyone who never touched theirs. Every change saves the
// whole list. The editing functions are pure: they return the list unchanged (the same
// object) when there is nothing to change, and a new list otherwise.

import { fehlerText } from "../kern/bridge";

export interface ShellZuordnung {
  keyword: string;
  command: string;
}

export interface Sprachbefehl {
  id: string;
  name: string;
  description: string;
  /** Lower-case; spoken at the very start of a dictation. */
  triggers: string[];
  enabled: boolean;
  /** "open_app", "open_url", "search" or "shell"; selects how the argument is resolved. */
  type: string;
  /** Type "shell" only: spoken keyword -> command line the user typed. */
  shellMappings?: ShellZuordnung[];
}

export type Speicher = Pick<Storage, "getItem" | "setItem">;

export const SPRACHBEFEHLE_SCHLUESSEL = "wortfang-voice-commands";

const EINGEBAUT: readonly Sprachbefehl[] = [
  {
    id: "open_app",
    name: "App öffnen",
    description: "Öffnet eine Anwendung oder Datei auf dem Rechner.",
    triggers: ["öffne", "open", "starte", "start", "run"],
    enabled: true,
    type: "open_app",
  },
  {
    id: "open_url",
    name: "Website öffnen",
    description: "Öffnet eine URL im Standard-Browser.",
    triggers: ["gehe zu", "navigate to", "besuche", "website"],
    enabled: true,
    type: "open_url",
  },
  {
    id: "search",
    name: "Suchen",
    description: "Sucht im Standard-Browser nach einem Begriff.",
    triggers: ["suche nach", "suche", "search for", "search"],
    enabled: true,
    type: "search",
  },
  {
    id: "shell",
    name: "Befehl ausführen",
    description: "Führt einen vordefinierten Befehl aus.",
    triggers: ["befehl", "command", "führe aus"],
    enabled: false,
    type: "shell",
    shellMappings: [],
  },
];

/** A fresh copy: callers may keep and edit it without touching the constant. */
export function eingebauteListe(): Sprachbefehl[] {
  return structuredClone(EINGEBAUT) as Sprachbefehl[];
}

// ---- Reading ---------------------------------------------------------------------

const istText = (v: unknown): v is string => typeof v === "string";
const istObjekt = (v: unknown): v is Record<string, unknown> =>
  typeof v === "object" && v !== null && !Array.isArray(v);

function istZuordnung(v: unknown): v is ShellZuordnung {
  return istObjekt(v) && istText(v.keyword) && istText(v.command);
}

function istBefehl(v: unknown): v is Sprachbefehl {
  return (
    istObjekt(v) &&
    istText(v.id) &&
    istText(v.name) &&
    istText(v.description) &&
    istText(v.type) &&
    typeof v.enabled === "boolean" &&
    Array.isArray(v.triggers) &&
    v.triggers.every(istText) &&
    (v.shellMappings === undefined || (Array.isArray(v.shellMappings) && v.shellMappings.every(istZuordnung)))
  );
}

// One damaged entry makes the whole stored list unreadable: keeping the readable rest
// would quietly drop a command, and the next edit would save the list without it.
function gelesen(roh: string): Sprachbefehl[] | string {
  let daten: unknown;
  try {
    daten = JSON.parse(roh);
  } catch (e) {
    return fehlerText(e);
  }
  if (!Array.isArray(daten)) return "keine Liste";
  const falsch = daten.findIndex((b) => !istBefehl(b));
  return falsch < 0 ? (daten as Sprachbefehl[]) : `Eintrag ${falsch + 1} unvollständig`;
}

// "run" once sat on the shell command, where it could never open an application. It
// moves to the application command only when it was just taken from the shell command:
// a user who removed it from the application command on purpose keeps it removed.
function reparieren(liste: Sprachbefehl[]): Sprachbefehl[] {
  const shell = liste.find((b) => b.id === "shell");
  if (!shell?.triggers.includes("run")) return liste;
  return liste.map((b) => {
    if (b === shell) return { ...b, triggers: b.triggers.filter((t) => t !== "run") };
    if (b.id === "open_app" && !b.triggers.includes("run")) return { ...b, triggers: [...b.triggers, "run"] };
    return b;
  });
}

/**
 * The stored list, repaired; the built-in list when none is stored or the stored one is
 * unreadable (logged as a warning). Never throws: it runs in the middle of a dictation.
 */
export function listeLesen(speicher: Speicher): Sprachbefehl[] {
  let roh: string | null;
  try {
    roh = speicher.getItem(SPRACHBEFEHLE_SCHLUESSEL);
  } catch (e) {
    console.warn("[VOICE-CMD] Sprachbefehle nicht lesbar — eingebaute Liste gilt:", e);
    return eingebauteListe();
  }
  if (roh === null) return eingebauteListe();
  const liste = gelesen(roh);
  if (typeof liste === "string") {
    console.warn(`[VOICE-CMD] Gespeicherte Sprachbefehle unlesbar (${liste}) — eingebaute Liste gilt`);
    return eingebauteListe();
  }
  const repariert = reparieren(liste);
  if (repariert !== liste) {
    try {
      listeSpeichern(speicher, repariert);
      console.log('[VOICE-CMD] Migrated stale trigger config (moved "run" from shell → open_app)');
    } catch (e) {
      console.warn("[VOICE-CMD] Reparierte Sprachbefehle nicht speicherbar:", e);
    }
  }
  return repariert;
}

/** Saves the whole list; throws what the storage throws (a full storage). */
export function listeSpeichern(speicher: Speicher, liste: readonly Sprachbefehl[]): void {
  speicher.setItem(SPRACHBEFEHLE_SCHLUESSEL, JSON.stringify(liste));
}

/** Reads the list, applies one edit and saves the whole list when the edit changed it. */
export function listeAendern(
  speicher: Speicher,
  aenderung: (liste: Sprachbefehl[]) => Sprachbefehl[],
): Sprachbefehl[] {
  const alt = listeLesen(speicher);
  const neu = aenderung(alt);
  if (neu !== alt) listeSpeichern(speicher, neu);
  return neu;
}

// ---- Editing ---------------------------------------------------------------------

function befehlAendern(
  liste: Sprachbefehl[],
  id: string,
  f: (b: Sprachbefehl) => Sprachbefehl,
): Sprachbefehl[] {
  let geaendert = false;
  const neu = liste.map((b) => {
    if (b.id !== id) return b;
    const n = f(b);
    if (n !== b) geaendert = true;
    return n;
  });
  return geaendert ? neu : liste;
}

export function befehlSchalten(liste: Sprachbefehl[], id: string, enabled: boolean): Sprachbefehl[] {
  return befehlAendern(liste, id, (b) => (b.enabled === enabled ? b : { ...b, enabled }));
}

/** The typed text trimmed and lower-cased; empty input and a trigger the command has are ignored. */
export function triggerHinzufuegen(liste: Sprachbefehl[], id: string, eingabe: string): Sprachbefehl[] {
  const trigger = eingabe.trim().toLowerCase();
  if (trigger === "") return liste;
  return befehlAendern(liste, id, (b) => (b.triggers.includes(trigger) ? b : { ...b, triggers: [...b.triggers, trigger] }));
}

/** Removes the trigger with exactly this text. */
export function triggerEntfernen(liste: Sprachbefehl[], id: string, trigger: string): Sprachbefehl[] {
  return befehlAendern(liste, id, (b) =>
    b.triggers.includes(trigger) ? { ...b, triggers: b.triggers.filter((t) => t !== trigger) } : b,
  );
}

function zuordnungenAendern(
  liste: Sprachbefehl[],
  id: string,
  f: (z: ShellZuordnung[]) => ShellZuordnung[] | null,
): Sprachbefehl[] {
  return befehlAendern(liste, id, (b) => {
    if (b.type !== "shell") return b;
    const neu = f(b.shellMappings ?? []);
    return neu === null ? b : { ...b, shellMappings: neu };
  });
}

/** Appends an empty mapping for the user to fill in. */
export function zuordnungHinzufuegen(liste: Sprachbefehl[], id: string): Sprachbefehl[] {
  return zuordnungenAendern(liste, id, (z) => [...z, { keyword: "", command: "" }]);
}

export function zuordnungAendern(
  liste: Sprachbefehl[],
  id: string,
  index: number,
  feld: keyof ShellZuordnung,
  wert: string,
): Sprachbefehl[] {
  return zuordnungenAendern(liste, id, (z) =>
    z[index] === undefined || z[index][feld] === wert ? null : z.map((m, i) => (i === index ? { ...m, [feld]: wert } : m)),
  );
}

export function zuordnungEntfernen(liste: Sprachbefehl[], id: string, index: number): Sprachbefehl[] {
  return zuordnungenAendern(liste, id, (z) => (z[index] === undefined ? null : z.filter((_, i) => i !== index)));
}
