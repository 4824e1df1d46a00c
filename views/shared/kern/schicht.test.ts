import { readdirSync, readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";

// The core connection is the views' technical layer: features build on it, never the reverse.
const ordner = decodeURIComponent(new URL("./", import.meta.url).pathname);
const importe = /(?:from|import)\s*\(?\s*["']([^"']+)["']/g;

describe("shared/kern", () => {
  it("imports nothing but its own modules and packages", () => {
    const fremd = readdirSync(ordner)
      .filter((f) => /\.tsx?$/.test(f) && !/\.test\.tsx?$/.test(f))
      .flatMap((f) =>
        [...readFileSync(ordner + f, "utf8").matchAll(importe)]
          .map((m) => m[1])
          .filter((ziel) => ziel.startsWith("..") || ziel.startsWith("/"))
          .map((ziel) => `${f}: ${ziel}`),
      );
    expect(fremd).toEqual([]);
  });
});
