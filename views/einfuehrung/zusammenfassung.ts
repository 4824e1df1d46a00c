// What the summary page tells the user to do from now on. It describes what the settings will
// really do: the shortcut only while the system accepted it, else the floating button or the
// tray icon; a recording in the background with dictation mode, else through the window.

import type { Einstellungen } from "../shared/einstellungen/einstellungen";

/** One step of the list: an optional key or shortcut in bold, then the sentence. */
export interface Schritt {
  fett?: string;
  text: string;
}

export interface Zusammenfassung {
  schritte: Schritt[];
  /** Said under the list when the way shown differs from what the user may expect. */
  hinweise: string[];
}

export type ZusammenfassungsWerte = Pick<
  Einstellungen,
  "globalShortcut" | "aufnahmeModus" | "schwebeknopf" | "nachDerTranskription" | "keyStopWithTranscription"
>;

export interface Lage {
  /** Dictation mode as it will be once the introduction is over. */
  diktiermodus: boolean;
  /** The system refused the main shortcut at its last registration. */
  kuerzelAbgelehnt: boolean;
}

/** What the last step says happens to the text, for a dictation in the window. */
export function ausgabeText(wert: Einstellungen["nachDerTranskription"]): string {
  switch (wert) {
    case "kopieren":
      return "Der Text liegt in der Zwischenablage — mit Strg+V einfügen.";
    case "nichts":
      return "Der Text bleibt im Hauptfenster von WortFang — eingefügt oder kopiert wird er nicht.";
    default:
      return "Der Text erscheint dort, wo Ihr Cursor steht.";
  }
}

/**
 * Dictation mode once the introduction is over. The first run turns it on, so the shortcut
 * records in the background, unless the user chose to have the text only on the clipboard: a
 * background dictation always pastes, so that choice keeps the window's way, which honours it.
 */
export function diktiermodusDanach(erstesMal: boolean, s: Pick<Einstellungen, "dictationMode" | "nachDerTranskription">): boolean {
  if (erstesMal && s.nachDerTranskription !== "kopieren") return true;
  return s.dictationMode;
}

const AM_CURSOR = "Der Text erscheint dort, wo Ihr Cursor steht.";
const SPRECHEN = "Sprechen Sie ganz normal weiter.";
const FENSTER_ERSCHEINT = " — das Fenster von WortFang erscheint.";

function tasteName(taste: string): string {
  if (taste === " ") return "Leertaste";
  return taste.trim() || "Enter";
}

export function zusammenfassung(s: ZusammenfassungsWerte, lage: Lage): Zusammenfassung {
  const kuerzel = s.globalShortcut.trim();
  const ausloeser = kuerzel && !lage.kuerzelAbgelehnt ? "kuerzel" : s.schwebeknopf ? "knopf" : "symbol";
  const hinweise: string[] = [];

  // The tray icon always brings up the window; the shortcut and the button record in the
  // background only with dictation mode.
  if (lage.diktiermodus && ausloeser !== "symbol") {
    const halten = ausloeser === "kuerzel" && s.aufnahmeModus === "halten";
    const schritte: Schritt[] =
      ausloeser === "kuerzel"
        ? [
            { fett: kuerzel, text: ` ${halten ? "gedrückt halten" : "drücken"} — die Aufnahme läuft.` },
            { text: SPRECHEN },
            { text: `${halten ? "Taste loslassen" : "Noch einmal drücken"} — WortFang schreibt mit.` },
          ]
        : [
            { text: "Den schwebenden Knopf anklicken — die Aufnahme läuft." },
            { text: SPRECHEN },
            { text: "Noch einmal anklicken — WortFang schreibt mit." },
          ];
    // A dictation in the background always lands at the cursor, whatever was chosen for the text.
    schritte.push({ text: AM_CURSOR });
    if (s.nachDerTranskription === "kopieren" || s.nachDerTranskription === "nichts") {
      hinweise.push(
        "Im Hintergrund diktiert, fügt WortFang den Text immer ein. Ihre Wahl für den Text gilt für Diktate im Fenster von WortFang.",
      );
    }
    return { schritte, hinweise };
  }

  const erster: Schritt =
    ausloeser === "kuerzel"
      ? { fett: kuerzel, text: ` drücken${FENSTER_ERSCHEINT}` }
      : ausloeser === "knopf"
        ? { text: `Den schwebenden Knopf anklicken${FENSTER_ERSCHEINT}` }
        : { text: `Auf das Symbol von WortFang im Systembereich klicken${FENSTER_ERSCHEINT}` };
  if (ausloeser !== "symbol") {
    hinweise.push(
      `Soll ${ausloeser === "kuerzel" ? "das Kürzel" : "der Knopf"} die Aufnahme gleich im Hintergrund starten, ohne das Fenster, schalten Sie in den Einstellungen den Diktiermodus ein.`,
    );
  }
  return {
    schritte: [
      erster,
      { fett: "Enter", text: " drücken oder „Aufnahme starten“ wählen — die Aufnahme läuft." },
      { text: SPRECHEN },
      { fett: tasteName(s.keyStopWithTranscription), text: " drücken — WortFang schreibt mit." },
      { text: ausgabeText(s.nachDerTranskription) },
    ],
    hinweise,
  };
}
