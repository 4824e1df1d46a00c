import { describe, expect, it } from "vitest";
import { ABSCHNITTE, falten, gezeigteAbschnitte } from "./abschnitte";
import { zielFuer } from "./navigation";

const titel = (suche: string, lokal = false) => gezeigteAbschnitte(suche, lokal).map((a) => a.titel);

describe("search over the sections", () => {
  it.each([
    ["hotkey", ["Diktiermodus", "Tastenkürzel"]],
    ["Größe", ["Aufnahmeanzeige"]],
    ["grosse", ["Aufnahmeanzeige"]],
    ["  PUSH   to talk ", ["Diktiermodus", "Tastenkürzel"]],
    // Every word must occur, not any.
    ["screenshot rechtschreibung", ["Text und Screenshot"]],
    ["vielen dank", ["Spracherkennung"]],
    ["cloud-daten löschen", ["Datenschutz"]],
    ["xyz", []],
  ])("%j finds %j", (suche, erwartet) => {
    expect(titel(suche)).toEqual(erwartet);
  });

  it("shows every section in order for an empty search, and hides Datenschutz while local, in search results too", () => {
    expect(titel("")).toEqual(ABSCHNITTE.map((a) => a.titel));
    expect(titel("", true)).not.toContain("Datenschutz");
    expect(titel("telemetrie")).toEqual(["Datenschutz"]);
    expect(titel("telemetrie", true)).toEqual([]);
  });

  it("folds umlauts, ß and accents", () => {
    expect(falten("Größe Übertragung Café Œuvre ñ")).toBe("grosse ubertragung cafe oeuvre n");
  });
});

describe("tab names", () => {
  it.each([
    ["settings", "einstellungen", "oberflaeche"],
    ["allgemein", "einstellungen", "oberflaeche"],
    ["diktat", "einstellungen", "spracherkennung"],
    ["hotkeys", "einstellungen", "tastenkuerzel"],
    ["anpassen", "einstellungen", "tastenkuerzel"],
    ["aimodels", "einstellungen", "textUndScreenshot"],
    ["voicecommands", "einstellungen", "sprachbefehle"],
    ["vorlagen", "einstellungen", "vorlagen"],
    ["einstellungen", "einstellungen", undefined],
    ["history", "daten", undefined],
    ["statistics", "daten", undefined],
    ["account", "konto", undefined],
  ])("%s opens %s / %s", (tab, bereich, abschnitt) => {
    expect(zielFuer(tab)).toEqual(abschnitt ? { bereich, abschnitt } : { bereich });
  });

  it.each([null, undefined, "", "toString", "Hotkeys", 3])("%j changes nothing", (tab) => {
    expect(zielFuer(tab)).toBeNull();
  });
});
