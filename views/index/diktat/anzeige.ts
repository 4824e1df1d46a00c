// What the tray icon, the floating button and the recording indicator show for the
// controller's state, and the commands that tell the core. The controller decides when.

import type * as befehle from "../../shared/kern/commands";
import { protokolliert } from "../../shared/kern/logger";
import type { Einstellungen } from "../../shared/einstellungen/einstellungen";
import { anzeigedauer, kuerzen } from "./ergebnistext";
import type { Zustand } from "./typen";

export interface AnzeigeLage {
  zustand: Zustand;
  /** A stop's tail is still recognising or inserting. */
  arbeitet: boolean;
  /** The result of the last dictation, while the indicator may show it; null for none. */
  ergebnistext: string | null;
  /** That result waits on the clipboard. */
  ergebnisInZwischenablage: boolean;
  /** The floating button is switched on. */
  schwebeknopf: boolean;
}

export type AnzeigeEinstellungen = Pick<Einstellungen, "overlayPosition" | "overlayGroesse" | "overlayStil">;

export type Aufnahmeanzeige =
  | { phase: "aufnahme"; args: Parameters<typeof befehle.aufnahmeanzeigeZeigen>[0] }
  | { phase: "arbeit" }
  | {
      phase: "ergebnis";
      args: Parameters<typeof befehle.aufnahmeanzeigeErgebnis>[0];
      /** How long the result stays readable. */
      dauerMs: number;
    }
  | { phase: "aus" };

export interface Anzeige {
  /** The tray icon. */
  symbol: { recording: boolean };
  /** The floating button; null while it is switched off. */
  knopf: { nimmtAuf: boolean } | null;
  aufnahmeanzeige: Aufnahmeanzeige;
}

/** A running recording, else the work of a tail, else the last result, else nothing. */
export function anzeigeFuer(lage: AnzeigeLage, e: AnzeigeEinstellungen): Anzeige {
  const nimmtAuf = lage.zustand === "recording";
  return {
    symbol: { recording: nimmtAuf },
    knopf: lage.schwebeknopf ? { nimmtAuf } : null,
    aufnahmeanzeige: aufnahmeanzeigeFuer(lage, e),
  };
}

function aufnahmeanzeigeFuer(lage: AnzeigeLage, e: AnzeigeEinstellungen): Aufnahmeanzeige {
  if (lage.zustand === "recording") {
    return { phase: "aufnahme", args: { position: e.overlayPosition, groesse: e.overlayGroesse, stil: e.overlayStil } };
  }
  if (lage.arbeitet) return { phase: "arbeit" };
  if (lage.ergebnistext === null) return { phase: "aus" };
  const text = kuerzen(lage.ergebnistext);
  return {
    phase: "ergebnis",
    args: {
      position: e.overlayPosition,
      groesse: e.overlayGroesse,
      text,
      ...(lage.ergebnisInZwischenablage ? { zwischenablage: true } : {}),
    },
    dauerMs: anzeigedauer(text),
  };
}

export type AnzeigeKern = Pick<
  typeof befehle,
  | "setTrayIcon"
  | "schwebeknopfZustand"
  | "aufnahmeanzeigeZeigen"
  | "aufnahmeanzeigeArbeit"
  | "aufnahmeanzeigeErgebnis"
  | "aufnahmeanzeigeVerstecken"
>;

/** Tray icon and floating button; a failure is only logged. */
export function symbolUndKnopfSenden(kern: AnzeigeKern, a: Anzeige): void {
  kern.setTrayIcon(a.symbol).catch(protokolliert("[TRAY] Symbol nicht setzbar:"));
  if (a.knopf) kern.schwebeknopfZustand(a.knopf).catch(protokolliert("[KNOPF] Zustand nicht setzbar:"));
}

/** The recording indicator; a failure is only logged. */
export function aufnahmeanzeigeSenden(kern: AnzeigeKern, a: Aufnahmeanzeige): void {
  const fehler = protokolliert("[ANZEIGE] Befehl fehlgeschlagen:");
  switch (a.phase) {
    case "aufnahme":
      kern.aufnahmeanzeigeZeigen(a.args).catch(fehler);
      break;
    case "arbeit":
      kern.aufnahmeanzeigeArbeit().catch(fehler);
      break;
    case "ergebnis":
      kern.aufnahmeanzeigeErgebnis(a.args).catch(fehler);
      break;
    case "aus":
      kern.aufnahmeanzeigeVerstecken().catch(fehler);
      break;
  }
}
