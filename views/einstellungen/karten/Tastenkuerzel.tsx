// The card "tastenkuerzel": how the main shortcut acts, and one capture field per shortcut,
// each warning when it collides with another of its kind or the core could not register it.

import { useId } from "preact/hooks";
import { KuerzelFeld } from "../../shared/kuerzel/KuerzelFeld";
import type { ErfassungsModus } from "../../shared/kuerzel/erfassung";
import { FENSTERTASTEN, GLOBALE_KUERZEL, KUERZEL_TITEL, kuerzelWarnung, type KuerzelFeldName } from "../../shared/kuerzel/konflikte";
import { useFenster } from "../kontext";
import { Auswahl, Gruppe, Hilfe, Warnung } from "../steuerelemente";

const ABGELEHNT =
  "⚠️ Diese Kombination ließ sich nicht registrieren — sie ist vermutlich vom System oder einer anderen Anwendung belegt. " +
  "Dieses Kürzel ist derzeit nicht aktiv; die übrigen funktionieren.";

export function TastenkuerzelKarte() {
  const { fenster, werte } = useFenster();
  const halten = werte.aufnahmeModus === "halten";
  return (
    <>
      <Auswahl
        label="Wie die Taste wirkt"
        wert={werte.aufnahmeModus}
        optionen={[
          { wert: "umschalten", text: "Umschalten — drücken startet, noch einmal drücken beendet" },
          { wert: "halten", text: "Halten — aufnehmen, solange die Taste unten ist" },
        ]}
        onWert={(v) => void fenster.aendern({ aufnahmeModus: v === "halten" ? "halten" : "umschalten" })}
        hilfe={[
          "Gilt für „Aufnahme starten/stoppen (Global)“. Halten ist für kurze Einwürfe — man kann nicht vergessen, wieder " +
            "auszuschalten, und ein Mikrofon, das unbemerkt offen bleibt, ist der Zustand, den diese App gerade nicht haben " +
            "soll. Umschalten ist für lange Diktate, weil die Hand frei bleibt.",
          halten &&
            "Ein kurzes Antippen unter 0,3 Sekunden beendet die Aufnahme nicht — sie läuft weiter, bis Sie erneut drücken. " +
              "Sonst bekämen Sie eine Aufnahme von wenigen Hundertstelsekunden, und das Gesagte wäre weg.",
        ]}
      />
      {halten && !werte.dictationMode && (
        <Warnung>
          ⚠️ Ohne Diktiermodus nimmt die Taste nicht im Hintergrund auf, sondern holt nur das Fenster nach vorn — Halten
          wirkt dann nicht.
        </Warnung>
      )}
      {FENSTERTASTEN.map((feld) => (
        <Kuerzel feld={feld} modus="taste" key={feld} />
      ))}
      {GLOBALE_KUERZEL.map((feld) => (
        <Kuerzel feld={feld} modus="kombination" key={feld} />
      ))}
      <Hilfe>
        💡 Ins Feld klicken und die gewünschte Tastenkombination drücken. Die beiden ersten gelten nur im Fenster, die
        übrigen systemweit — sie können sich deshalb nicht gegenseitig in die Quere kommen.
      </Hilfe>
    </>
  );
}

function Kuerzel({ feld, modus }: { feld: KuerzelFeldName; modus: ErfassungsModus }) {
  const { fenster, werte, stand } = useFenster();
  const id = useId();
  const warnung = kuerzelWarnung(feld, werte, stand.abgelehnt);
  return (
    <Gruppe titel={KUERZEL_TITEL[feld]} fuer={id}>
      <KuerzelFeld
        id={id}
        modus={modus}
        wert={werte[feld]}
        onWert={(wert) => void fenster.aendern({ [feld]: wert })}
        fehler={
          warnung &&
          (warnung.art === "konflikt" ? (
            warnung.text
          ) : (
            <>
              {ABGELEHNT}
              <br />
              {warnung.ablehnung.grund}
            </>
          ))
        }
      />
    </Gruppe>
  );
}
