// Short sine tones that confirm a start, stop or cancel the user cannot see, for
// example when the main window is hidden. Each tone rises and falls linearly so
// it does not click.

export type Ton = "start" | "stopp" | "abbruch";

interface Teilton {
  hz: number;
  /** Start after the first part, in ms. */
  ab: number;
  dauer: number;
}

export const TOENE: Readonly<Record<Ton, readonly Teilton[]>> = {
  start: [
    { hz: 880, ab: 0, dauer: 100 },
    { hz: 1100, ab: 120, dauer: 80 },
  ],
  stopp: [{ hz: 440, ab: 0, dauer: 180 }],
  abbruch: [
    { hz: 600, ab: 0, dauer: 100 },
    { hz: 350, ab: 110, dauer: 150 },
  ],
};

const ANSTIEG_S = 0.01;

/** Peak gain for the volume setting (percent); null means silence. */
export function spitzenpegel(lautstaerke: number): number | null {
  if (typeof lautstaerke !== "number" || Number.isNaN(lautstaerke) || lautstaerke <= 0) return null;
  return (Math.min(lautstaerke, 100) / 100) * 0.5;
}

/** The part of Web Audio the tones use. */
export interface TonKontext {
  readonly currentTime: number;
  readonly destination: unknown;
  readonly state?: string;
  resume?(): Promise<void>;
  createOscillator(): {
    type: string;
    frequency: { value: number };
    connect(ziel: unknown): unknown;
    start(wann: number): void;
    stop(wann: number): void;
  };
  createGain(): {
    gain: {
      setValueAtTime(wert: number, wann: number): unknown;
      linearRampToValueAtTime(wert: number, wann: number): unknown;
    };
    connect(ziel: unknown): unknown;
  };
}

export interface Signaltoene {
  spielen(ton: Ton, lautstaerke: number): void;
}

export function createSignaltoene(
  neuerKontext: () => TonKontext = () => new AudioContext() as unknown as TonKontext,
): Signaltoene {
  // One output for the page's lifetime; browsers limit how many may exist.
  let kontext: TonKontext | null = null;
  return {
    spielen(ton, lautstaerke) {
      const spitze = spitzenpegel(lautstaerke);
      if (spitze === null) return;
      try {
        kontext ??= neuerKontext();
        const k = kontext;
        if (k.state === "suspended") k.resume?.().catch((e: unknown) => console.warn("[BEEP] Audio playback failed:", e));
        const t0 = k.currentTime;
        for (const teil of TOENE[ton]) {
          const beginn = t0 + teil.ab / 1000;
          const ende = beginn + teil.dauer / 1000;
          const osz = k.createOscillator();
          const pegel = k.createGain();
          osz.type = "sine";
          osz.frequency.value = teil.hz;
          pegel.gain.setValueAtTime(0, beginn);
          pegel.gain.linearRampToValueAtTime(spitze, beginn + ANSTIEG_S);
          pegel.gain.linearRampToValueAtTime(0, ende);
          osz.connect(pegel);
          pegel.connect(k.destination);
          osz.start(beginn);
          osz.stop(ende);
        }
      } catch (e) {
        console.warn("[BEEP] Audio playback failed:", e);
      }
    },
  };
}
