// The request of an AI view and what came of it: whether one runs, the answer the user may
// edit, the error line and the short "Kopiert!" after copying. The text and the screenshot
// view each hold one and add their own inputs; the bar both publish is built here too.
//
//   const lauf = createKiLauf({ melden, log: "[TEXT] Anfrage fehlgeschlagen:" });
//   void lauf.ausfuehren(() => kiText({ ... }));   // ignored while one runs
//   lauf.zuruecksetzen();                           // a running request's answer is dropped
//
// A failed request leaves the view's inputs alone and keeps an earlier answer; nothing is
// retried.

import type { Aktion, Leiste } from "../aktionsleiste";
import { clipboard } from "../../shared/kern/bridge";
import { kiFehlerText } from "../../shared/ki/anfrage";
import { TEXTE } from "./texte";

export interface LaufStand {
  /** Null until a request answered. */
  antwort: string | null;
  laeuft: boolean;
  /** The error line, or null. */
  fehler: string | null;
  /** True for a moment after "Kopieren". */
  kopiert: boolean;
}

export interface KiLauf {
  stand(): LaufStand;
  ausfuehren(anfrage: () => Promise<string>): Promise<void>;
  /** Shows `text` in the error line without asking anything, for a missing input. */
  fehlt(text: string): void;
  antwortAendern(text: string): void;
  /** Drops the answer, to ask again. */
  verwerfen(): void;
  kopieren(): Promise<void>;
  zuruecksetzen(): void;
  /** When the view goes away: a late answer and the copy timer come to nothing. */
  beenden(): void;
}

export interface LaufOptionen {
  melden: () => void;
  /** Prefix of the log line for a failed request. */
  log: string;
  zwischenablage?: { writeText(text: string): Promise<void> };
}

const LEER: LaufStand = { antwort: null, laeuft: false, fehler: null, kopiert: false };
const KOPIERT_MS = 2000;

export function createKiLauf(o: LaufOptionen): KiLauf {
  const ablage = o.zwischenablage ?? clipboard;
  let z = LEER;
  // Each request and each reset takes a new number; an answer for an older one is dropped.
  let nr = 0;
  let kopiertUhr: ReturnType<typeof setTimeout> | undefined;

  const setzen = (neu: Partial<LaufStand>) => {
    z = { ...z, ...neu };
    o.melden();
  };
  const uhrWeg = () => clearTimeout(kopiertUhr);

  return {
    stand: () => z,
    async ausfuehren(anfrage) {
      if (z.laeuft) return;
      const meine = ++nr;
      setzen({ laeuft: true, fehler: null });
      try {
        const antwort = await anfrage();
        if (meine === nr) setzen({ antwort, laeuft: false });
      } catch (e) {
        if (meine !== nr) return;
        console.error(o.log, e);
        setzen({ fehler: kiFehlerText(e), laeuft: false });
      }
    },
    fehlt: (text) => setzen({ fehler: text }),
    antwortAendern: (antwort) => setzen({ antwort }),
    verwerfen: () => setzen({ antwort: null, kopiert: false }),
    async kopieren() {
      if (z.antwort === null) return;
      try {
        await ablage.writeText(z.antwort);
      } catch (e) {
        console.error("[KI] Kopieren fehlgeschlagen:", e);
        return;
      }
      uhrWeg();
      setzen({ kopiert: true });
      kopiertUhr = setTimeout(() => setzen({ kopiert: false }), KOPIERT_MS);
    },
    zuruecksetzen() {
      nr++;
      uhrWeg();
      z = LEER;
      o.melden();
    },
    beenden() {
      nr++;
      uhrWeg();
    },
  };
}

export interface LeistenTeile {
  /** Step 1 still open: its own primary "Weiter" stands in the bar. */
  schritt1Offen: boolean;
  weiter: Aktion;
  ausfuehren: () => void;
  /** The primary's label once an answer exists. */
  erneut: string;
  kopieren: () => void;
  /** Offered while there is no answer to copy. */
  sonst?: Aktion | null;
  zuruecksetzen?: Aktion | null;
}

/** The bar of an AI view with its three steps. */
export function kiLeiste(l: LaufStand, t: LeistenTeile): Leiste {
  const primaer: Aktion = l.laeuft
    ? { label: TEXTE.generiertKnopf, hinweis: TEXTE.eingabeHinweis, ausfuehren: () => {}, deaktiviert: true }
    : t.schritt1Offen
      ? { ...t.weiter, hinweis: TEXTE.eingabeHinweis }
      : { label: l.antwort === null ? TEXTE.ausfuehren : t.erneut, hinweis: TEXTE.eingabeHinweis, ausfuehren: t.ausfuehren };
  const schritt = t.schritt1Offen ? 1 : l.antwort === null ? 2 : 3;
  return {
    status: l.laeuft ? TEXTE.statusGeneriert : TEXTE.statusSchritt(schritt),
    aufnahme: false,
    primaer,
    sekundaer:
      l.antwort !== null
        ? { label: l.kopiert ? TEXTE.kopiert : TEXTE.kopieren, ausfuehren: t.kopieren }
        : (t.sonst ?? null),
    zuruecksetzen: t.zuruecksetzen ?? null,
  };
}
