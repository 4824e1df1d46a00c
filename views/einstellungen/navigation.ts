// Where a tab name sends the window: the core's pending tab at the start, the tray's items and
// "navigate-tab" while the window is open.

import type { AbschnittsSchluessel } from "./abschnitte";

export type Bereich = "einstellungen" | "daten" | "konto";

export interface Ziel {
  bereich: Bereich;
  /** The card to scroll to the top and highlight; none for the area alone. */
  abschnitt?: AbschnittsSchluessel;
}

const ZIELE: Readonly<Record<string, Ziel>> = {
  allgemein: { bereich: "einstellungen", abschnitt: "oberflaeche" },
  settings: { bereich: "einstellungen", abschnitt: "oberflaeche" },
  diktat: { bereich: "einstellungen", abschnitt: "spracherkennung" },
  anpassen: { bereich: "einstellungen", abschnitt: "tastenkuerzel" },
  hotkeys: { bereich: "einstellungen", abschnitt: "tastenkuerzel" },
  aimodels: { bereich: "einstellungen", abschnitt: "textUndScreenshot" },
  voicecommands: { bereich: "einstellungen", abschnitt: "sprachbefehle" },
  vorlagen: { bereich: "einstellungen", abschnitt: "vorlagen" },
  einstellungen: { bereich: "einstellungen" },
  daten: { bereich: "daten" },
  statistics: { bereich: "daten" },
  history: { bereich: "daten" },
  konto: { bereich: "konto" },
  account: { bereich: "konto" },
};

/** The target of a tab name; null for an unknown name or none, which changes nothing. */
export function zielFuer(tab: unknown): Ziel | null {
  return typeof tab === "string" && Object.hasOwn(ZIELE, tab) ? ZIELE[tab] : null;
}

export const BEREICHE: readonly { bereich: Bereich; titel: string }[] = [
  { bereich: "einstellungen", titel: "Einstellungen" },
  { bereich: "daten", titel: "Daten" },
  { bereich: "konto", titel: "Konto" },
];
