// The card "Start und Fenster": the introduction again, and what the window does at the start
// and after a dictation.

import { einfuehrungOeffnen } from "../../shared/kern/commands";
import { protokolliert } from "../../shared/kern/logger";
import { Gruppe, Hilfe, KleinerKnopf, Kontrollkaestchen } from "../steuerelemente";
import { useFenster } from "../kontext";

export function StartKarte() {
  const { fenster, werte } = useFenster();
  return (
    <>
      <Gruppe titel="Einführung">
        <KleinerKnopf
          aria-describedby="einfuehrung-hilfe"
          onClick={() => void einfuehrungOeffnen().catch(protokolliert("[SETTINGS] Einführung nicht zu öffnen:"))}
        >
          Einführung erneut zeigen
        </KleinerKnopf>
        <Hilfe id="einfuehrung-hilfe">
          Die fünf Seiten vom ersten Start: Konto, Tastenkürzel, Mikrofon und was mit dem Text geschieht. Ändert nichts von
          selbst — Sie entscheiden auf jeder Seite neu.
        </Hilfe>
      </Gruppe>
      <Kontrollkaestchen
        label="Minimiert starten"
        wert={werte.startMinimized}
        onWert={(v) => fenster.aendern({ startMinimized: v })}
        hilfe="Startet die App minimiert in der Taskleiste, ohne sie in den Vordergrund zu holen."
      />
      <Kontrollkaestchen
        label="Aufnahme automatisch beim Start beginnen"
        wert={werte.autoStartRecording}
        onWert={(v) => fenster.aendern({ autoStartRecording: v })}
        hilfe="Startet die Aufnahme sofort nach dem Öffnen der App."
      />
      <Kontrollkaestchen
        label="App nach Transkription minimieren"
        wert={werte.minimizeAfterTranscription}
        onWert={(v) => fenster.aendern({ minimizeAfterTranscription: v })}
        hilfe="Versteckt die App automatisch nach erfolgreicher Transkription."
      />
    </>
  );
}
