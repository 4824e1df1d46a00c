// The screenshot view: renders the screenshot logic's state as three steps and publishes
// its bar. Model and policy key are read once, when the view opens.

import { useEffect, useState } from "preact/hooks";
import { richtlinienSchluessel, screenshotModell, type KiScreenshotAnfrage } from "../../shared/ki-anfrage";
import { useSettingsStore } from "../../shared/settings-context";
import type { PanelAnsichtProps } from "../ansichten";
import { Chips, Ergebnis, Fehlerzeile, Schritt, Textfeld, Zusammenfassung } from "../ki/Schritte";
import { SCHNELLFRAGEN, TEXTE } from "../ki/texte";
import { createScreenshotAblauf, screenshotLeiste, type ScreenshotStand } from "./ablauf";

export interface ScreenshotAnsichtProps extends PanelAnsichtProps {
  /** The screenshot request; the real one by default. */
  anfrage?: (a: KiScreenshotAnfrage) => Promise<string>;
}

export function ScreenshotAnsicht({ setzeLeiste, screenshotBild, anfrage }: ScreenshotAnsichtProps) {
  const store = useSettingsStore();
  const [a] = useState(() =>
    createScreenshotAblauf({
      bild: screenshotBild,
      modell: screenshotModell(store.read()),
      schluessel: richtlinienSchluessel(store),
      anfrage,
    }),
  );
  const [z, setZ] = useState<ScreenshotStand>(() => a.stand());

  useEffect(() => {
    const ab = a.abonnieren(() => setZ(a.stand()));
    return () => {
      ab();
      a.beenden();
      setzeLeiste(null);
    };
  }, [a, setzeLeiste]);

  useEffect(() => a.neuesBild(screenshotBild), [a, screenshotBild]);
  useEffect(() => setzeLeiste(screenshotLeiste(z, a)), [z, a, setzeLeiste]);

  if (z.bild === null) {
    return (
      <div class="ki">
        <p class="ki-leer">{TEXTE.keinScreenshot}</p>
      </div>
    );
  }

  const beantwortet = z.lauf.antwort !== null;
  return (
    <div class="ki">
      <ol class="ki-schritte">
        <li>
          {z.bestaetigt ? (
            <Zusammenfassung titel={TEXTE.bereich} wert={TEXTE.bereichWert} aktion={TEXTE.ansehen} ausfuehren={a.ansehen} />
          ) : (
            <Schritt titel={TEXTE.bildSchritt}>
              <img class="ki-vorschau" src={`data:image/png;base64,${z.bild}`} alt={TEXTE.bildAlt} />
            </Schritt>
          )}
        </li>
        {z.bestaetigt && (
          <li>
            {beantwortet ? (
              <Zusammenfassung
                titel={TEXTE.frage}
                wert={z.frage.trim() || TEXTE.ohneFrage}
                aktion={TEXTE.aendern}
                ausfuehren={a.frageOeffnen}
              />
            ) : (
              <Schritt titel={TEXTE.frageSchritt}>
                <Textfeld
                  wert={z.frage}
                  mindestZeilen={2}
                  beschriftung={TEXTE.frageSchritt}
                  platzhalter={TEXTE.fragePlatzhalter}
                  aendern={a.frageAendern}
                />
                <Chips
                  label={TEXTE.schnellfragen}
                  chips={SCHNELLFRAGEN.map(([label, frage]) => ({
                    label,
                    gewaehlt: z.frage === frage,
                    waehlen: () => a.frageAendern(frage),
                  }))}
                />
              </Schritt>
            )}
          </li>
        )}
        {z.bestaetigt && beantwortet && (
          <li>
            <Ergebnis antwort={z.lauf.antwort!} aendern={a.antwortAendern} />
          </li>
        )}
      </ol>
      <Fehlerzeile text={z.lauf.fehler} />
    </div>
  );
}
