// The rectangle the user drags over the captured screen, and what of it reaches the core.

export interface Punkt {
  x: number;
  y: number;
}

export interface Rechteck {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** Smallest selection in CSS pixels, each way; anything smaller counts as a stray click. */
export const MINDESTGROESSE = 10;

/** The rectangle between two corners, whichever way it was dragged. */
export function aufgezogen(start: Punkt, ende: Punkt): Rechteck {
  return {
    x: Math.min(start.x, ende.x),
    y: Math.min(start.y, ende.y),
    w: Math.abs(ende.x - start.x),
    h: Math.abs(ende.y - start.y),
  };
}

/** Pixels of the captured image for a selection in CSS pixels: the overlay covers the captured
 *  monitor, so CSS pixels times the device pixel ratio are image pixels. Null when the selection
 *  is too small. An unknown ratio counts as 1. */
export function bildpixel(auswahl: Rechteck, verhaeltnis: number | undefined): Rechteck | null {
  if (auswahl.w < MINDESTGROESSE || auswahl.h < MINDESTGROESSE) return null;
  const r = verhaeltnis !== undefined && Number.isFinite(verhaeltnis) && verhaeltnis > 0 ? verhaeltnis : 1;
  return {
    x: Math.round(auswahl.x * r),
    y: Math.round(auswahl.y * r),
    w: Math.round(auswahl.w * r),
    h: Math.round(auswahl.h * r),
  };
}
