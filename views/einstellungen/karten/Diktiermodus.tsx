// The card "Diktiermodus": recording in the background, and how loud its tones are.

import { setDictationMode } from "../../shared/kern/commands";
import { protokolliert } from "../../shared/kern/logger";
import { Kontrollkaestchen, Schieberegler } from "../steuerelemente";
import { useFenster } from "../kontext";

export function DiktiermodusKarte() {
  const { fenster, werte } = useFenster();
  const lautstaerke = werte.signaltonLautstaerke;
  return (
    <>
      <Kontrollkaestchen
        label="Diktiermodus (Hintergrund-Aufnahme)"
        wert={werte.dictationMode}
        onWert={(enabled) => {
          // The shortcut must act in the new mode at once, not only after the window's sync.
          void setDictationMode({ enabled }).catch(protokolliert("[SETTINGS] Failed to set dictation mode:"));
          void fenster.aendern({ dictationMode: enabled });
        }}
        hilfe="Das Kürzel startet die Aufnahme im Hintergrund, ohne das aktive Fenster zu verlassen. Der Text wird nach der Transkription automatisch eingefügt."
      />
      <Schieberegler
        label="Lautstärke der Signaltöne"
        min={0}
        max={100}
        schritt={10}
        wert={lautstaerke}
        wertText={lautstaerke === 0 ? "Aus" : `${lautstaerke} %`}
        onWert={(v) => fenster.aendern({ signaltonLautstaerke: v })}
        hilfe={
          lautstaerke === 0
            ? "Aus — es kommt kein Ton, auch nicht beim Abbrechen."
            : `${lautstaerke} % — kurzer Ton beim Starten, Stoppen und Abbrechen der Aufnahme im Diktiermodus.`
        }
      />
    </>
  );
}
