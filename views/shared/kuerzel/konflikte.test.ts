import { describe, expect, it } from "vitest";
import type { KuerzelAblehnung } from "../kern/commands";
import { kuerzelKonflikte, kuerzelWarnung, type KuerzelFeldName, type KuerzelWerte } from "./konflikte";
import { vorgaben } from "../einstellungen/einstellungen";

const werte = (aenderung: Partial<KuerzelWerte> = {}): KuerzelWerte => ({ ...vorgaben(), ...aenderung });

describe("shortcut conflicts", () => {
  // Each row: the changed settings, then the field asked about and the field it must name.
  const FAELLE: [string, Partial<KuerzelWerte>, KuerzelFeldName, KuerzelFeldName | null][] = [
    ["the defaults are free of conflicts", {}, "globalShortcut", null],
    ["a pair names each other", { globalShortcut: "Ctrl+Shift+F", focusShortcut: "Ctrl+Shift+F" }, "globalShortcut", "focusShortcut"],
    ["… from both sides", { globalShortcut: "Ctrl+Shift+F", focusShortcut: "Ctrl+Shift+F" }, "focusShortcut", "globalShortcut"],
    ["case and spaces do not count", { textAnalyseShortcut: " ctrl+shift+s " }, "textAnalyseShortcut", "screenshotShortcut"],
    [
      "three alike: the first other field in list order",
      { globalShortcut: "Ctrl+Q", cancelShortcut: "Ctrl+Q", textAnalyseShortcut: "Ctrl+Q" },
      "textAnalyseShortcut",
      "globalShortcut",
    ],
    ["two empty fields do not collide", { cancelShortcut: " ", screenshotShortcut: "" }, "cancelShortcut", null],
    ["window keys among themselves", { keyStopWithoutTranscription: "enter" }, "keyStopWithoutTranscription", "keyStopWithTranscription"],
    ["a window key never meets a global one", { keyStopWithTranscription: "Ctrl+Shift+F" }, "keyStopWithTranscription", null],
    ["… nor the other way round", { keyStopWithTranscription: "Ctrl+Shift+F" }, "focusShortcut", null],
  ];

  it.each(FAELLE)("%s", (_, aenderung, feld, erwartet) => {
    expect(kuerzelKonflikte(feld, werte(aenderung))).toBe(erwartet);
  });
});

describe("warning under a shortcut field", () => {
  const abgelehnt: KuerzelAblehnung = { feld: "globalShortcut", kuerzel: "K", grund: "Kürzel ohne Modifikator" };

  it("names the other field by its title", () => {
    const w = kuerzelWarnung("globalShortcut", werte({ globalShortcut: "Ctrl+Shift+F" }), []);
    expect(w).toEqual({
      art: "konflikt",
      mit: "focusShortcut",
      text: '⚠️ Diese Kombination ist schon für „App in den Vordergrund holen (Global)" vergeben. Eines von beiden gewinnt — welches, ist nicht festgelegt.',
    });
  });

  it("shows the core's refusal only for its own field and only without a conflict", () => {
    expect(kuerzelWarnung("globalShortcut", werte({ globalShortcut: "K" }), [abgelehnt])).toEqual({ art: "abgelehnt", ablehnung: abgelehnt });
    expect(kuerzelWarnung("focusShortcut", werte({ globalShortcut: "K" }), [abgelehnt])).toBeNull();
    expect(kuerzelWarnung("globalShortcut", werte({ globalShortcut: "Ctrl+Shift+F" }), [abgelehnt])?.art).toBe("konflikt");
  });
});
