// The card "nachbearbeitung": the switches that change the finished text, a sample of what
// they do with the panel's own post-processing, and the space after an inserted dictation.

import { nachbearbeiten } from "../../shared/diktat/nachbearbeitung";
import { DIENST } from "../abschnitte";
import { useFenster } from "../kontext";
import { Gruppe, Hilfe, Kontrollkaestchen } from "../steuerelemente";

/** A sentence with a number, where "Nur Zahlen" holds back, and a bare number, where it acts. */
const PROBEN = ["Das Aktenzeichen lautet: vier acht fünfzehn.", "vier acht fünfzehn"];

export function NachbearbeitungKarte() {
  const { fenster, werte } = useFenster();
  return (
    <>
      <Kontrollkaestchen
        label="Satzzeichen entfernen"
        wert={werte.satzzeichenEntfernen}
        onWert={(satzzeichenEntfernen) => void fenster.aendern({ satzzeichenEntfernen })}
        hilfe={
          "Nimmt Punkt, Komma, Semikolon, Doppelpunkt sowie Frage- und Ausrufezeichen am Wortende weg. Bindestriche, " +
          "Apostrophe und Dezimalkommas bleiben — E-Mail, geht's und 3,5 sind Rechtschreibung, keine Zeichensetzung. " +
          "Mehrgliedrige Abkürzungen wie z.B. behalten ihren Punkt, eingliedrige wie bzw. nicht."
        }
      />
      <Kontrollkaestchen
        label="Nur Zahlen"
        wert={werte.nurZahlen}
        onWert={(nurZahlen) => void fenster.aendern({ nurZahlen })}
        hilfe={
          "Schreibt diktierte Zahlen als Ziffern — für Aktenzeichen, Kundennummern, Telefonnummern. Greift nur, wenn das " +
          "ganze Diktat aus Zahlen besteht. Ein Satz mit einer Zahl darin bleibt unverändert: halb umgewandelt wäre " +
          "schlimmer als gar nicht."
        }
      />
      <Gruppe titel="Kostprobe">
        <dl class="kostprobe">
          {PROBEN.map((probe) => {
            const ergebnis = nachbearbeiten(probe, werte);
            return (
              <div class="kostprobe-paar" key={probe}>
                <div>
                  <dt>gesprochen</dt>
                  <dd>{probe}</dd>
                </div>
                <div>
                  <dt>ergibt</dt>
                  <dd>{ergebnis === probe ? <em>unverändert</em> : ergebnis}</dd>
                </div>
              </div>
            );
          })}
        </dl>
        <Hilfe>
          Der Satz zeigt die Zurückhaltung von „Nur Zahlen", die reine Zahlenfolge darunter seine Wirkung. Beide Schalter
          fassen den fertigen Text an und wirken damit auf beiden Wegen — auch über {DIENST}. Anders als „Satzzeichen
          anregen", das nur die lokale Erkennung beeinflusst.
        </Hilfe>
      </Gruppe>
      <Kontrollkaestchen
        label="Leerzeichen nach dem Diktat"
        wert={werte.leerzeichenDanach}
        onWert={(leerzeichenDanach) => void fenster.aendern({ leerzeichenDanach })}
        hilfe={
          "Hängt an jedes eingefügte Diktat ein Leerzeichen an, damit das nächste nicht am letzten Wort klebt. Bleibt das " +
          "Diktat danach in der Zwischenablage, steht das Leerzeichen auch dort; ein Diktat, das nur kopiert und nicht " +
          "eingefügt wird, bleibt ohne. Endet der Text schon mit einem Leerzeichen oder Zeilenumbruch, kommt keines dazu."
        }
      />
    </>
  );
}
