import { describe, expect, it } from "vitest";
import { eingangZuordnen, pegelAusBlock } from "./pegel";

const block = (wert: number, laenge = 2048) => new Float32Array(laenge).fill(wert);
// A sine has an RMS of amplitude / √2.
const sinus = (amplitude: number) => Float32Array.from({ length: 2048 }, (_, i) => amplitude * Math.sin((2 * Math.PI * i) / 64));

describe("level of a block", () => {
  // Each row: block, gain in percent, then dB, share of the bar and whether sound is present.
  const FAELLE: [string, Float32Array, number, number, number, boolean][] = [
    ["silence sits on the floor", block(0), 100, -60, 0, false],
    ["an empty block counts as silence", block(0, 0), 100, -60, 0, false],
    ["full scale fills the bar", block(1), 100, 0, 1, true],
    ["louder than full scale is clamped", block(0.8), 300, 0, 1, true],
    ["negative samples count like positive ones", block(-0.1), 100, -20, 2 / 3, true],
    ["a sine is measured by its RMS", sinus(Math.SQRT2 * 0.01), 100, -40, 1 / 3, true],
    ["gain lifts a quiet block over the threshold", block(0.001), 1000, -40, 1 / 3, true],
    ["the same block without that gain stays under it", block(0.001), 100, -60, 0, false],
    ["just under −45 dB is no sound", block(10 ** (-45.5 / 20)), 100, -45.5, 14.5 / 60, false],
    ["far under the floor stays at −60", block(1e-6), 100, -60, 0, false],
    ["no gain means silence", block(0.5), 0, -60, 0, false],
  ];

  it.each(FAELLE)("%s", (_, samples, verstaerkung, db, anteil, tonDa) => {
    const p = pegelAusBlock(samples, verstaerkung);
    expect(p.db).toBeCloseTo(db, 4);
    expect(p.anteil).toBeCloseTo(anteil, 4);
    expect(p.tonDa).toBe(tonDa);
  });
});

describe("input for a chosen device", () => {
  const EINGAENGE = [
    { id: "a", label: "" },
    { id: "b", label: "Monitor of Built-in Audio Analog Stereo" },
    { id: "c", label: "Built-in Audio Analog Stereo" },
    { id: "d", label: "USB Headset" },
  ];
  const FAELLE: [string, string, string | undefined][] = [
    ["the same label wins over an earlier partial match", " built-in audio analog stereo ", "c"],
    ["a label that contains the name", "headset", "d"],
    ["a label contained in the name", "USB Headset (hw:2,0) Mono", "d"],
    ["the first labelled input that fits", "Analog", "b"],
    ["no device chosen", "  ", undefined],
    ["nothing fits", "Bluetooth", undefined],
  ];

  it.each(FAELLE)("%s", (_, geraet, id) => {
    expect(eingangZuordnen(EINGAENGE, geraet)?.id).toBe(id);
  });
});
