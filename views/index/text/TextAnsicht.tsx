// The text view: renders the text logic's state as three steps and publishes its bar.
// Tree, model and policy key are read once, when the view opens.

import { useEffect, useState } from "preact/hooks";
import { richtlinienSchluessel, textModell, type KiTextAnfrage } from "../../shared/ki-anfrage";
import { baumLesen } from "../../shared/situationen";
import { useSettingsStore } from "../../shared/settings-context";
import type { PanelAnsichtProps } from "../ansichten";
import { Chips, Ergebnis, Fehlerzeile, Schritt, Textfeld, Zusammenfassung } from "../ki/Schritte";
import { TEXTE } from "../ki/texte";
import { aktionZusammenfassung, createTextAblauf, textLeiste, type TextStand } from "./ablauf";

export interface TextAnsichtProps extends PanelAnsichtProps {
  /** The text request; the real one by default. */
  anfrage?: (a: KiTextAnfrage) => Promise<string>;
}

export function TextAnsicht({ setzeLeiste, zwischenablage, anfrage }: TextAnsichtProps) {
  const store = useSettingsStore();
  const [a] = useState(() =>
    createTextAblauf({
      baum: baumLesen(localStorage),
      modell: textModell(store.read()),
      schluessel: richtlinienSchluessel(store),
      zwischenablage,
      anfrage,
    }),
  );
  const [z, setZ] = useState<TextStand>(() => a.stand());

  useEffect(() => {
    const ab = a.abonnieren(() => setZ(a.stand()));
    return () => {
      ab();
      a.beenden();
      setzeLeiste(null);
    };
  }, [a, setzeLeiste]);

  useEffect(() => a.zwischenablage(zwischenablage), [a, zwischenablage]);
  useEffect(() => setzeLeiste(textLeiste(z, a)), [z, a, setzeLeiste]);

  const beantwortet = z.lauf.antwort !== null;
  return (
    <div class="ki">
      <ol class="ki-schritte">
        <li>
          {z.quelleOffen ? (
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
          ) : (
            <Zusammenfassung
              titel={TEXTE.quelle}
              wert={TEXTE.quelleWert(z.ausZwischenablage, z.quelle.length)}
              aktion={TEXTE.aendern}
              ausfuehren={a.quelleOeffnen}
            />
          )}
        </li>
        {!z.quelleOffen && (
          <li>
            {beantwortet ? (
              <Zusammenfassung
                titel={TEXTE.aktion}
                wert={aktionZusammenfassung(z)}
                aktion={TEXTE.aendern}
                ausfuehren={a.aktionOeffnen}
              />
            ) : (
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
            )}
          </li>
        )}
        {!z.quelleOffen && beantwortet && (
          <li>
            <Ergebnis antwort={z.lauf.antwort!} aendern={a.antwortAendern} />
          </li>
        )}
      </ol>
      <Fehlerzeile text={z.lauf.fehler} />
    </div>
  );
}
