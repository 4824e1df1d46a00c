// The chart of the last 30 days: which days, their values in minutes or characters, the scale,
// and the texts a screen reader gets instead of the bars.

import type { VerlaufTag } from "../../shared/kern/commands";
import { tausender } from "./statistik";
import { letzteTage, tagDavor, tagKurz } from "./zeit";

export const DIAGRAMM_TAGE = 30;
/** Every seventh day, counted back from today, carries its label under the bar. */
const BESCHRIFTUNG_ALLE = 7;

export type Messgroesse = "minuten" | "zeichen";

export const MESSGROESSEN: readonly { groesse: Messgroesse; titel: string }[] = [
  { groesse: "minuten", titel: "Minuten" },
  { groesse: "zeichen", titel: "Zeichen" },
];

export interface Tageswert {
  tag: string;
  /** "Mo 14.12." */
  label: string;
  /** Whether the label is drawn under the bar. */
  beschriftet: boolean;
  aufnahmen: number;
  minuten: number;
  zeichen: number;
}

/** The days the chart shows, and the period the core is asked for: from the first day's
 *  midnight up to tomorrow's, as the history's local timestamps. */
export function diagrammZeitraum(jetzt: Date = new Date()): { seit: string; bis: string; tage: string[] } {
  const tage = letzteTage(jetzt, DIAGRAMM_TAGE);
  return { seit: `${tage[0]}T00:00:00`, bis: `${tagDavor(jetzt, -1)}T00:00:00`, tage };
}

/**
 * One value per asked day, in order. The days come from the views' own calendar; a day the
 * core left out counts as empty and a day outside the period is ignored.
 */
export function tageswerte(tage: readonly string[], antwort: readonly VerlaufTag[]): Tageswert[] {
  const nachTag = new Map(antwort.map((t) => [t.tag, t]));
  return tage.map((tag, i) => {
    const t = nachTag.get(tag);
    return {
      tag,
      label: tagKurz(tag),
      beschriftet: (tage.length - 1 - i) % BESCHRIFTUNG_ALLE === 0,
      aufnahmen: t?.aufnahmen ?? 0,
      minuten: (t?.sekunden ?? 0) / 60,
      zeichen: t?.zeichen ?? 0,
    };
  });
}

export const wert = (t: Tageswert, g: Messgroesse) => (g === "minuten" ? t.minuten : t.zeichen);

/** Minutes with one decimal at most, German style: "12,5", "3". */
export function minutenText(minuten: number): string {
  const [ganz, zehntel] = Math.max(0, minuten).toFixed(1).split(".");
  return zehntel === "0" ? tausender(Number(ganz)) : `${tausender(Number(ganz))},${zehntel}`;
}

export function zahlText(v: number, g: Messgroesse): string {
  return g === "minuten" ? minutenText(v) : tausender(Math.round(v));
}

export function wertText(v: number, g: Messgroesse): string {
  const zahl = zahlText(v, g);
  if (g === "zeichen") return `${zahl} Zeichen`;
  return zahl === "1" ? "1 Minute" : `${zahl} Minuten`;
}

/** The top of the scale: the next step of 1, 2, 5 × 10ⁿ at or above the highest value. */
export function skalaOben(hoechster: number, g: Messgroesse): number {
  const mindestens = g === "minuten" ? 1 : 10;
  if (!(hoechster > mindestens)) return mindestens;
  const stufe = 10 ** Math.floor(Math.log10(hoechster));
  for (const f of [1, 2, 5, 10]) {
    if (f * stufe >= hoechster) return f * stufe;
  }
  return 10 * stufe;
}

/** The one line over the chart: the total and on how many days. */
export function zusammenfassung(werte: readonly Tageswert[], g: Messgroesse): string {
  const anfang = `In den letzten ${werte.length} Tagen: `;
  const mitWert = werte.filter((t) => wert(t, g) > 0);
  if (mitWert.length === 0) return anfang + (g === "minuten" ? "keine Aufnahmen" : "keine Transkriptionen");
  const summe = mitWert.reduce((s, t) => s + wert(t, g), 0);
  return `${anfang}${wertText(summe, g)} an ${mitWert.length} ${mitWert.length === 1 ? "Tag" : "Tagen"}`;
}
