// The level meter's arithmetic and the choice of the input it listens to. Pure, so the
// capture around it (which needs a real engine and microphone) stays thin.

export const PEGEL_BODEN_DB = -60;
export const TON_SCHWELLE_DB = -45;

export interface Pegel {
  db: number;
  /** Width of the bar, 0–1. */
  anteil: number;
  tonDa: boolean;
}

/** One analysed block: root mean square × gain (percent), in dB, floored at −60. */
export function pegelAusBlock(block: ArrayLike<number>, verstaerkungProzent: number): Pegel {
  let summe = 0;
  for (let i = 0; i < block.length; i++) summe += block[i]! * block[i]!;
  const rms = block.length > 0 ? Math.sqrt(summe / block.length) : 0;
  return pegelAusWert(rms * (verstaerkungProzent / 100));
}

export function pegelAusWert(wert: number): Pegel {
  const db = wert > 0 ? Math.max(PEGEL_BODEN_DB, 20 * Math.log10(Math.min(wert, 1))) : PEGEL_BODEN_DB;
  const anteil = Math.min(1, Math.max(0, (db - PEGEL_BODEN_DB) / -PEGEL_BODEN_DB));
  return { db, anteil, tonDa: db > TON_SCHWELLE_DB };
}

export interface Eingang {
  id: string;
  label: string;
}

/**
 * The input for a chosen device name: the same label first, then the first labelled input
 * whose label contains the name or is contained in it — the core and the web view name the
 * same device differently. Undefined when nothing is chosen or nothing fits.
 */
export function eingangZuordnen<T extends Eingang>(eingaenge: readonly T[], geraet: string): T | undefined {
  const name = geraet.trim().toLowerCase();
  if (name === "") return undefined;
  const label = (e: T) => e.label.trim().toLowerCase();
  return (
    eingaenge.find((e) => label(e) === name) ??
    eingaenge.find((e) => label(e) !== "" && (label(e).includes(name) || name.includes(label(e))))
  );
}
