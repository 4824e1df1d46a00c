// The text the recording indicator shows after a dictation: short enough for its
// one line, and up long enough to be read.

const GRENZE = 140;

/** Whitespace collapsed; beyond 140 characters cut, preferably at a word, with "…". */
export function kuerzen(text: string): string {
  const t = text.replace(/\s+/g, " ").trim();
  if (t.length <= GRENZE) return t;
  let schnitt = t.slice(0, GRENZE);
  const leer = schnitt.lastIndexOf(" ");
  if (leer > GRENZE * 0.6) schnitt = schnitt.slice(0, leer);
  return `${schnitt.trimEnd()}…`;
}

/** Milliseconds the shortened text stays: 2.5 s at least, 8 s at most. */
export function anzeigedauer(gekuerzt: string): number {
  return Math.min(8000, Math.max(2500, 1500 + 66 * gekuerzt.length));
}
