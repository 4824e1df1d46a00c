// The notice about local recognition's model: none there yet (what a model is, where it goes,
// that dictation works once it is there), or the stored one missing and which one stands in.
// Its words are the settings window's too. Its action is handed in, so the same notice can
// offer something other than the folder (a download) without changing its text or its place.

import { useState } from "preact/hooks";
import { fehlerText } from "../shared/kern/bridge";
import type { ModellMeldung } from "../shared/diktat/modellpruefung";
import { Icon } from "../shared/ui/icons";
import { TEXTE } from "./texte";

export interface HinweisAktion {
  label: string;
  /** Rejects with what went wrong; the notice shows it. */
  ausfuehren: () => Promise<unknown>;
}

export function ModellHinweis({ meldung, aktion }: { meldung: ModellMeldung; aktion: HinweisAktion }) {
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
        {fehler && (
          <p class="band-fehler" role="alert">
            {fehler}
          </p>
        )}
      </div>
      <div class="band-knoepfe">
        <button type="button" class="knopf knopf--primaer" onClick={ausfuehren}>
          {aktion.label}
        </button>
      </div>
    </div>
  );
}
