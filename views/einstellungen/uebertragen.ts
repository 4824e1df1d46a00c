// The flows behind the cards "Sicherung und Übertragung" and "Erweitert": the file dialogs,
// the questions to the user and the core's commands around the checks of uebertragung.ts.
// Every new record goes through the window's `allesSetzen`, which saves and tells the core.

import * as befehle from "../shared/kern/commands";
import type { WerksresetErgebnis } from "../shared/kern/commands";
import { fehlerText, fileDialog } from "../shared/kern/bridge";
import type { EinstellungenStore } from "../shared/einstellungen/einstellungen";
import {
  DATEI_FILTER,
  EXPORT_DATEINAME,
  aufStandardwerte,
  exportText,
  importFrage,
  importPruefen,
  nachWerksreset,
  platzLabel,
  werksresetBestaetigt,
  werksresetFehlschlag,
  zurueckgeholt,
} from "../shared/einstellungen/uebertragung";
import type { Einstellungsfenster } from "./zustand";

/** The message line of "Sicherung und Übertragung"; a failure is shown in red. */
export interface Meldung {
  text: string;
  fehler: boolean;
}

export type Store = Pick<EinstellungenStore, "read" | "isLocked" | "mitRichtlinie">;
type Fenster = Pick<Einstellungsfenster, "allesSetzen">;

const ok = (text: string): Meldung => ({ text, fehler: false });
const fehler = (text: string): Meldung => ({ text, fehler: true });

// The page's own dialogs: WebKitGTK shows them as modal windows of the settings window.
const bestaetigen = (text: string): boolean => globalThis.confirm(text);
const fragen = (text: string): string | null => globalThis.prompt(text);

/** Writes what differs from the defaults into a file the user picks; null when cancelled. */
export async function exportieren(store: Store): Promise<Meldung | null> {
  try {
    const pfad = await fileDialog.save({ title: "Einrichtung exportieren", defaultPath: EXPORT_DATEINAME, filters: [DATEI_FILTER] });
    if (!pfad) return null;
    await befehle.exportSchreiben({ pfad, inhalt: exportText(store.read()) });
    return ok(`Gespeichert: ${pfad}`);
  } catch (e) {
    console.error("[UEBERTRAGUNG] Export:", e);
    return fehler(`Export fehlgeschlagen: ${fehlerText(e)}`);
  }
}

/** Reads a file the user picks and, once confirmed, takes it over; null when stopped. */
export async function importieren(fenster: Fenster, store: Store): Promise<Meldung | null> {
  try {
    const pfad = await fileDialog.open({ title: "Einrichtung importieren", directory: false, filters: [DATEI_FILTER] });
    if (typeof pfad !== "string" || pfad === "") return null;
    const text = await befehle.importLesen({ pfad });
    const geprueft = importPruefen(text, store.read(), store);
    if (!geprueft.ok) return fehler(geprueft.meldung);
    if (!bestaetigen(importFrage(geprueft.uebernommen))) return null;
    await fenster.allesSetzen(geprueft.werte);
    return ok(`${geprueft.uebernommen} Einstellungen übernommen.`);
  } catch (e) {
    console.error("[UEBERTRAGUNG] Import:", e);
    return fehler(`Import fehlgeschlagen: ${fehlerText(e)}`);
  }
}

/** Puts a backup slot back as the whole record. */
export async function zurueckholen(endung: string, fenster: Fenster, store: Store): Promise<Meldung> {
  try {
    const text = await befehle.sicherungWiederherstellen({ endung });
    await fenster.allesSetzen(zurueckgeholt(text, store));
    return ok(`Zurückgeholt: ${platzLabel(endung)}`);
  } catch (e) {
    console.error("[UEBERTRAGUNG] Zurückholen:", e);
    return fehler(fehlerText(e));
  }
}

/** Every default, after the user agreed; history and recordings stay. */
export async function standardwerteSetzen(fenster: Fenster, store: Store): Promise<void> {
  if (!bestaetigen("Alle Einstellungen auf die Vorgaben zurücksetzen?")) return;
  await fenster.allesSetzen(aufStandardwerte(store.read(), store));
}

/** Both questions before a factory reset: the confirmation and the typed word. */
export function werksresetGewollt(): boolean {
  if (
    !bestaetigen(
      "Werksreset: Verlauf, Aufnahmen und alle Einstellungen werden gelöscht.\n\n" +
        "Die Sprachmodelle und eine Richtlinie Ihrer IT bleiben erhalten.\n\nFortfahren?",
    )
  ) {
    return false;
  }
  return werksresetBestaetigt(fragen("Zum Bestätigen bitte LÖSCHEN eintippen:"));
}

/**
 * Runs the core's factory reset. When it went through completely, the views' storage goes too
 * (settings cache, theme, voice commands, prompt overrides, the account session) and `zeigen`
 * gets the result before the record starts over at level 0.
 */
export async function werksresetAusfuehren(
  fenster: Fenster,
  store: Store,
  zeigen: (ergebnis: WerksresetErgebnis) => void,
): Promise<void> {
  let ergebnis: WerksresetErgebnis;
  try {
    ergebnis = await befehle.werksreset({ aufnahmenOrdner: store.read().outputDirectory || null });
  } catch (e) {
    zeigen(werksresetFehlschlag(fehlerText(e)));
    return;
  }
  if (ergebnis.vollstaendig) {
    try {
      globalThis.localStorage.clear();
    } catch (e) {
      console.error("[WERKSRESET] Zwischenspeicher nicht leerbar:", e);
    }
  }
  zeigen(ergebnis);
  if (ergebnis.vollstaendig) await fenster.allesSetzen(nachWerksreset(store));
}
