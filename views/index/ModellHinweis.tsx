// The notice about local recognition's model: none there yet (what a model is, where it goes,
// that dictation works once it is there), or the stored one missing and which one stands in.
// Its words are the settings window's too. Its action is handed in, so the same notice can
// offer something other than the folder without changing its text or its place. Without any
// model it also offers to load the recommended one and shows that download's progress; the
// download runs in the core, so the user goes on meanwhile.

import { useState } from "preact/hooks";
import { fehlerText } from "../shared/kern/bridge";
import type { ModellMeldung } from "../shared/diktat/modellpruefung";
import { EmpfohlenesModell, LadenKnopf } from "../shared/modelle/Downloadfortschritt";
import type { EmpfohlenerDownload } from "../shared/modelle/verwaltung";
import { Icon } from "../shared/ui/icons";
import { TEXTE } from "./texte";

export interface HinweisAktion {
  label: string;
  /** Rejects with what went wrong; the notice shows it. */
  ausfuehren: () => Promise<unknown>;
}

export function ModellHinweis({
  meldung,
  aktion,
  download = null,
}: {
  meldung: ModellMeldung;
  aktion: HinweisAktion;
  download?: EmpfohlenerDownload | null;
}) {
  const [fehler, setFehler] = useState<string | null>(null);
  const ausfuehren = () => {
    setFehler(null);
    aktion.ausfuehren().catch((e: unknown) => {
      console.error("[PANEL] Modellhinweis:", e);
      setFehler(TEXTE.modell.fehler(fehlerText(e)));
    });
  };
  return (
    <div class="band band--warnung" role="note" aria-labelledby="modell-hinweis-titel">
      <Icon name="warnung" class="band-icon" />
      <div class="band-text">
        <p class="band-titel" id="modell-hinweis-titel">
          {meldung.titel}
        </p>
        <p>{meldung.text}</p>
        {download && <EmpfohlenesModell angebot={download} fehlerKlasse="band-fehler" />}
        {fehler && (
          <p class="band-fehler" role="alert">
            {fehler}
          </p>
        )}
      </div>
      <div class="band-knoepfe">
        {download && <LadenKnopf angebot={download} />}
        <button type="button" class={download ? "knopf" : "knopf knopf--primaer"} onClick={ausfuehren}>
          {aktion.label}
        </button>
      </div>
    </div>
  );
}
