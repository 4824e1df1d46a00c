// Calendar days in local time, as the history stores them ("YYYY-MM-DD" is the first part of
// every timestamp). Days are counted on the calendar, never in 24-hour steps: a day with a
// change of daylight saving time has 23 or 25 hours.

import { zeitstempel } from "../../shared/daten/verlauf";

const WOCHENTAGE = ["So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"] as const;

/** The local calendar day of `d` as "YYYY-MM-DD". */
export function tagText(d: Date): string {
  return zeitstempel(d).slice(0, 10);
}

/** The day `tage` calendar days before the day of `jetzt` (0: that day itself). */
export function tagDavor(jetzt: Date, tage: number): string {
  return tagText(new Date(jetzt.getFullYear(), jetzt.getMonth(), jetzt.getDate() - tage, 12));
}

/** The last `anzahl` days up to and including today, oldest first. */
export function letzteTage(jetzt: Date, anzahl: number): string[] {
  return Array.from({ length: anzahl }, (_, i) => tagDavor(jetzt, anzahl - 1 - i));
}

/** Year, month and day of a "YYYY-MM-DD…" text; null when it has another form. */
export function tagTeile(text: string): { jahr: string; monat: string; tag: string } | null {
  const m = /^(\d{4})-(\d\d)-(\d\d)/.exec(text);
  return m ? { jahr: m[1], monat: m[2], tag: m[3] } : null;
}

/** "Mo 14.12." for "2026-12-14". */
export function tagKurz(tag: string): string {
  const t = tagTeile(tag);
  if (!t) return tag;
  // Noon: the weekday of a day never depends on where its midnight falls.
  const wochentag = WOCHENTAGE[new Date(Number(t.jahr), Number(t.monat) - 1, Number(t.tag), 12).getDay()];
  return `${wochentag} ${t.tag}.${t.monat}.`;
}
