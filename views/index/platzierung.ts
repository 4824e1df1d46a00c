// Size and place of the panel: docked to the lower right corner of its monitor's work area,
// as high as its content within bounds, growing upwards so the bottom edge stays put.
// Everything here is in logical pixels; the window reports physical ones.
//
//   const platzierung = createPlatzierung();
//   await platzierung.platzieren(gewuenschteHoehe(wurzel, koerper, inhalt));  // once, before showing
//   platzierung.anpassen(gewuenschteHoehe(...));                              // on each size change

import { currentWindow, type BridgeWindow } from "../shared/kern/bridge";
import { setWindowBounds } from "../shared/kern/commands";
// The size the core gives the window too.
import panel from "../../src/app/panel.json";

export const PANEL_BREITE = panel.width;
export const PANEL_MIN_HOEHE = panel.minHeight;
/** Preferred: the panel grows past it only when its content needs it. */
export const PANEL_MAX_HOEHE = panel.height;
export const PANEL_RAND = panel.margin;
/** Height changes up to this size are left alone, so a sub-pixel jitter never moves the window. */
const TOLERANZ = 2;

export interface Flaeche {
  x: number;
  y: number;
  breite: number;
  hoehe: number;
}

/** The heights the panel may take in a work area of this height. */
export function hoehenBereich(arbeitsHoehe: number): { min: number; max: number } {
  const oben = arbeitsHoehe - 2 * PANEL_RAND;
  const min = Math.max(PANEL_MIN_HOEHE, Math.min(PANEL_MAX_HOEHE, oben));
  return { min, max: Math.max(min, oben) };
}

export function erlaubteHoehe(gewuenscht: number, arbeitsHoehe: number): number {
  const { min, max } = hoehenBereich(arbeitsHoehe);
  return Math.min(Math.max(gewuenscht, min), max);
}

/** The panel in the lower right corner, a margin away from both edges. */
export function erstePlatzierung(gewuenscht: number, arbeit: Flaeche): Flaeche {
  const hoehe = erlaubteHoehe(gewuenscht, arbeit.hoehe);
  return {
    x: arbeit.x + arbeit.breite - PANEL_BREITE - PANEL_RAND,
    y: arbeit.y + arbeit.hoehe - hoehe - PANEL_RAND,
    breite: PANEL_BREITE,
    hoehe,
  };
}

export type Anpassung =
  /** Nothing changed that matters. */
  | { art: "bleibt" }
  /** The window already has about this height; it counts as applied. */
  | { art: "passt"; hoehe: number }
  | { art: "setzen"; grenzen: Flaeche };

/**
 * What a new wanted height does to the window: the bottom edge stays where it is, the top
 * moves, and the window stays inside the work area. `zuletzt` is the last height applied.
 */
export function anpassung(gewuenscht: number, zuletzt: number | null, fenster: Flaeche, arbeit: Flaeche): Anpassung {
  if (!(gewuenscht > 0)) return { art: "bleibt" };
  const hoehe = erlaubteHoehe(gewuenscht, arbeit.hoehe);
  if (zuletzt !== null && Math.abs(hoehe - zuletzt) <= TOLERANZ) return { art: "bleibt" };
  if (Math.abs(fenster.hoehe - hoehe) <= TOLERANZ) return { art: "passt", hoehe };

  let y = fenster.y + fenster.hoehe - hoehe;
  y = Math.max(y, arbeit.y);
  y = Math.min(y, arbeit.y + arbeit.hoehe - hoehe);
  const x = Math.min(Math.max(fenster.x, arbeit.x), arbeit.x + arbeit.breite - PANEL_BREITE);
  return { art: "setzen", grenzen: { x, y, breite: PANEL_BREITE, hoehe } };
}

/**
 * The height the panel wants: its frame (everything but the scrolling body) plus the body's
 * whole content. `inhalt` is the body's only child; it keeps its natural height, so the
 * wanted height also falls when the content shrinks.
 */
export function gewuenschteHoehe(panel: Element, koerper: Element, inhalt: Element): number {
  const rahmen = panel.getBoundingClientRect().height - koerper.clientHeight;
  const stil = getComputedStyle(koerper);
  const innenabstand = (parseFloat(stil.paddingTop) || 0) + (parseFloat(stil.paddingBottom) || 0);
  return Math.round(rahmen + innenabstand + inhalt.getBoundingClientRect().height);
}

export interface PlatzierungsUmgebung {
  fenster: Pick<BridgeWindow, "scaleFactor" | "innerSize" | "outerPosition" | "currentMonitor">;
  /** Logical pixels, for the calling window. */
  setzeGrenzen: (grenzen: { x: number; y: number; width: number; height: number }) => Promise<unknown>;
}

export interface Platzierung {
  /** The first placement. Never rejects: a failure is logged and the panel stays where it is. */
  platzieren(gewuenscht: number): Promise<void>;
  /**
   * Follows a new wanted height. Calls while one is under way are folded into one more run
   * with the latest height. Never rejects.
   */
  anpassen(gewuenscht: number): Promise<void>;
}

const alsGrenzen = (f: Flaeche) => ({ x: f.x, y: f.y, width: f.breite, height: f.hoehe });

export function createPlatzierung(
  umgebung: PlatzierungsUmgebung = { fenster: currentWindow, setzeGrenzen: setWindowBounds },
): Platzierung {
  const { fenster } = umgebung;
  let zuletzt: number | null = null;
  let laeuft: Promise<void> | null = null;
  let naechste: number | null = null;

  async function skala(): Promise<number> {
    const s = await fenster.scaleFactor();
    return s > 0 ? s : 1;
  }

  async function arbeitsflaeche(s: number): Promise<Flaeche> {
    const monitor = await fenster.currentMonitor();
    if (!monitor) throw new Error("Kein Bildschirm für das Fenster");
    const { position, size } = monitor.workArea;
    return { x: position.x / s, y: position.y / s, breite: size.width / s, hoehe: size.height / s };
  }

  async function einmalAnpassen(gewuenscht: number): Promise<void> {
    try {
      const s = await skala();
      const [arbeit, ort, groesse] = await Promise.all([
        arbeitsflaeche(s),
        fenster.outerPosition(),
        fenster.innerSize(),
      ]);
      const jetzt = { x: ort.x / s, y: ort.y / s, breite: groesse.width / s, hoehe: groesse.height / s };
      const a = anpassung(gewuenscht, zuletzt, jetzt, arbeit);
      if (a.art === "passt") zuletzt = a.hoehe;
      if (a.art === "setzen") {
        await umgebung.setzeGrenzen(alsGrenzen(a.grenzen));
        zuletzt = a.grenzen.hoehe;
      }
    } catch (e) {
      console.error("[PANEL] applyPanelHeight failed:", e);
    }
  }

  return {
    async platzieren(gewuenscht) {
      try {
        const arbeit = await arbeitsflaeche(await skala());
        const grenzen = erstePlatzierung(gewuenscht, arbeit);
        await umgebung.setzeGrenzen(alsGrenzen(grenzen));
        zuletzt = grenzen.hoehe;
      } catch (e) {
        console.error("[PANEL] placePanel failed:", e);
      }
    },

    anpassen(gewuenscht) {
      if (laeuft) {
        naechste = gewuenscht;
        return laeuft;
      }
      laeuft = (async () => {
        let h: number | null = gewuenscht;
        while (h !== null) {
          await einmalAnpassen(h);
          h = naechste;
          naechste = null;
        }
        laeuft = null;
      })();
      return laeuft;
    },
  };
}
