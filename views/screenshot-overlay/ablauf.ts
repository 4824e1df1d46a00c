// What the overlay page asks of the core. Failures are logged only: the user can always leave
// with Escape, and the core answers a crop after the flow ended with "No screenshot available".

import { currentWindow } from "../shared/kern/bridge";
import { cancelScreenshot, cropAndFinish, getScreenshotBase64 } from "../shared/kern/commands";
import type { Rechteck } from "./auswahl";

/** Takes the focus for this window (so Escape reaches it) and fetches the captured screen. */
export async function bildHolen(): Promise<string | null> {
  currentWindow.focus().catch((e: unknown) => console.error("[SCREENSHOT] Fokus nicht gesetzt:", e));
  try {
    return await getScreenshotBase64();
  } catch (e) {
    console.error("[SCREENSHOT] Bild nicht ladbar:", e);
    return null;
  }
}

export function zuschneiden(rechteck: Rechteck): void {
  console.log(`[SCREENSHOT] Ausschnitt ${rechteck.w} x ${rechteck.h} ab ${rechteck.x}, ${rechteck.y}`);
  cropAndFinish(rechteck).catch((e: unknown) => console.error("[SCREENSHOT] Zuschneiden fehlgeschlagen:", e));
}

export function abbrechen(): void {
  cancelScreenshot().catch((e: unknown) => console.error("[SCREENSHOT] Abbrechen fehlgeschlagen:", e));
}
