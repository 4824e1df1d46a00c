import { describe, expect, it } from "vitest";
import { anzeigeFuer, type Anzeige, type AnzeigeLage } from "./anzeige";

const E = { overlayPosition: "unten", overlayGroesse: "kompakt", overlayStil: "glas" } as const;
const RUHE: AnzeigeLage = { zustand: "idle", arbeitet: false, ergebnistext: null, ergebnisInZwischenablage: false, schwebeknopf: true };
const LANG = `${"wort ".repeat(40)}ende`;

describe("what tray, floating button and indicator show", () => {
  it.each<[string, Partial<AnzeigeLage>, Anzeige]>([
    ["idle", {}, { symbol: { recording: false }, knopf: { nimmtAuf: false }, aufnahmeanzeige: { phase: "aus" } }],
    [
      "recording: the recording wins over a tail's work and an old result",
      { zustand: "recording", arbeitet: true, ergebnistext: "alt" },
      {
        symbol: { recording: true },
        knopf: { nimmtAuf: true },
        aufnahmeanzeige: { phase: "aufnahme", args: { position: "unten", groesse: "kompakt", stil: "glas" } },
      },
    ],
    [
      "being stopped, with the button off",
      { zustand: "requesting", arbeitet: true, schwebeknopf: false },
      { symbol: { recording: false }, knopf: null, aufnahmeanzeige: { phase: "arbeit" } },
    ],
    [
      "a tail works: its work hides the last result",
      { arbeitet: true, ergebnistext: "Hallo" },
      { symbol: { recording: false }, knopf: { nimmtAuf: false }, aufnahmeanzeige: { phase: "arbeit" } },
    ],
    [
      "a short result that landed",
      { ergebnistext: "  Hallo\n Welt " },
      {
        symbol: { recording: false },
        knopf: { nimmtAuf: false },
        aufnahmeanzeige: { phase: "ergebnis", args: { position: "unten", groesse: "kompakt", text: "Hallo Welt" }, dauerMs: 2500 },
      },
    ],
    [
      "a long result on the clipboard: cut, marked, and shown at most 8 s",
      { zustand: "error", ergebnistext: LANG, ergebnisInZwischenablage: true },
      {
        symbol: { recording: false },
        knopf: { nimmtAuf: false },
        aufnahmeanzeige: {
          phase: "ergebnis",
          args: { position: "unten", groesse: "kompakt", text: `${"wort ".repeat(28).trimEnd()}…`, zwischenablage: true },
          dauerMs: 8000,
        },
      },
    ],
  ])("%s", (_fall, lage, erwartet) => {
    expect(anzeigeFuer({ ...RUHE, ...lage }, E)).toEqual(erwartet);
  });
});
