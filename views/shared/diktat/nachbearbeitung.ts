// What happens to every recognised text before anyone sees it: spoken number words
// become digits when the whole text is numbers, and sentence marks may be dropped.
// Pure functions, applied in the order of `nachbearbeiten`; the panel applies them to each
// dictation, the settings window shows their effect on a sample.

const ZAHLWOERTER: Readonly<Record<string, number>> = {
  null: 0,
  eins: 1,
  eine: 1,
  ein: 1,
  zwei: 2,
  drei: 3,
  vier: 4,
  fünf: 5,
  fuenf: 5,
  sechs: 6,
  sieben: 7,
  acht: 8,
  neun: 9,
  zehn: 10,
  elf: 11,
  zwölf: 12,
  zwoelf: 12,
  dreizehn: 13,
  vierzehn: 14,
  fünfzehn: 15,
  fuenfzehn: 15,
  sechzehn: 16,
  siebzehn: 17,
  achtzehn: 18,
  neunzehn: 19,
  zwanzig: 20,
  dreißig: 30,
  dreissig: 30,
  vierzig: 40,
  fünfzig: 50,
  fuenfzig: 50,
  sechzig: 60,
  siebzig: 70,
  achtzig: 80,
  neunzig: 90,
  hundert: 100,
  tausend: 1000,
};

/**
 * "Drei, vier." -> "3 4". Each word stands alone ("zwei drei" is "2 3"); a text with
 * any other word, a compound such as "einundzwanzig" included, stays as it was.
 */
export function nurZahlen(text: string): string {
  const teile = text
    .trim()
    .toLowerCase()
    .split(/[\s,\-–]+/)
    .filter((t) => t !== "")
    .map((t) => t.replace(/[.!?;:]+$/, ""));
  if (teile.length === 0) return text;
  const zahlen: number[] = [];
  for (const t of teile) {
    if (!Object.hasOwn(ZAHLWOERTER, t)) return text;
    zahlen.push(ZAHLWOERTER[t]!);
  }
  return zahlen.join(" ");
}

/**
 * Drops sentence marks at word ends. A word that still holds a dot after that keeps
 * all its marks, so "z.B." and "3.5" survive.
 */
export function satzzeichenEntfernen(text: string): string {
  return text
    .replace(/\S+/g, (wort) => {
      const ohne = wort.replace(/[.,;:!?]+$/, "");
      return ohne.includes(".") ? wort : ohne;
    })
    .replace(/[ \t]{2,}/g, " ")
    .trim();
}

export function nachbearbeiten(
  text: string,
  e: { nurZahlen: boolean; satzzeichenEntfernen: boolean },
): string {
  let t = text;
  if (e.nurZahlen) t = nurZahlen(t);
  if (e.satzzeichenEntfernen) t = satzzeichenEntfernen(t);
  return t;
}
