// Asks for consent before text or an image leaves this computer, shown in place of the text
// and screenshot views while the user keeps recognition local. Saving the consent changes
// the settings, and the panel shows the view as soon as the store reports it.

import { useState } from "preact/hooks";
import { KI_AKTIONEN_GEAENDERT } from "../shared/ki/verfuegbarkeit";
import { useEinstellungenStore } from "../shared/einstellungen/einstellungen-context";
import { TEXTE } from "./texte";

export interface KiZustimmungProps {
  art: "text" | "screenshot";
}

const T = TEXTE.zustimmung;

export function KiZustimmung({ art }: KiZustimmungProps) {
  const store = useEinstellungenStore();
  const [speichert, setSpeichert] = useState(false);
  const [fehler, setFehler] = useState(false);
  const gesperrt = store.isLocked("kiAktionen");

  async function erlauben() {
    setSpeichert(true);
    setFehler(false);
    try {
      await store.save({ ...store.read(), kiAktionen: true });
    } catch (e) {
      console.error("[KI] Zustimmung nicht speicherbar:", e);
      setFehler(true);
      setSpeichert(false);
      return;
    }
    window.dispatchEvent(new Event(KI_AKTIONEN_GEAENDERT));
    // The panel replaces this view once the store reports the change; until then it waits.
    setSpeichert(false);
  }

  return (
    <section class="zustimmung" aria-labelledby="zustimmung-titel">
      <h2 id="zustimmung-titel" class="zustimmung-titel">
        {T.titel[art]}
      </h2>
      <p>
        {T.was[art]}
        {T.wohin}
      </p>
      <p class="zustimmung-betont">{T.diktatBleibt}</p>
      {gesperrt ? (
        <p class="zustimmung-gesperrt">{T.gesperrt}</p>
      ) : (
        <>
          <div>
            <button type="button" class="knopf knopf--primaer" disabled={speichert} onClick={() => void erlauben()}>
              {speichert ? T.moment : T.erlauben}
            </button>
          </div>
          <p class="gedaempft">{T.widerruf}</p>
        </>
      )}
      {fehler && (
        <p class="statuszeile statuszeile--fehler" role="alert">
          {T.fehler}
        </p>
      )}
    </section>
  );
}
