import { describe, expect, it } from "vitest";
import type { NachDerTranskription } from "../../shared/einstellungen/einstellungen";
import { ausgabeFlags, uebergeben } from "./ausgabe";
import { zumEinfuegen } from "./leerzeichen";

describe("the space after an inserted dictation", () => {
  it.each([
    ["Hallo Welt", true, "Hallo Welt "],
    ["Hallo Welt.", true, "Hallo Welt. "],
    ["Hallo Welt ", true, "Hallo Welt "],
    ["Zeile\n", true, "Zeile\n"],
    ["Tab\t", true, "Tab\t"],
    ["geschützt\u00a0", true, "geschützt\u00a0"],
    ["", true, ""],
    ["Hallo Welt", false, "Hallo Welt"],
  ])("%j with the setting %s becomes %j", (text, an, erwartet) => {
    expect(zumEinfuegen(text, { leerzeichenDanach: an })).toBe(erwartet);
  });

  // Only what is typed at the cursor gets it; a text left to paste by hand stays as it is.
  it.each<[NachDerTranskription, boolean, string]>([
    ["einfuegen", false, "Hallo "],
    ["beides", false, "Hallo "],
    ["kopieren", false, "Hallo"],
    ["kopieren", true, "Hallo "],
  ])("output %s, dictation %s writes %j to the clipboard", async (modus, diktat, erwartet) => {
    const geschrieben: string[] = [];
    await uebergeben(
      "Hallo",
      ausgabeFlags(modus, diktat),
      { minimizeAfterTranscription: true, einfuegeSperrliste: "", leerzeichenDanach: true },
      {
        zwischenablageSichern: async () => null,
        schreiben: async (t) => void geschrieben.push(t),
        textEinfuegen: async () => ({ eingefuegt: true, gesperrtDurch: null, gelesen: true }),
      },
    );
    expect(geschrieben).toEqual([erwartet]);
  });
});
