// The card "Datenschutz": what leaves this computer while recognition goes through the service.

import { Kontrollkaestchen } from "../steuerelemente";
import { useFenster } from "../kontext";

export function DatenschutzKarte() {
  const { fenster, werte } = useFenster();
  return (
    <>
      <Kontrollkaestchen
        label="Transkripte zusätzlich in der Cloud speichern"
        wert={werte.cloudVerlauf}
        gesperrt={fenster.gesperrt("cloudVerlauf")}
        onWert={(v) => fenster.aendernGemeldet({ cloudVerlauf: v }, "cloud_verlauf")}
        hilfe="Der Verlauf liegt immer lokal in database neben der Programmdatei. Diese Einstellung legt nur fest, ob zusätzlich eine Kopie in Ihr Konto geht — geräteübergreifend, dafür nicht mehr nur bei Ihnen. Ohne Konto und im Lokalmodus wird ohnehin nichts gespiegelt."
      />
      <Kontrollkaestchen
        label="Anonyme Nutzungsdaten senden"
        wert={werte.telemetrie}
        gesperrt={fenster.gesperrt("telemetrie")}
        onWert={(v) => fenster.aendernGemeldet({ telemetrie: v }, "telemetrie")}
        hilfe="Ereignisnamen und Zahlen — Dauer, Zeichenzahl, welche Einstellung geändert wurde. Keine Transkripte, keine Dateipfade, keine Gerätenamen. Wirkt nach dem nächsten Start. Ab Werk aus."
      />
      <Kontrollkaestchen
        label="Die letzten 20 Aufnahmen behalten"
        wert={werte.letzteAufnahmenBehalten}
        onWert={(v) => fenster.aendern({ letzteAufnahmenBehalten: v })}
        hilfe="Zum Nachvollziehen: Wer prüfen will, ob ein Transkript stimmt, braucht das Audio dazu. Diese Aufnahmen sind von der Aufbewahrungsfrist ausgenommen und bleiben liegen, auch wenn ältere längst entfernt wurden. Ab Werk aus — es ist der einzige Schalter, der Audio länger hält, als der Betrieb es braucht."
      />
    </>
  );
}
