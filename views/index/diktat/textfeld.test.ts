import { describe, expect, it } from "vitest";
import { textfeldHoehe } from "./textfeld";

describe("self-growing text area", () => {
  const basis = { raender: 2, innen: 16, zeilenhoehe: 19.5, schriftgroesse: 13 };
  it.each([
    ["short content keeps the least rows", { inhalt: 30 }, 3, 3 * 19.5 + 16 + 2],
    ["long content grows", { inhalt: 200 }, 3, 202],
    ["'normal' line height is 1.5 × font size", { inhalt: 0, zeilenhoehe: Number.NaN, schriftgroesse: 20 }, 4, 4 * 30 + 18],
    ["no font size: 13 px", { inhalt: 0, zeilenhoehe: Number.NaN, schriftgroesse: Number.NaN }, 3, Math.round(3 * 19.5 + 18)],
  ])("%s", (_name, m, zeilen, hoehe) => {
    expect(textfeldHoehe({ ...basis, ...m }, zeilen)).toBe(Math.round(hoehe));
  });
});
