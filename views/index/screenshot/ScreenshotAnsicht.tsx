// The screenshot view: renders the screenshot logic's state as three steps and publishes
// its bar. Model and policy key are read once, when the view opens.

import { useEffect } from "preact/hooks";
import { richtlinienSchluessel, screenshotModell, type KiScreenshotAnfrage } from "../../shared/ki-anfrage";
import { useSettingsStore } from "../../shared/settings-context";
import type { PanelAnsichtProps } from "../ansichten";
import { useAblauf } from "../ki/ablauf-hook";
import { Chips, Ergebnis, Fehlerzeile, Schritt, Zusammenfassung } from "../ki/Schritte";
import { SCHNELLFRAGEN, TEXTE } from "../ki/texte";
import { Textfeld } from "../Textfeld";
import { createScreenshotAblauf, screenshotLeiste, type ScreenshotStand } from "./ablauf";

export interface ScreenshotAnsichtProps extends PanelAnsichtProps {
  /** The screenshot request; the real one by default. */
  anfrage?: (a: KiScreenshotAnfrage) => Promise<string>;
}

function FrageStellen({ z, a }: { z: ScreenshotStand; a: ReturnType<typeof createScreenshotAblauf> }) {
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
  const store = useSettingsStore();
  const [a, z] = useAblauf(
    () =>
      createScreenshotAblauf({
        bild: screenshotBild,
        modell: screenshotModell(store.read()),
        schluessel: richtlinienSchluessel(store),
        anfrage,
      }),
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
  if (!z.bestaetigt) {
    return (
      <div class="ki">
        <Schritt titel={TEXTE.bildSchritt}>
          <img class="ki-vorschau" src={`data:image/png;base64,${z.bild}`} alt={TEXTE.bildAlt} />
        </Schritt>
        <Fehlerzeile text={z.lauf.fehler} />
      </div>
    );
  }

  const antwort = z.lauf.antwort;
  return (
    <div class="ki">
      <Zusammenfassung titel={TEXTE.bereich} wert={TEXTE.bereichWert} aktion={TEXTE.ansehen} ausfuehren={a.ansehen} />
      {antwort === null ? (
        <FrageStellen z={z} a={a} />
      ) : (
        <>
          <Zusammenfassung titel={TEXTE.frage} wert={z.frage.trim() || TEXTE.ohneFrage} aktion={TEXTE.aendern} ausfuehren={a.frageOeffnen} />
          <Ergebnis antwort={antwort} aendern={a.antwortAendern} />
        </>
      )}
      <Fehlerzeile text={z.lauf.fehler} />
    </div>
  );
}
