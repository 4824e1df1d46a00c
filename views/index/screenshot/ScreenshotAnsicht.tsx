// The screenshot view: renders the screenshot logic's state as three steps and publishes
// its bar. Model and policy key are read once, when the view opens.

import { useEffect } from "preact/hooks";
import { screenshotModell, type KiScreenshotAnfrage } from "../../shared/ki/anfrage";
import type { PanelAnsichtProps } from "../ansichten";
import { useAblauf } from "../ki/ablauf-hook";
import { Chips, KiSchritte, Schritt } from "../ki/Schritte";
import { SCHNELLFRAGEN, TEXTE } from "../ki/texte";
import { Textfeld } from "../Textfeld";
import { createScreenshotAblauf, screenshotLeiste, type ScreenshotAblauf, type ScreenshotStand } from "./ablauf";

export interface ScreenshotAnsichtProps extends PanelAnsichtProps {
  /** The screenshot request; the real one by default. */
  anfrage?: (a: KiScreenshotAnfrage) => Promise<string>;
}

function FrageStellen({ z, a }: { z: ScreenshotStand; a: ScreenshotAblauf }) {
  return (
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
        chips={SCHNELLFRAGEN.map(([label, frage]) => ({ label, gewaehlt: z.frage === frage, waehlen: () => a.frageAendern(frage) }))}
      />
    </Schritt>
  );
}

export function ScreenshotAnsicht({ setzeLeiste, screenshotBild, anfrage }: ScreenshotAnsichtProps) {
  const [a, z] = useAblauf(
    ({ einstellungen, schluessel }) =>
      createScreenshotAblauf({ bild: screenshotBild, modell: screenshotModell(einstellungen), schluessel, anfrage }),
    setzeLeiste,
    screenshotLeiste,
  );
  useEffect(() => a.neuesBild(screenshotBild), [a, screenshotBild]);

  if (z.bild === null) {
    return (
      <div class="ki">
        <p class="ki-leer">{TEXTE.keinScreenshot}</p>
      </div>
    );
  }

  const antwort = z.lauf.antwort;
  return (
    <KiSchritte
      schritt1={
        z.bestaetigt ? null : (
          <Schritt titel={TEXTE.bildSchritt}>
            <img class="ki-vorschau" src={`data:image/png;base64,${z.bild}`} alt={TEXTE.bildAlt} />
          </Schritt>
        )
      }
      zusammenfassung1={{ titel: TEXTE.bereich, wert: TEXTE.bereichWert, aktion: TEXTE.ansehen, ausfuehren: a.ansehen }}
      schritt2={<FrageStellen z={z} a={a} />}
      beantwortet={
        antwort === null
          ? null
          : {
              titel: TEXTE.frage,
              wert: z.frage.trim() || TEXTE.ohneFrage,
              aendern: a.frageOeffnen,
              antwort,
              antwortAendern: a.antwortAendern,
            }
      }
      fehler={z.lauf.fehler}
    />
  );
}
