// The text view: renders the text logic's state as three steps and publishes its bar.
// Tree, model and policy key are read once, when the view opens.

import { useEffect } from "preact/hooks";
import { textModell, type KiTextAnfrage } from "../../shared/ki/anfrage";
import { baumLesen } from "../../shared/ki/situationen";
import type { PanelAnsichtProps } from "../ansichten";
import { useAblauf } from "../ki/ablauf-hook";
import { Chips, KiSchritte, Schritt } from "../ki/Schritte";
import { TEXTE } from "../ki/texte";
import { Textfeld } from "../Textfeld";
import { aktionZusammenfassung, createTextAblauf, textLeiste, type TextAblauf, type TextStand } from "./ablauf";

export interface TextAnsichtProps extends PanelAnsichtProps {
  /** The text request; the real one by default. */
  anfrage?: (a: KiTextAnfrage) => Promise<string>;
}

function SituationWaehlen({ z, a }: { z: TextStand; a: TextAblauf }) {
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
  const [a, z] = useAblauf(
    ({ einstellungen, schluessel }) =>
      createTextAblauf({ baum: baumLesen(localStorage), modell: textModell(einstellungen), schluessel, zwischenablage, anfrage }),
    setzeLeiste,
    textLeiste,
  );
  useEffect(() => a.zwischenablage(zwischenablage), [a, zwischenablage]);

  const antwort = z.lauf.antwort;
  return (
    <KiSchritte
      schritt1={
        z.quelleOffen ? (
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
        ) : null
      }
      zusammenfassung1={{
        titel: TEXTE.quelle,
        wert: TEXTE.quelleWert(z.ausZwischenablage, z.quelle.length),
        aktion: TEXTE.aendern,
        ausfuehren: a.quelleOeffnen,
      }}
      schritt2={<SituationWaehlen z={z} a={a} />}
      beantwortet={
        antwort === null
          ? null
          : { titel: TEXTE.aktion, wert: aktionZusammenfassung(z), aendern: a.aktionOeffnen, antwort, antwortAendern: a.antwortAendern }
      }
      fehler={z.lauf.fehler}
    />
  );
}
