// The text view: renders the text logic's state as three steps and publishes its bar.
// Tree, model and policy key are read once, when the view opens.

import { richtlinienSchluessel, textModell, type KiTextAnfrage } from "../../shared/ki-anfrage";
import { baumLesen } from "../../shared/situationen";
import { useSettingsStore } from "../../shared/settings-context";
import { useEffect } from "preact/hooks";
import type { PanelAnsichtProps } from "../ansichten";
import { useAblauf } from "../ki/ablauf-hook";
import { Chips, Ergebnis, Fehlerzeile, Schritt, Zusammenfassung } from "../ki/Schritte";
import { TEXTE } from "../ki/texte";
import { Textfeld } from "../Textfeld";
import { aktionZusammenfassung, createTextAblauf, textLeiste, type TextStand } from "./ablauf";

export interface TextAnsichtProps extends PanelAnsichtProps {
  /** The text request; the real one by default. */
  anfrage?: (a: KiTextAnfrage) => Promise<string>;
}

function SituationWaehlen({ z, a }: { z: TextStand; a: ReturnType<typeof createTextAblauf> }) {
  return (
    <Schritt titel={TEXTE.textSchrittAktion}>
      {z.ebenen.map((e, i) => (
        <Chips
          key={i}
          label={e.label}
          titel={e.label}
          chips={e.knoten.map((k) => ({ label: k.label, gewaehlt: k === e.gewaehlt, waehlen: () => a.waehlen(i, k) }))}
        />
      ))}
      <input
        class="feld"
        type="text"
        aria-label={TEXTE.zusatzPlatzhalter}
        placeholder={TEXTE.zusatzPlatzhalter}
        value={z.zusatz}
        onInput={(e) => a.zusatzAendern(e.currentTarget.value)}
      />
    </Schritt>
  );
}

export function TextAnsicht({ setzeLeiste, zwischenablage, anfrage }: TextAnsichtProps) {
  const store = useSettingsStore();
  const [a, z] = useAblauf(
    () =>
      createTextAblauf({
        baum: baumLesen(localStorage),
        modell: textModell(store.read()),
        schluessel: richtlinienSchluessel(store),
        zwischenablage,
        anfrage,
      }),
    setzeLeiste,
    textLeiste,
  );
  useEffect(() => a.zwischenablage(zwischenablage), [a, zwischenablage]);

  if (z.quelleOffen) {
    return (
      <div class="ki">
        <Schritt titel={TEXTE.textSchrittQuelle}>
          <Textfeld
            wert={z.quelle}
            mindestZeilen={4}
            beschriftung={TEXTE.textSchrittQuelle}
            platzhalter={TEXTE.textPlatzhalter}
            aendern={a.quelleAendern}
          />
          <p class="ki-hinweis">{TEXTE.textHinweis}</p>
        </Schritt>
        <Fehlerzeile text={z.lauf.fehler} />
      </div>
    );
  }

  const antwort = z.lauf.antwort;
  return (
    <div class="ki">
      <Zusammenfassung
        titel={TEXTE.quelle}
        wert={TEXTE.quelleWert(z.ausZwischenablage, z.quelle.length)}
        aktion={TEXTE.aendern}
        ausfuehren={a.quelleOeffnen}
      />
      {antwort === null ? (
        <SituationWaehlen z={z} a={a} />
      ) : (
        <>
          <Zusammenfassung titel={TEXTE.aktion} wert={aktionZusammenfassung(z)} aktion={TEXTE.aendern} ausfuehren={a.aktionOeffnen} />
          <Ergebnis antwort={antwort} aendern={a.antwortAendern} />
        </>
      )}
      <Fehlerzeile text={z.lauf.fehler} />
    </div>
  );
}
