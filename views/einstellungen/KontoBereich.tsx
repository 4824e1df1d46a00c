// The area "Konto": who is signed in on this computer, signing out, and the way to the
// sign-in dialog while nobody is.

import { useEffect, useRef, useState } from "preact/hooks";
import { isAuthRetryableFetchError } from "@supabase/supabase-js";
import { fehlermeldung } from "../shared/konto/kontomaske-regeln";
import { useKonto } from "../shared/konto/konto-context";
import { useFenster } from "./kontext";
import { Hilfe, KleinerKnopf, Warnung } from "./steuerelemente";

export const KONTO_HINWEIS =
  'Wo Ihr Diktat gerechnet wird — auf diesem Rechner oder über WortFang — steht in den Einstellungen unter „Diktat".';

/** What the card says when signing out failed. */
export function abmeldeFehler(e: unknown): string {
  const meldung = fehlermeldung(e);
  // A request without an answer: the web view's message names neither fetch nor network.
  const ohneVerbindung =
    (isAuthRetryableFetchError(e) && e.status === 0) || /fetch|network/i.test(meldung);
  return ohneVerbindung
    ? "Abmelden fehlgeschlagen: Keine Verbindung zum Dienst. Bitte später noch einmal versuchen."
    : `Abmelden fehlgeschlagen: ${meldung}`;
}

export function KontoBereich() {
  return (
    <div class="bereich bereich--konto">
      <KontoKarte />
    </div>
  );
}

function KontoKarte() {
  const { fenster, werte } = useFenster();
  const { konto, nutzer, geladen } = useKonto();
  const [laeuft, setLaeuft] = useState(false);
  const [fehler, setFehler] = useState<string | null>(null);
  const lebt = useRef(true);
  useEffect(
    () => () => {
      lebt.current = false;
    },
    [],
  );
  // An old failure says nothing about another session.
  const wer = nutzer?.id ?? null;
  useEffect(() => setFehler(null), [wer]);

  const abmelden = async () => {
    setLaeuft(true);
    setFehler(null);
    try {
      await konto.abmelden();
      console.log("[KONTO] abgemeldet");
      // The panel's band offers the account again, as after "Ohne Konto fortfahren".
      if (!werte.ohneKonto) await fenster.aendern({ ohneKonto: true });
    } catch (e) {
      console.error("[KONTO] Abmeldung fehlgeschlagen:", e);
      if (lebt.current) setFehler(abmeldeFehler(e));
    } finally {
      if (lebt.current) setLaeuft(false);
    }
  };

  const adresse = !geladen ? "Lade …" : nutzer ? (nutzer.email ?? "angemeldet") : "nicht angemeldet";
  return (
    <section class="karte konto-karte" aria-labelledby="konto-titel">
      <h2 id="konto-titel">Konto</h2>
      <div class="konto-zeile">
        <p class="konto-adresse">{adresse}</p>
        {nutzer ? (
          <KleinerKnopf disabled={laeuft} onClick={() => void abmelden()}>
            Abmelden
          </KleinerKnopf>
        ) : (
          geladen && (
            <button type="button" class="knopf knopf--primaer" onClick={() => fenster.anmeldungZeigen()}>
              Jetzt anmelden
            </button>
          )
        )}
      </div>
      {fehler && <Warnung fehler>{fehler}</Warnung>}
      <Hilfe>{KONTO_HINWEIS}</Hilfe>
    </section>
  );
}
