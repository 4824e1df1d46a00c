import { describe, expect, it } from "vitest";
import { anzeigedauer, kuerzen } from "./ergebnistext";
import { anfangsPrompt } from "./sprache";

describe("result text in the indicator", () => {
  it("cuts a long text at a word after 60 % of the line, and shows it 8 s at most", () => {
    const lang = Array.from({ length: 50 }, (_, i) => `wort${i}`).join(" ");
    const kurz = kuerzen(lang + "   ");
    expect(kurz.endsWith("…")).toBe(true);
    expect(kurz.length).toBeLessThanOrEqual(141);
    expect(lang.startsWith(kurz.slice(0, -1) + " ")).toBe(true);
    expect(anzeigedauer(kuerzen("x".repeat(300)))).toBe(8000);
  });

  it.each([
    ["one word, shortest time", "Hallo", "Hallo", 2500],
    ["whitespace collapsed", "  Hallo \n\t Welt ", "Hallo Welt", 2500],
    ["exactly 140 stays", "a".repeat(140), "a".repeat(140), 8000],
    ["no space at all: hard cut", "a".repeat(200), "a".repeat(140) + "…", 8000],
    ["space before 84 is not used", "a".repeat(80) + " " + "b".repeat(100), "a".repeat(80) + " " + "b".repeat(59) + "…", 8000],
    ["space after 84 is used", "a".repeat(90) + " " + "b".repeat(100), "a".repeat(90) + "…", 7506],
  ])("%s", (_name, ein, aus, ms) => {
    expect(kuerzen(ein)).toBe(aus);
    expect(anzeigedauer(kuerzen(ein))).toBe(ms);
  });
});

describe("initial prompt", () => {
  const basis = { fachwortschatz: "", satzzeichenAnregen: true, language: "de-DE" };
  it.each([
    ["own terms win", { fachwortschatz: "  Kubernetes, Helm " }, "Kubernetes, Helm"],
    ["sample by language code", { language: "EN-us" }, "Good morning"],
    ["empty language is German", { language: "" }, "Guten Tag"],
    ["unknown language", { language: "it-IT" }, null],
    ["prompting off", { satzzeichenAnregen: false }, null],
  ])("%s", (_name, aenderung, erwartet) => {
    const p = anfangsPrompt({ ...basis, ...aenderung });
    if (erwartet === null) expect(p).toBeNull();
    else expect(p?.startsWith(erwartet)).toBe(true);
  });
});
