// The views the panel can show, by name. A view not listed shows an empty body.

import type { ComponentType } from "preact";
import type { AnsichtProps } from "./aktionsleiste";
import { DiktatAnsicht } from "./diktat/DiktatAnsicht";
import { ScreenshotAnsicht } from "./screenshot/ScreenshotAnsicht";
import { TextAnsicht } from "./text/TextAnsicht";

export type Ansicht = "mic" | "text" | "screenshot";

export const ANSICHTEN: readonly Ansicht[] = ["mic", "text", "screenshot"];

export function istAnsicht(name: string): name is Ansicht {
  return (ANSICHTEN as readonly string[]).includes(name);
}

/** What the panel hands to every view; the AI views take what the panel holds for them. */
export interface PanelAnsichtProps extends AnsichtProps {
  /** The clipboard text last read, "" when none. */
  zwischenablage: string;
  /** The last cropped screenshot as base64 PNG, or null. */
  screenshotBild: string | null;
}

export type AnsichtKomponenten = Partial<Record<Ansicht, ComponentType<PanelAnsichtProps>>>;

export const STANDARD_ANSICHTEN: AnsichtKomponenten = {
  mic: DiktatAnsicht,
  text: TextAnsicht,
  screenshot: ScreenshotAnsicht,
};
