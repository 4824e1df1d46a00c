import { describe, expect, it, vi } from "vitest";
import { createSignaltoene, spitzenpegel, type TonKontext } from "./signaltoene";

function kontext() {
  const plan: string[] = [];
  const k: TonKontext = {
    currentTime: 2,
    destination: "lautsprecher",
    createOscillator: () => {
      const o = {
        type: "",
        frequency: { value: 0 },
        connect: () => {},
        start: (t: number) => void plan.push(`${o.type} ${o.frequency.value} Hz ${t.toFixed(3)}`),
        stop: (t: number) => void plan.push(`ende ${t.toFixed(3)}`),
      };
      return o;
    },
    createGain: () => ({
      gain: {
        setValueAtTime: (v: number, t: number) => plan.push(`pegel ${v} ${t.toFixed(3)}`),
        linearRampToValueAtTime: (v: number, t: number) => plan.push(`rampe ${v} ${t.toFixed(3)}`),
      },
      connect: () => {},
    }),
  };
  return { k, plan };
}

describe("signal tones", () => {
  it.each([
    [50, 0.25],
    [100, 0.5],
    [250, 0.5],
    [0, null],
    [-5, null],
    [Number.NaN, null],
  ])("volume %s gives peak %s", (v, spitze) => {
    expect(spitzenpegel(v)).toBe(spitze);
  });

  it("plays the cancel tone as two sines that rise in 10 ms and fall to their end", () => {
    const { k, plan } = kontext();
    createSignaltoene(() => k).spielen("abbruch", 100);
    expect(plan).toEqual([
      "pegel 0 2.000", "rampe 0.5 2.010", "rampe 0 2.100", "sine 600 Hz 2.000", "ende 2.100",
      "pegel 0 2.110", "rampe 0.5 2.120", "rampe 0 2.260", "sine 350 Hz 2.110", "ende 2.260",
    ]);
  });

  it("stays silent at volume 0 and logs a failing audio output", () => {
    const neu = vi.fn(() => {
      throw new Error("kein Ausgabegerät");
    });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const toene = createSignaltoene(neu);
    toene.spielen("start", 0);
    expect(neu).not.toHaveBeenCalled();
    toene.spielen("start", 50);
    expect(warn).toHaveBeenCalledWith("[BEEP] Audio playback failed:", expect.any(Error));
    warn.mockRestore();
  });
});
