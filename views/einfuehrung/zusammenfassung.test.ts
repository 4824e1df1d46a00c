import { describe, expect, it } from "vitest";
import { zusammenfassung, type Lage, type ZusammenfassungsWerte } from "./zusammenfassung";

const VORGABE: ZusammenfassungsWerte = {
  globalShortcut: "Ctrl+Space",
  aufnahmeModus: "umschalten",
  schwebeknopf: false,
  nachDerTranskription: "einfuegen",
  keyStopWithTranscription: "Enter",
};

/** The steps as the page shows them: the bold part, then the sentence. */
const zeilen = (s: Partial<ZusammenfassungsWerte>, lage: Lage) =>
  zusammenfassung({ ...VORGABE, ...s }, lage).schritte.map((x) => `${x.fett ?? ""}${x.text}`);
const hinweise = (s: Partial<ZusammenfassungsWerte>, lage: Lage) => zusammenfassung({ ...VORGABE, ...s }, lage).hinweise;

const IM_HINTERGRUND: Lage = { diktiermodus: true, kuerzelAbgelehnt: false };
const IM_FENSTER: Lage = { diktiermodus: false, kuerzelAbgelehnt: false };
const AM_CURSOR = "Der Text erscheint dort, wo Ihr Cursor steht.";

describe("summary of the way to dictate", () => {
  it.each<[string, Partial<ZusammenfassungsWerte>, Lage, string[]]>([
    [
      "dictation mode, toggle",
      {},
      IM_HINTERGRUND,
      ["Ctrl+Space drücken — die Aufnahme läuft.", "Sprechen Sie ganz normal weiter.", "Noch einmal drücken — WortFang schreibt mit.", AM_CURSOR],
    ],
    [
      "dictation mode, hold",
      { aufnahmeModus: "halten" },
      IM_HINTERGRUND,
      ["Ctrl+Space gedrückt halten — die Aufnahme läuft.", "Sprechen Sie ganz normal weiter.", "Taste loslassen — WortFang schreibt mit.", AM_CURSOR],
    ],
    [
      // Hold mode only matters in the background: with dictation mode off the press brings the window.
      "dictation mode off, hold and clipboard only",
      { aufnahmeModus: "halten", nachDerTranskription: "kopieren", keyStopWithTranscription: "F9" },
      IM_FENSTER,
      [
        "Ctrl+Space drücken — das Fenster von WortFang erscheint.",
        "Enter drücken oder „Aufnahme starten“ wählen — die Aufnahme läuft.",
        "Sprechen Sie ganz normal weiter.",
        "F9 drücken — WortFang schreibt mit.",
        "Der Text liegt in der Zwischenablage — mit Strg+V einfügen.",
      ],
    ],
    [
      "refused shortcut, floating button in dictation mode",
      { schwebeknopf: true },
      { diktiermodus: true, kuerzelAbgelehnt: true },
      ["Den schwebenden Knopf anklicken — die Aufnahme läuft.", "Sprechen Sie ganz normal weiter.", "Noch einmal anklicken — WortFang schreibt mit.", AM_CURSOR],
    ],
    [
      "refused shortcut, no button: only the tray icon is left, which always brings the window",
      {},
      { diktiermodus: true, kuerzelAbgelehnt: true },
      [
        "Auf das Symbol von WortFang im Systembereich klicken — das Fenster von WortFang erscheint.",
        "Enter drücken oder „Aufnahme starten“ wählen — die Aufnahme läuft.",
        "Sprechen Sie ganz normal weiter.",
        "Enter drücken — WortFang schreibt mit.",
        AM_CURSOR,
      ],
    ],
    [
      "a blank shortcut counts as none",
      { globalShortcut: "  ", schwebeknopf: true },
      IM_FENSTER,
      [
        "Den schwebenden Knopf anklicken — das Fenster von WortFang erscheint.",
        "Enter drücken oder „Aufnahme starten“ wählen — die Aufnahme läuft.",
        "Sprechen Sie ganz normal weiter.",
        "Enter drücken — WortFang schreibt mit.",
        AM_CURSOR,
      ],
    ],
  ])("%s", (_n, s, lage, erwartet) => {
    expect(zeilen(s, lage)).toEqual(erwartet);
  });

  it("never names a refused shortcut as the way to start", () => {
    for (const diktiermodus of [true, false])
      for (const schwebeknopf of [true, false])
        expect(zeilen({ schwebeknopf }, { diktiermodus, kuerzelAbgelehnt: true }).join(" ")).not.toContain("Ctrl+Space");
  });

  it("says where the way shown differs from what the user chose or may expect", () => {
    // In the background the text always lands at the cursor, whatever the choice for the text.
    expect(hinweise({ nachDerTranskription: "kopieren" }, IM_HINTERGRUND)).toEqual([
      "Im Hintergrund diktiert, fügt WortFang den Text immer ein. Ihre Wahl für den Text gilt für Diktate im Fenster von WortFang.",
    ]);
    expect(hinweise({}, IM_HINTERGRUND)).toEqual([]);
    expect(hinweise({}, IM_FENSTER)).toEqual([
      "Soll das Kürzel die Aufnahme gleich im Hintergrund starten, ohne das Fenster, schalten Sie in den Einstellungen den Diktiermodus ein.",
    ]);
    expect(hinweise({}, { diktiermodus: false, kuerzelAbgelehnt: true })).toEqual([]);
  });
});
