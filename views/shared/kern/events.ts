// Event names with their payloads, and typed listen/emit on top of the bridge.

import { emitRaw, listenRaw } from "./bridge";

export const EVENTS = {
  startBackgroundRecording: "start-background-recording",
  globalShortcutStopRecording: "global-shortcut-stop-recording",
  globalShortcutCancel: "global-shortcut-cancel",
  navigateView: "navigate-view",
  navigateTab: "navigate-tab",
  erststartFertig: "erststart-fertig",
  screenshotCropReady: "screenshot-crop-ready",
  sttModelFallback: "stt-model-fallback",
  sttProgress: "stt-progress",
  modellDownload: "modell-download",
  aufnahmeSchutz: "aufnahme-schutz",
  knopfVerschoben: "knopf-verschoben",
  knopfZustand: "knopf-zustand",
  aufnahmeStart: "aufnahme-start",
  aufnahmeStop: "aufnahme-stop",
  anzeigeArbeit: "anzeige-arbeit",
  anzeigeErgebnis: "anzeige-ergebnis",
  anzeigeAussehen: "anzeige-aussehen",
  themeChanged: "theme-changed",
  einfuegenGelesen: "einfuegen-gelesen",
} as const;

export type Theme = "light" | "dark";

export type DownloadZustand = "laeuft" | "pruefen" | "fertig" | "fehler" | "abgebrochen";

/** A model download's progress; exactly one of "fertig", "fehler", "abgebrochen" ends it. */
export interface ModellDownloadMeldung {
  datei: string;
  bytes: number;
  /** 0: not known. */
  gesamt: number;
  bytesProSekunde: number;
  zustand: DownloadZustand;
  /** The command's error text with "fehler", else null. */
  fehler: string | null;
}

export interface EventPayloads {
  "start-background-recording": null;
  "global-shortcut-stop-recording": null;
  "global-shortcut-cancel": null;
  /** A view name such as "text"; "settings:<tab>" names a settings tab. */
  "navigate-view": string;
  /** Settings tab name. */
  "navigate-tab": string;
  "erststart-fertig": null;
  /** Base64 text of the cropped PNG. */
  "screenshot-crop-ready": string;
  "stt-model-fallback": { datei: string; statt: string };
  /** 0 to 100. */
  "stt-progress": number;
  "modell-download": ModellDownloadMeldung;
  "aufnahme-schutz": { grund: string; meldung: string; transkribieren: boolean };
  /** Physical pixels. */
  "knopf-verschoben": { x: number; y: number };
  "knopf-zustand": { nimmtAuf: boolean };
  "aufnahme-start": null;
  "aufnahme-stop": null;
  "anzeige-arbeit": null;
  "anzeige-ergebnis": { text: string; zwischenablage?: boolean };
  "anzeige-aussehen": { groesse: string; stil: string };
  "theme-changed": Theme;
  /** The program an insertion answered "gelesen: false" for read the text after all. */
  "einfuegen-gelesen": null;
}

export type EventName = keyof EventPayloads;

/** Returns the function that stops listening. Throws when the page runs outside the program. */
export function listen<E extends EventName>(
  event: E,
  handler: (payload: EventPayloads[E]) => void,
): () => void {
  return listenRaw(event, handler as (payload: unknown) => void);
}

// Events without payload may be sent without an argument.
type PayloadArg<E extends EventName> = EventPayloads[E] extends null
  ? [payload?: null]
  : [payload: EventPayloads[E]];

/** Sends the event to every window. */
export function emitToAll<E extends EventName>(event: E, ...payload: PayloadArg<E>): Promise<void> {
  return emitRaw(event, payload.length ? payload[0] : null);
}
