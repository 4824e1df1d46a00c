import { describe, expect, it } from "vitest";
import { fortschrittText, geschwindigkeitText, groesseText, restzeitText } from "./anzeige";

const MB = 1024 * 1024;

describe("model sizes and download progress in German", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1 KB"],
    [512 * 1024, "512 KB"],
    [MB, "1 MB"],
    // The base model: 141,1 MiB on disk.
    [147_951_465, "141 MB"],
    [142 * MB, "142 MB"],
    // Just below 1 GB rounds up into the next unit, not to "1024 MB".
    [1023.7 * MB, "1,0 GB"],
    [1.5 * 1024 * MB, "1,5 GB"],
    [3_095_033_483, "2,9 GB"],
  ])("%d bytes are %s", (bytes, text) => {
    expect(groesseText(bytes)).toBe(text);
  });

  it.each([
    [0, null],
    [300, "1 KB/s"],
    [850 * 1024, "850 KB/s"],
    [4.24 * MB, "4,2 MB/s"],
    [9.96 * MB, "10 MB/s"],
    [23.4 * MB, "23 MB/s"],
  ])("%d bytes a second read %s", (bps, text) => {
    expect(geschwindigkeitText(bps)).toBe(text);
  });

  it.each([
    // bytes, total, speed
    [0, 0, MB, null],
    [0, 100 * MB, 0, null],
    [100 * MB, 100 * MB, MB, "noch 0 s"],
    [0, 45 * MB, MB, "noch 45 s"],
    // 61 s are two minutes begun.
    [0, 61 * MB, MB, "noch 2 min"],
    [0, 3600 * MB, MB, "noch 1 h"],
    [0, 3900 * MB, MB, "noch 1 h 5 min"],
  ])("%d of %d at %d bytes/s: %s", (bytes, gesamt, bps, text) => {
    expect(restzeitText(bytes, gesamt, bps)).toBe(text);
  });

  it.each([
    [{ bytes: 312 * MB, gesamt: 1536 * MB, bytesProSekunde: 4.2 * MB, zustand: "laeuft" as const }, "312 MB von 1,5 GB · 4,2 MB/s · noch 5 min"],
    [{ bytes: 20 * MB, gesamt: 142 * MB, bytesProSekunde: 0, zustand: "laeuft" as const }, "20 MB von 142 MB"],
    [{ bytes: 20 * MB, gesamt: 0, bytesProSekunde: 2 * MB, zustand: "laeuft" as const }, "20 MB · 2,0 MB/s"],
    [{ bytes: 142 * MB, gesamt: 142 * MB, bytesProSekunde: 0, zustand: "pruefen" as const }, "Datei wird geprüft…"],
  ])("the line under the bar: %j", (d, text) => {
    expect(fortschrittText(d)).toBe(text);
  });
});
