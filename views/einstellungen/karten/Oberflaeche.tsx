// The card "Oberfläche": theme and the folder recordings go to.

import { Auswahl, KleinerKnopf, Textfeld } from "../steuerelemente";
import { useFenster } from "../kontext";

export function OberflaecheKarte() {
  const { fenster, stand, werte } = useFenster();
  return (
    <>
      <Auswahl
        label="Erscheinungsbild"
        wert={stand.theme}
        optionen={[
          { wert: "dark", text: "Dunkel" },
          { wert: "light", text: "Hell" },
        ]}
        onWert={(t) => void fenster.themeSetzen(t === "dark" ? "dark" : "light")}
      />
      <Textfeld
        label="Ausgabeverzeichnis"
        nurLesen
        wert={werte.outputDirectory}
        platzhalter={stand.standardOrdner || "Standard-Verzeichnis"}
        daneben={<KleinerKnopf onClick={() => void fenster.ordnerWaehlen()}>Durchsuchen</KleinerKnopf>}
      />
    </>
  );
}
