// The card "Verlauf und Aufbewahrung": how long recordings stay.

import { Auswahl, mitGespeichertem } from "../steuerelemente";
import { useFenster } from "../kontext";

const TAGE = [
  { wert: "7", text: "7 Tage" },
  { wert: "30", text: "30 Tage" },
  { wert: "90", text: "90 Tage" },
  { wert: "0", text: "Unbegrenzt" },
];

export function AufbewahrungKarte() {
  const { fenster, werte } = useFenster();
  const aktuell = String(werte.aufbewahrungTage);
  return (
    <Auswahl
      label="Aufnahmen aufbewahren"
      wert={aktuell}
      optionen={mitGespeichertem(TAGE, aktuell, `${aktuell} Tage`)}
      gesperrt={fenster.gesperrt("aufbewahrungTage")}
      onWert={(v) => fenster.aendernGemeldet({ aufbewahrungTage: Number(v) }, "aufbewahrung_tage")}
      hilfe="Ältere Audiodateien werden beim Start entfernt. Der erkannte Text bleibt in der Historie. Bis August 2026 wurde nie etwas gelöscht — bei einer Praxis sammelten sich damit Gesundheitsdaten in einem offenen Ordner."
    />
  );
}
