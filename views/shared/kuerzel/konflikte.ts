// Which shortcut fields collide. Global shortcuts are compared only with each other, window
// keys only with each other: a window key never reaches the system, so "F" as a window key
// and "F" as a global shortcut do not get in each other's way.

import type { KuerzelAblehnung } from "../kern/commands";
import type { Einstellungen } from "../einstellungen/einstellungen";

export const GLOBALE_KUERZEL = [
  "globalShortcut",
  "focusShortcut",
  "cancelShortcut",
  "screenshotShortcut",
  "textAnalyseShortcut",
] as const;
export const FENSTERTASTEN = ["keyStopWithoutTranscription", "keyStopWithTranscription"] as const;

export type KuerzelFeldName = (typeof GLOBALE_KUERZEL)[number] | (typeof FENSTERTASTEN)[number];
export type KuerzelWerte = Pick<Einstellungen, KuerzelFeldName>;

export const KUERZEL_TITEL: Readonly<Record<KuerzelFeldName, string>> = {
  keyStopWithoutTranscription: "Stoppen ohne Transkription",
  keyStopWithTranscription: "Starten und Stoppen mit Transkription",
  globalShortcut: "Aufnahme starten/stoppen (Global)",
  focusShortcut: "App in den Vordergrund holen (Global)",
  cancelShortcut: "Aufnahme/Transkription abbrechen (Global)",
  screenshotShortcut: "Screenshot starten (Global)",
  textAnalyseShortcut: "Text starten (Global)",
};

const vergleichbar = (wert: string) => wert.trim().toLowerCase();

/** The first other field of the same group with the same value, or null. */
export function kuerzelKonflikte(feld: KuerzelFeldName, werte: KuerzelWerte): KuerzelFeldName | null {
  const eigener = vergleichbar(werte[feld]);
  if (eigener === "") return null;
  const gruppe: readonly KuerzelFeldName[] = (GLOBALE_KUERZEL as readonly string[]).includes(feld)
    ? GLOBALE_KUERZEL
    : FENSTERTASTEN;
  return gruppe.find((anderes) => anderes !== feld && vergleichbar(werte[anderes]) === eigener) ?? null;
}

export function konfliktText(anderes: KuerzelFeldName): string {
  return `⚠️ Diese Kombination ist schon für „${KUERZEL_TITEL[anderes]}" vergeben. Eines von beiden gewinnt — welches, ist nicht festgelegt.`;
}

export type KuerzelWarnung =
  | { art: "konflikt"; mit: KuerzelFeldName; text: string }
  | { art: "abgelehnt"; ablehnung: KuerzelAblehnung };

/**
 * The one warning under a field: a conflict, else the core's refusal of this field (a
 * combination without a modifier is refused like one the system holds), else none. Each
 * window words the refusal itself, with the core's reason in `ablehnung.grund`.
 */
export function kuerzelWarnung(
  feld: KuerzelFeldName,
  werte: KuerzelWerte,
  ablehnungen: readonly KuerzelAblehnung[],
): KuerzelWarnung | null {
  const mit = kuerzelKonflikte(feld, werte);
  if (mit) return { art: "konflikt", mit, text: konfliktText(mit) };
  const ablehnung = ablehnungen.find((a) => a.feld === feld);
  return ablehnung ? { art: "abgelehnt", ablehnung } : null;
}
