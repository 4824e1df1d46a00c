// The card "audio": which microphone records, and how much its signal is raised.

import { useFenster } from "../kontext";
import { Auswahl, mitGespeichertem, type Option } from "../steuerelemente";

const VERSTAERKUNGEN: readonly Option[] = [50, 75, 100, 125, 150, 200, 300].map((n) => ({
  wert: String(n),
  text: n === 100 ? "100 % — unverändert" : `${n} %`,
}));

export function AudioKarte() {
  const { fenster, werte, stand } = useFenster();
  const geraete: Option[] = [
    { wert: "", text: "Standard-Mikrofon" },
    ...stand.geraete.map((g) => ({ wert: g.name, text: g.is_default ? `${g.name} (Standard)` : g.name })),
  ];
  const verstaerkung = String(werte.mikrofonVerstaerkung);
  return (
    <>
      <Auswahl
        label="Mikrofon"
        wert={werte.selectedDeviceName}
        // An unplugged device is still the one the recording asks for: shown, not replaced by another.
        optionen={mitGespeichertem(geraete, werte.selectedDeviceName)}
        onWert={(selectedDeviceName) => void fenster.aendernGemeldet({ selectedDeviceName }, "selected_device")}
      />
      <Auswahl
        label="Eingangsverstärkung"
        wert={verstaerkung}
        optionen={mitGespeichertem(VERSTAERKUNGEN, verstaerkung, `${verstaerkung} %`)}
        onWert={(v) => void fenster.aendern({ mikrofonVerstaerkung: Number(v) })}
        hilfe={
          "Für ein Mikrofon, das zu leise aufnimmt. Digital verstärkt fügt nichts hinzu, was nicht aufgenommen wurde — es " +
          "hilft, wenn das Signal leise, aber sauber ist, und verstärkt das Rauschen mit. Übersteuerte Spitzen werden " +
          "begrenzt statt zu kippen; wer Knacken hört, geht zurück auf 100 %." +
          (werte.mikrofonVerstaerkung !== 100 ? " Wirkt ab der nächsten Aufnahme." : "")
        }
      />
    </>
  );
}
