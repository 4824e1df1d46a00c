// The screenshot view's logic: the region the panel holds, confirmed before anything is
// asked, a question (typed or from a quick-question chip) and the model's answer.
//
//   const a = createScreenshotAblauf({ bild, modell, schluessel });
//   a.bestaetigen();
//   a.frageAendern("Was steht da?");
//   await a.ausfuehren();
//
// A new region starts afresh: question, answer and error go, and it asks for confirmation.

import { currentWindow } from "../../shared/kern/bridge";
import { startScreenshotFlow } from "../../shared/kern/commands";
import { kiScreenshot, type KiScreenshotAnfrage } from "../../shared/ki/anfrage";
import { KI_STANDARDKONTEXTE, KI_SYSTEMTEXTE } from "../../shared/ki/texte";
import type { Leiste } from "../aktionsleiste";
import { createKiLauf, kiLeiste, type LaufStand } from "../ki/lauf";
import { TEXTE } from "../ki/texte";

export interface ScreenshotStand {
  /** Base64 PNG, or null when none was taken yet. */
  bild: string | null;
  bestaetigt: boolean;
  frage: string;
  lauf: LaufStand;
}

export interface ScreenshotOptionen {
  bild: string | null;
  modell: string;
  schluessel: string | null;
  anfrage?: (a: KiScreenshotAnfrage) => Promise<string>;
  zwischenablage?: { writeText(text: string): Promise<void> };
  /** Hides the main window and starts the capture; the window and the core by default. Never rejects. */
  aufnehmen?: () => Promise<void>;
}

/** The context sent with the image. */
export function screenshotKontext(frage: string): string {
  return `Kontext: ${frage.trim() || KI_STANDARDKONTEXTE.screenshot}`;
}

// The window goes first, so the capture does not show it. A window that will not hide is
// no reason to refuse the capture: each failure is logged and the next step still runs.
async function fensterWegUndAufnehmen(): Promise<void> {
  await currentWindow.hide().catch((e: unknown) => console.error("[SCREENSHOT] Fenster nicht zu verstecken:", e));
  await startScreenshotFlow().catch((e: unknown) => console.error("[SCREENSHOT] Aufnahme nicht zu starten:", e));
}

export function createScreenshotAblauf(o: ScreenshotOptionen) {
  const anfrage = o.anfrage ?? kiScreenshot;
  const beobachter = new Set<() => void>();
  const melden = () => beobachter.forEach((b) => b());
  const lauf = createKiLauf({ melden, log: "[SCREENSHOT] Anfrage fehlgeschlagen:", zwischenablage: o.zwischenablage });

  let bild = o.bild;
  let bestaetigt = false;
  let frage = "";

  const a = {
    abonnieren(b: () => void): () => void {
      beobachter.add(b);
      return () => beobachter.delete(b);
    },
    stand: (): ScreenshotStand => ({ bild, bestaetigt, frage, lauf: lauf.stand() }),
    /** The image the panel holds; only a different one starts afresh. */
    neuesBild(neu: string | null): void {
      if (neu === bild) return;
      bild = neu;
      bestaetigt = false;
      frage = "";
      lauf.zuruecksetzen();
    },
    bestaetigen(): void {
      if (bild === null) return;
      bestaetigt = true;
      melden();
    },
    /** "ansehen": the preview again. */
    ansehen(): void {
      bestaetigt = false;
      melden();
    },
    frageAendern(text: string): void {
      frage = text;
      melden();
    },
    async ausfuehren(): Promise<void> {
      if (bild === null) return lauf.fehlt(TEXTE.screenshotFehlt);
      const b = bild;
      await lauf.ausfuehren(() =>
        anfrage({ bild: b, kontext: screenshotKontext(frage), systemtext: KI_SYSTEMTEXTE.screenshot, modell: o.modell, schluessel: o.schluessel }),
      );
    },
    /** "ändern" on the question's summary row drops the answer. */
    frageOeffnen: () => lauf.verwerfen(),
    antwortAendern: (text: string) => lauf.antwortAendern(text),
    kopieren: () => lauf.kopieren(),
    aufnehmen(): void {
      void (o.aufnehmen ?? fensterWegUndAufnehmen)();
    },
    beenden: () => lauf.beenden(),
  };
  return a;
}

export type ScreenshotAblauf = ReturnType<typeof createScreenshotAblauf>;

export function screenshotLeiste(z: ScreenshotStand, a: ScreenshotAblauf): Leiste {
  if (z.bild === null) {
    return {
      status: TEXTE.statusKeinBild,
      aufnahme: false,
      primaer: { label: TEXTE.screenshotMachen, ausfuehren: a.aufnehmen },
      sekundaer: null,
      zuruecksetzen: null,
    };
  }
  return kiLeiste(z.lauf, {
    schritt1Offen: !z.bestaetigt,
    weiter: { label: TEXTE.weiter, ausfuehren: a.bestaetigen },
    ausfuehren: () => void a.ausfuehren(),
    erneut: TEXTE.neuAusfuehren,
    kopieren: () => void a.kopieren(),
    sonst: { label: TEXTE.neuAufnehmen, ausfuehren: a.aufnehmen },
  });
}
