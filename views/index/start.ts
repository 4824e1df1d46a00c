// What the main window does once when it first comes up: either hand over to the
// introduction and stay hidden (it registers the shortcuts itself), or tell the core the
// settings it acts on, place itself and show.

import type { KuerzelAblehnung } from "../shared/kern/commands";
import type { Einstellungen, EinstellungenStore } from "../shared/einstellungen/einstellungen";

export interface StartUmgebung {
  einstellungen: () => Einstellungen;
  einfuehrungOeffnen: () => Promise<unknown>;
  /** The settings sync (`einstellungenAbgleichen`); answers the refused shortcuts. */
  abgleichen: (e: Einstellungen) => Promise<KuerzelAblehnung[]>;
  /** Called before the placement, so the notice it brings is part of the measured height. */
  kuerzelBelegt: (kuerzel: string) => void;
  /** The first placement; it never rejects. */
  platzieren: () => Promise<void>;
  showMainWindow: (args: { minimized: boolean }) => Promise<unknown>;
}

export type StartErgebnis = "einfuehrung" | "gezeigt";

export function einfuehrungFaellig(s: Pick<Einstellungen, "einfuehrungStand">): boolean {
  const stand: unknown = s.einfuehrungStand;
  return typeof stand !== "number" || !(stand >= 1);
}

/**
 * The introduction notes itself as seen once its page stands. Closed before that, the panel's
 * reload that its closing brings would open it again at once: noted here instead. The
 * settings are read afresh, so whatever the introduction did save stays.
 */
export async function einfuehrungGeschlossen(store: Pick<EinstellungenStore, "read" | "save">): Promise<void> {
  const s = store.read();
  if (!einfuehrungFaellig(s)) return;
  const fehler = await store.save({ ...s, einfuehrungStand: 1 });
  if (fehler === null) console.log("[STARTUP] Einführung vor dem Laden geschlossen — gilt als gesehen");
}

/** Never rejects: every failing step is logged and the next one still runs. */
export async function startEntscheidung(u: StartUmgebung): Promise<StartErgebnis> {
  const s = u.einstellungen();
  if (einfuehrungFaellig(s)) {
    console.log("[STARTUP] Einführung fällig — Assistent wird geöffnet");
    await u.einfuehrungOeffnen().catch((e: unknown) => console.error("[STARTUP] Einführung nicht zu öffnen:", e));
    return "einfuehrung";
  }

  try {
    const abgelehnt = await u.abgleichen(s);
    const haupt = abgelehnt.find((a) => a.feld === "globalShortcut");
    if (haupt) {
      console.warn("[STARTUP] Aufnahmekürzel belegt:", haupt.kuerzel);
      u.kuerzelBelegt(haupt.kuerzel);
    }
  } catch (e) {
    console.error("[STARTUP] Kürzel nicht prüfbar:", e);
  }

  await u.platzieren();
  await u
    .showMainWindow({ minimized: s.startMinimized })
    .catch((e: unknown) => console.error("[STARTUP] Hauptfenster nicht zu zeigen:", e));
  return "gezeigt";
}
