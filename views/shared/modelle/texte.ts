// What the pages say about loading models; the settings card, the panel's notice and the
// introduction use the same words.

import { groesseText } from "./anzeige";

export const MODELLTEXTE = {
  laden: "Modell laden",
  abbrechen: "Abbrechen",
  /** Where a download comes from, and what does not leave the computer. */
  quelle:
    "Modelle kommen aus dem öffentlichen Modellarchiv des whisper.cpp-Projekts (oder aus der Quelle, die Ihre " +
    "IT-Abteilung eingestellt hat). Dabei wird nichts gesendet — weder Aufnahmen noch Texte.",
  empfohlen: (datei: string, bytes: number) =>
    `„Modell laden“ holt das für diesen Rechner empfohlene Modell ${datei} (${groesseText(bytes)}).`,
  /** The accessible name of a download's progress bar. */
  balken: (datei: string) => `Download von ${datei}`,
  abbrechenName: (datei: string) => `Download von ${datei} abbrechen`,
  /** A failed download; the core's reason is German already. */
  fehler: (datei: string, grund: string) => `${datei}: ${grund}`,
} as const;
