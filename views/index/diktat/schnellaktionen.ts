// The quick actions on a transcript: correction, look-up and the user's own buttons, each a
// label and the system text the chat model gets with the transcript; and the run of one,
// whose answer the view shows in place of the transcript.

import { kiFehlerText, type KiTextAnfrage } from "../../shared/ki/anfrage";
import { KI_SYSTEMTEXTE } from "../../shared/ki/texte";
import type { Einstellungen } from "../../shared/einstellungen/einstellungen";
import { TEXTE } from "./texte";
import type { KiErgebnis } from "./typen";

export interface Schnellaktion {
  id: string;
  label: string;
  systemtext: string;
  /** A custom action without a prompt has nothing to ask. */
  ohnePrompt: boolean;
}

/** The actions in the order of their chips: the two built-in ones, then the stored ones. */
export function schnellaktionen(
  e: Pick<Einstellungen, "spellcheckPrompt" | "lookupPrompt" | "customActions">,
): Schnellaktion[] {
  return [
    {
      id: "rechtschreibung",
      label: TEXTE.rechtschreibung,
      systemtext: e.spellcheckPrompt.trim() || KI_SYSTEMTEXTE.korrektur,
      ohnePrompt: false,
    },
    {
      id: "nachschlagen",
      label: TEXTE.nachschlagen,
      systemtext: e.lookupPrompt.trim() || KI_SYSTEMTEXTE.nachschlagen,
      ohnePrompt: false,
    },
    ...e.customActions.map((a) => ({
      id: a.id,
      label: a.name || TEXTE.unbenannt,
      systemtext: a.prompt,
      ohnePrompt: a.prompt.trim() === "",
    })),
  ];
}

export interface SchnellaktionsLauf {
  /** A request is on its way. */
  laeuft(): boolean;
  /** The answer of the last action, once it is there. */
  ergebnis(): KiErgebnis | null;
  /** Why the last action gave no answer. */
  fehler(): string | null;
  /** Asks the chat model for `aktion`; its answer replaces any earlier one. */
  ausfuehren(aktion: Schnellaktion, anfrage: KiTextAnfrage): Promise<void>;
  /** The user edits the answer; false while there is none to edit. */
  aendern(text: string): boolean;
  /** Drops the answer, and with `mitFehler` its error too; an answer still on its way is stale. */
  verwerfen(mitFehler: boolean): void;
}

/**
 * `melden` is told every change the run makes on its own; `beendet` says the controller has
 * ended, after which a late answer changes nothing.
 */
export function createSchnellaktionsLauf(o: {
  ki: (anfrage: KiTextAnfrage) => Promise<string>;
  melden: () => void;
  beendet: () => boolean;
}): SchnellaktionsLauf {
  let ergebnis: KiErgebnis | null = null;
  let fehler: string | null = null;
  let laeuft = false;
  // Counts the runs: a newer run, a reset or a new transcript makes an answer on its way stale.
  let lauf = 0;

  return {
    laeuft: () => laeuft,
    ergebnis: () => (laeuft ? null : ergebnis),
    fehler: () => fehler,
    async ausfuehren(aktion, anfrage) {
      fehler = null;
      laeuft = true;
      ergebnis = { titel: aktion.label, text: "" };
      const dieser = ++lauf;
      o.melden();
      let antwort: string | null = null;
      let grund: string | null = null;
      try {
        antwort = await o.ki(anfrage);
      } catch (err) {
        console.error(`[ACTION] ${aktion.id} failed:`, err);
        grund = kiFehlerText(err);
      }
      if (dieser !== lauf || o.beendet()) return;
      laeuft = false;
      if (antwort !== null) ergebnis = { titel: aktion.label, text: antwort };
      else {
        ergebnis = null;
        fehler = grund;
      }
      o.melden();
    },
    aendern(text) {
      if (!ergebnis || laeuft) return false;
      ergebnis = { ...ergebnis, text };
      return true;
    },
    verwerfen(mitFehler) {
      lauf += 1;
      laeuft = false;
      ergebnis = null;
      if (mitFehler) fehler = null;
    },
  };
}
