// The card "Schwebender Knopf": the button over all windows, and the place it was left at.

import { knopfOrt } from "../../shared/einstellungen/knopfort";
import { Gruppe, Hilfe, KleinerKnopf, Kontrollkaestchen } from "../steuerelemente";
import { useFenster } from "../kontext";

export function SchwebeknopfKarte() {
  const { fenster, werte } = useFenster();
  const { x, y } = knopfOrt(werte.schwebeknopfOrt);
  const abgelegt = x !== null && y !== null;
  return (
    <>
      <Kontrollkaestchen
        label="Schwebenden Knopf anzeigen"
        wert={werte.schwebeknopf}
        onWert={(v) => fenster.aendern({ schwebeknopf: v })}
        hilfe={[
          "Ein kleiner runder Knopf, der über allen Fenstern liegt und die Aufnahme startet und beendet. Gedacht für alle, die kein Tastenkürzel frei haben oder keins mögen — im Diktiermodus ist das Hauptfenster minimiert und sonst nicht erreichbar.",
          "Er nimmt den Fokus nicht. Ein Klick lässt die Anwendung im Vordergrund, in die Sie gerade schreiben — sonst ginge das Diktat danach ins Leere. Ziehen Sie ihn an eine Stelle, die Ihnen passt.",
        ]}
      />
      {werte.schwebeknopf && (
        <Gruppe titel="Abgelegte Stelle">
          <p class="zeilentext">
            {abgelegt ? `Zuletzt abgelegt bei ${x} / ${y}.` : "Noch nicht verschoben — er erscheint unten rechts."}
          </p>
          <KleinerKnopf
            disabled={!abgelegt}
            aria-describedby="knopfort-hilfe"
            onClick={() => fenster.aendern({ schwebeknopfOrt: "" })}
          >
            Auf die Ausgangsstelle zurücksetzen
          </KleinerKnopf>
          <Hilfe id="knopfort-hilfe">
            Nötig etwa, wenn Sie ihn auf einem zweiten Bildschirm abgelegt hatten, der jetzt nicht angeschlossen ist. Die App
            holt ihn in dem Fall zwar von allein auf den vorhandenen Schirm zurück — an den Rand, nicht an Ihre Stelle.
          </Hilfe>
        </Gruppe>
      )}
    </>
  );
}
