// The text view's logic: a source text (from the clipboard or typed), a situation chosen
// chip by chip plus an optional extra context, and the model's reply to both.
//
//   const a = createTextAblauf({ baum, modell, schluessel, zwischenablage: "Hallo" });
//   a.abonnieren(() => render(a.stand()));
//   a.waehlen(0, baum[3]);          // "Sonstiges"
//   await a.ausfuehren();
//
// Model, policy key and tree are what the view read when it opened.

import { clipboard } from "../../shared/kern/bridge";
import { kiText, type KiTextAnfrage } from "../../shared/ki/anfrage";
import { KI_STANDARDKONTEXTE, KI_SYSTEMTEXTE } from "../../shared/ki/texte";
import type { Situation } from "../../shared/ki/situationen";
import type { Leiste } from "../aktionsleiste";
import { createKiLauf, kiLeiste, type LaufStand } from "../ki/lauf";
import { TEXTE } from "../ki/texte";
import { ebenen, KEINE_WAHL, waehlen, type Ebene, type Wahl } from "./wahl";

export interface TextStand {
  quelle: string;
  /** False once the user edited the source. */
  ausZwischenablage: boolean;
  /** Step 1 shows its field: the source is blank or being changed. */
  quelleOffen: boolean;
  ebenen: Ebene[];
  wahl: Wahl;
  zusatz: string;
  lauf: LaufStand;
}

export interface TextOptionen {
  baum: readonly Situation[];
  modell: string;
  schluessel: string | null;
  /** The clipboard text the panel holds when the view opens. */
  zwischenablage: string;
  anfrage?: (a: KiTextAnfrage) => Promise<string>;
  ablage?: { readText(): Promise<string | null>; writeText(text: string): Promise<void> };
}

/** The situation prompt and the extra context, the non-empty ones joined with one space. */
export function kontext(prompt: string, zusatz: string): string {
  return [prompt, zusatz].filter((t) => t !== "").join(" ");
}

/** What the model is sent as the user's message. */
export function nachricht(quelle: string, kontextText: string): string {
  return `${quelle}\n\nKontext: ${kontextText.trim() || KI_STANDARDKONTEXTE.text}`;
}

const leer = (t: string) => t.trim() === "";

export function createTextAblauf(o: TextOptionen) {
  const ablage = o.ablage ?? clipboard;
  const anfrage = o.anfrage ?? kiText;
  const beobachter = new Set<() => void>();
  const melden = () => beobachter.forEach((b) => b());
  const lauf = createKiLauf({ melden, log: "[TEXT] Anfrage fehlgeschlagen:", zwischenablage: ablage });

  let quelle = "";
  let ausZwischenablage = true;
  let bearbeitet = false;
  let wahl = KEINE_WAHL;
  let zusatz = "";

  // A clipboard text is taken only into a blank source, so nothing typed is overwritten.
  const uebernehmen = (text: string): boolean => {
    if (!leer(quelle) || leer(text)) return false;
    quelle = text;
    ausZwischenablage = true;
    return true;
  };
  uebernehmen(o.zwischenablage);

  const a = {
    abonnieren(b: () => void): () => void {
      beobachter.add(b);
      return () => beobachter.delete(b);
    },
    stand(): TextStand {
      return {
        quelle,
        ausZwischenablage,
        quelleOffen: bearbeitet || leer(quelle),
        ebenen: ebenen(o.baum, wahl),
        wahl,
        zusatz,
        lauf: lauf.stand(),
      };
    },
    /** A later clipboard text from the panel. */
    zwischenablage(text: string): void {
      if (uebernehmen(text)) melden();
    },
    quelleAendern(text: string): void {
      quelle = text;
      ausZwischenablage = false;
      bearbeitet = true;
      melden();
    },
    /** "ändern" on the source's summary row. */
    quelleOeffnen(): void {
      bearbeitet = true;
      melden();
    },
    weiter(): void {
      if (leer(quelle)) return;
      bearbeitet = false;
      melden();
    },
    waehlen(ebene: number, knoten: Situation): void {
      wahl = waehlen(wahl, ebene, knoten);
      melden();
    },
    zusatzAendern(text: string): void {
      zusatz = text;
      melden();
    },
    async ausfuehren(): Promise<void> {
      if (leer(quelle)) return lauf.fehlt(TEXTE.textFehlt);
      const text = nachricht(quelle, kontext(wahl.prompt, zusatz));
      await lauf.ausfuehren(() =>
        anfrage({ text, systemtext: KI_SYSTEMTEXTE.textAntwort, modell: o.modell, schluessel: o.schluessel }),
      );
    },
    /** "ändern" on the action's summary row: back to the choice, without the answer. */
    aktionOeffnen: () => lauf.verwerfen(),
    antwortAendern: (text: string) => lauf.antwortAendern(text),
    kopieren: () => lauf.kopieren(),
    /** Empties everything and takes the clipboard afresh. */
    async zuruecksetzen(): Promise<void> {
      quelle = "";
      ausZwischenablage = true;
      bearbeitet = false;
      wahl = KEINE_WAHL;
      zusatz = "";
      lauf.zuruecksetzen();
      try {
        a.zwischenablage((await ablage.readText()) ?? "");
      } catch (e) {
        console.error("[CLIPBOARD] read failed:", e);
      }
    },
    beenden: () => lauf.beenden(),
  };
  return a;
}

export type TextAblauf = ReturnType<typeof createTextAblauf>;

/** The summary of step 2 once answered: the extra context, else the situation's prompt. */
export function aktionZusammenfassung(z: TextStand): string {
  return z.zusatz.trim() || z.wahl.prompt || TEXTE.ohneVorgabe;
}

export function textLeiste(z: TextStand, a: TextAblauf): Leiste {
  return kiLeiste(z.lauf, {
    schritt1Offen: z.quelleOffen,
    weiter: { label: TEXTE.weiter, ausfuehren: a.weiter, deaktiviert: leer(z.quelle) },
    ausfuehren: () => void a.ausfuehren(),
    erneut: TEXTE.neuAusfuehren,
    kopieren: () => void a.kopieren(),
    zuruecksetzen: { label: TEXTE.zuruecksetzen, ausfuehren: () => void a.zuruecksetzen() },
  });
}
