import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";

// Reads the colour tokens straight from the style sheet, so what is checked is what pages get.
const css = readFileSync(new URL("./design.css", import.meta.url), "utf8");

function block(selector: string): Record<string, string> {
  const start = css.indexOf(`${selector} {`);
  if (start < 0) throw new Error(`${selector} fehlt`);
  const body = css.slice(start, css.indexOf("}", start));
  return Object.fromEntries([...body.matchAll(/(--[\w-]+):\s*(#[0-9a-f]{6});/gi)].map((m) => [m[1], m[2]]));
}

const hell = block(":root");
const themen = { hell, dunkel: { ...hell, ...block('[data-theme="dark"]') } };

function leuchtdichte(hex: string): number {
  const kanal = (i: number) => {
    const c = parseInt(hex.slice(i, i + 2), 16) / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * kanal(1) + 0.7152 * kanal(3) + 0.0722 * kanal(5);
}

function kontrast(a: string, b: string): number {
  const [hi, lo] = [leuchtdichte(a), leuchtdichte(b)].sort((x, y) => y - x);
  return (hi! + 0.05) / (lo! + 0.05);
}

const GRUENDE = ["--bg", "--surface", "--surface-2"];
const TEXTE = ["--text", "--text-muted", "--accent", "--success", "--warning", "--error"];

describe.each(Object.entries(themen))("%s theme", (_name, farben) => {
  it.each(TEXTE.flatMap((t) => GRUENDE.map((g) => [t, g])))("%s on %s is readable", (text, grund) => {
    expect(kontrast(farben[text]!, farben[grund]!)).toBeGreaterThanOrEqual(4.5);
  });

  it("the primary button's label is readable on its fill, also while hovered", () => {
    expect(kontrast(farben["--on-accent"]!, farben["--accent"]!)).toBeGreaterThanOrEqual(4.5);
    expect(kontrast(farben["--on-accent"]!, farben["--accent-hover"]!)).toBeGreaterThanOrEqual(4.5);
  });

  it.each(GRUENDE)("the recording dot stands out on %s", (grund) => {
    // A mark, not text: 3 : 1 is what a graphic needs.
    expect(kontrast(farben["--recording"]!, farben[grund]!)).toBeGreaterThanOrEqual(3);
  });
});
