// The card "Aufnahme-Schutz": when a recording ends by itself.

import { Auswahl, mitGespeichertem, type Option } from "../steuerelemente";
import { useFenster } from "../kontext";

const MINUTEN = [0, 5, 10, 15, 30, 45, 60, 90, 120];
const SEKUNDEN = [0, 10, 15, 20, 30, 45, 60, 90, 120];

// A stored value the list lacks takes its place in the order of the numbers.
function optionen(werte: readonly number[], aktuell: number, null_: string, einheit: string): Option[] {
  const text = (n: number) => (n === 0 ? null_ : `${n} ${einheit}`);
  const liste = werte.map((n) => ({ wert: String(n), text: text(n) }));
  return mitGespeichertem(liste, String(aktuell), text(aktuell)).sort((a, b) => Number(a.wert) - Number(b.wert));
}

export function AufnahmeschutzKarte() {
  const { fenster, werte } = useFenster();
  return (
    <>
      <Auswahl
        label="Höchstdauer einer Aufnahme"
        wert={String(werte.hoechstdauerMinuten)}
        optionen={optionen(MINUTEN, werte.hoechstdauerMinuten, "Unbegrenzt", "Minuten")}
        onWert={(v) => fenster.aendern({ hoechstdauerMinuten: Number(v) })}
      />
      <Auswahl
        label="Abbrechen, wenn nichts ankommt"
        wert={String(werte.stillesMikrofonSekunden)}
        optionen={optionen(SEKUNDEN, werte.stillesMikrofonSekunden, "Aus", "Sekunden")}
        onWert={(v) => fenster.aendern({ stillesMikrofonSekunden: Number(v) })}
        hilfe="Für ein stummgeschaltetes Mikrofon, den falschen Eingang oder ein defektes Headset. Greift nur, solange überhaupt noch nichts gesprochen wurde — danach ist Stille eine Pause und kein Defekt. Diese Aufnahme wird verworfen, nicht transkribiert: In ihr steht nichts, wofür sich das Hochladen lohnte."
      />
      <Auswahl
        label="Stoppen nach Stille"
        wert={String(werte.stilleNachSpracheSekunden)}
        optionen={optionen(SEKUNDEN, werte.stilleNachSpracheSekunden, "Aus", "Sekunden")}
        onWert={(v) => fenster.aendern({ stilleNachSpracheSekunden: Number(v) })}
        hilfe="Beendet die Aufnahme, wenn nach dem Gesprochenen längere Zeit nichts mehr kommt — fürs Diktieren ohne die Hände am Gerät. Die Aufnahme wird ganz normal transkribiert. Achtung bei kurzen Werten: Eine Denkpause zählt als Stille."
      />
    </>
  );
}
