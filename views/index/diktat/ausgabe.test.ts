import { describe, expect, it } from "vitest";
import { ausgabeFlags, uebergeben } from "./ausgabe";
import type { NachDerTranskription } from "../../shared/einstellungen/einstellungen";

describe("output step", () => {
  // What reaches the core for each setting, with and without dictation mode.
  it.each<[NachDerTranskription, boolean, string[], boolean | null]>([
    ["nichts", false, [], null],
    ["kopieren", false, ["sichern", "schreiben"], null],
    ["einfuegen", false, ["sichern", "schreiben", "einfuegen"], true],
    ["beides", false, ["sichern", "schreiben", "einfuegen"], false],
    ["nichts", true, ["sichern", "schreiben", "einfuegen"], true],
    ["kopieren", true, ["sichern", "schreiben", "einfuegen"], true],
    ["einfuegen", true, ["sichern", "schreiben", "einfuegen"], true],
    ["beides", true, ["sichern", "schreiben", "einfuegen"], false],
  ])("%s, dictation %s", async (modus, diktat, schritte, wiederherstellen) => {
    const gesehen: string[] = [];
    let args: { wiederherstellen: boolean; verstecken: boolean; sperrliste: string } | null = null;
    const r = await uebergeben(
      "Hallo",
      ausgabeFlags(modus, diktat),
      { minimizeAfterTranscription: false, einfuegeSperrliste: "keepassxc", leerzeichenDanach: false },
      {
        zwischenablageSichern: async () => gesehen.push("sichern"),
        schreiben: async (t) => void gesehen.push(t === "Hallo" ? "schreiben" : `falsch:${t}`),
        textEinfuegen: async (a) => {
          gesehen.push("einfuegen");
          args = a;
          return { eingefuegt: true, gesperrtDurch: null, gelesen: true };
        },
      },
    );
    expect(gesehen).toEqual(schritte);
    if (wiederherstellen === null) {
      expect(r).toBeNull();
    } else {
      expect(args).toEqual({ wiederherstellen, verstecken: false, sperrliste: "keepassxc" });
    }
  });
});
