// The card "Aufnahmeanzeige": where the red pill shows while recording, and how.

import type { Einstellungen } from "../../shared/einstellungen/einstellungen";
import { Auswahl, Hilfe } from "../steuerelemente";
import { useFenster } from "../kontext";

export function AufnahmeanzeigeKarte() {
  const { fenster, werte } = useFenster();
  const aus = werte.overlayPosition === "aus";
  return (
    <>
      <Auswahl
        label="Position"
        wert={werte.overlayPosition}
        optionen={[
          { wert: "aus", text: "Aus — keine Anzeige" },
          { wert: "oben", text: "Oben mittig" },
          { wert: "unten", text: "Unten mittig" },
        ]}
        onWert={(v) => fenster.aendern({ overlayPosition: v as Einstellungen["overlayPosition"] })}
        hilfe={[
          'Die Anzeige ist der sichtbare Beleg dafür, dass gerade aufgenommen wird — im Diktiermodus ist das Hauptfenster versteckt, und ein Tray-Symbol beantwortet die Frage „hört das Ding immer mit?" nicht.' +
            (aus
              ? " Ausgeschaltet bleibt nur das Tray-Symbol. Wer im Diktiermodus arbeitet, sieht dann nicht mehr, ob das Mikrofon offen ist."
              : ""),
          "⚠️ Eine frei verschiebbare Position gibt es nicht: Das Fenster lässt Klicks hindurch, damit es nichts blockiert — und deshalb lässt es sich auch nicht anfassen.",
        ]}
      />
      {!aus && (
        <>
          <Auswahl
            label="Größe"
            wert={werte.overlayGroesse}
            optionen={[
              { wert: "normal", text: "Normal" },
              { wert: "kompakt", text: "Kompakt" },
              { wert: "mini", text: "Mini — nur Punkt und Zeit" },
            ]}
            onWert={(v) => fenster.aendern({ overlayGroesse: v as Einstellungen["overlayGroesse"] })}
            hilfe='Bei Mini fällt das Wort „Aufnahme" weg — ein abgeschnittenes „Aufnah…" wäre schlechter als gar keins. Punkt und Zeit tragen die Aussage allein.'
          />
          <Auswahl
            label="Stil"
            wert={werte.overlayStil}
            optionen={[
              { wert: "voll", text: "Volldeckend" },
              { wert: "glas", text: "Glas — durchscheinend" },
            ]}
            onWert={(v) => fenster.aendern({ overlayStil: v as Einstellungen["overlayStil"] })}
            hilfe="Glas lässt den Hintergrund durchscheinen und stört weniger. Volldeckend ist unübersehbarer — bei einer Anzeige, die eine Zusage macht, ist das kein Nachteil."
          />
        </>
      )}
      <Hilfe>Änderungen wirken ab der nächsten Aufnahme.</Hilfe>
    </>
  );
}
