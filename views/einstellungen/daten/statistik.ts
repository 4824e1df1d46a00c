// The statistics card: the periods, where each starts, and the texts of its figures.

import type { VerlaufStatistik } from "../../shared/kern/commands";
import { tagDavor } from "./zeit";

/** As the usage event `statistics_viewed` names them. */
export type Zeitraum = "today" | "week" | "month";

export const ZEITRAEUME: readonly { zeitraum: Zeitraum; titel: string; tage: number }[] = [
  { zeitraum: "today", titel: "Heute", tage: 1 },
  { zeitraum: "week", titel: "Diese Woche", tage: 7 },
  { zeitraum: "month", titel: "Dieser Monat", tage: 30 },
];

export const zeitraumTitel = (z: Zeitraum) => ZEITRAEUME.find((r) => r.zeitraum === z)!.titel;

/**
 * Local midnight of the period's first day: today minus (days − 1). "Diese Woche" is the last
 * seven days, so on a Monday it starts on the Tuesday before.
 */
export function seitFuer(z: Zeitraum, jetzt: Date = new Date()): string {
  const tage = ZEITRAEUME.find((r) => r.zeitraum === z)!.tage;
  return `${tagDavor(jetzt, tage - 1)}T00:00:00`;
}

/** Whole numbers with German thousands separators: 12.345. */
export function tausender(n: number): string {
  const ganz = Math.trunc(n);
  const ziffern = String(Math.abs(ganz)).replace(/\B(?=(\d{3})+(?!\d))/g, ".");
  return ganz < 0 ? `-${ziffern}` : ziffern;
}

/** "1h 2m 3s", "2m 3s" or "3s" for whole seconds. */
export function dauerLang(sekunden: number): string {
  const s = Math.max(0, Math.round(sekunden));
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const rest = s % 60;
  if (h > 0) return `${h}h ${m}m ${rest}s`;
  if (m > 0) return `${m}m ${rest}s`;
  return `${rest}s`;
}

export interface Kennzahl {
  icon: string;
  wert: string;
  text: string;
}

export interface StatistikAnsicht {
  kennzahlen: Kennzahl[];
  /** Absent without recordings. */
  durchschnitt: { text: string; wert: string }[] | null;
}

export function statistikAnsicht(s: VerlaufStatistik): StatistikAnsicht {
  const sekunden = Math.round(s.sekunden);
  const kennzahlen = [
    { icon: "🎙️", wert: String(s.aufnahmen), text: "Aufnahmen" },
    { icon: "⏱️", wert: dauerLang(sekunden), text: "Aufnahmezeit" },
    { icon: "📝", wert: String(s.transkripte), text: "Transkriptionen" },
    { icon: "📊", wert: tausender(s.zeichen), text: "Zeichen" },
  ];
  if (s.aufnahmen <= 0) return { kennzahlen, durchschnitt: null };
  const durchschnitt = [{ text: "Pro Aufnahme", wert: dauerLang(Math.floor(sekunden / s.aufnahmen)) }];
  if (s.transkripte > 0) {
    durchschnitt.push({ text: "Zeichen je Transkription", wert: tausender(Math.floor(s.zeichen / s.transkripte)) });
  }
  return { kennzahlen, durchschnitt };
}

export const STATISTIK_HINWEIS = "Die Zahlen stammen aus dem lokalen Verlauf auf diesem Rechner.";
