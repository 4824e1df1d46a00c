import { describe, expect, it } from "vitest";
import { nachbearbeiten, nurZahlen, satzzeichenEntfernen } from "./nachbearbeitung";

describe("numbers only", () => {
  it.each([
    ["Drei, vier.", "3 4"],
    ["drei Äpfel", "drei Äpfel"],
    ["zwei drei", "2 3"],
    ["einundzwanzig", "einundzwanzig"],
    ["Fünf–sechs - Zwölf!", "5 6 12"],
    ["  Hundert?  ", "100"],
    ["dreissig tausend null", "30 1000 0"],
    ["", ""],
    [" , ", " , "],
    ["constructor", "constructor"],
  ])("%j -> %j", (ein, aus) => {
    expect(nurZahlen(ein)).toBe(aus);
  });
});

describe("punctuation removal", () => {
  it.each([
    ["Hallo, Welt. Das ist z.B. 3.5 gut!", "Hallo Welt Das ist z.B. 3.5 gut"],
    ["Was? Ja!! Gut;", "Was Ja Gut"],
    ["Ende.\nNeue Zeile:", "Ende\nNeue Zeile"],
    ["a  \t b , c", "a b c"],
    ["usw.", "usw"],
  ])("%j -> %j", (ein, aus) => {
    expect(satzzeichenEntfernen(ein)).toBe(aus);
  });

  it("runs after the number words, so their marks are gone first", () => {
    expect(nachbearbeiten("Drei, vier.", { nurZahlen: true, satzzeichenEntfernen: true })).toBe("3 4");
    expect(nachbearbeiten("Eins, zwei.", { nurZahlen: false, satzzeichenEntfernen: false })).toBe("Eins, zwei.");
  });
});
