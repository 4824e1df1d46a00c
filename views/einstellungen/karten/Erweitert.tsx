// The card "erweitert": the log folder for diagnosis, and the two resets.

import { useState } from "preact/hooks";
import { useEinstellungenStore } from "../../shared/einstellungen/einstellungen-context";
import { werksresetSchluss, werksresetZeilen } from "../../shared/einstellungen/uebertragung";
import { openLogDir, type WerksresetErgebnis } from "../../shared/kern/commands";
import { useFenster } from "../kontext";
import { Gruppe, Hilfe, KleinerKnopf } from "../steuerelemente";
import { standardwerteSetzen, werksresetAusfuehren, werksresetGewollt } from "../uebertragen";

export function ErweitertKarte() {
  const { fenster } = useFenster();
  const store = useEinstellungenStore();
  const [laeuft, setLaeuft] = useState(false);
  const [ergebnis, setErgebnis] = useState<WerksresetErgebnis | null>(null);

  async function werksreset() {
    if (laeuft || !werksresetGewollt()) return;
    setLaeuft(true);
    setErgebnis(null);
    try {
      await werksresetAusfuehren(fenster, store, setErgebnis);
    } finally {
      setLaeuft(false);
    }
  }

  return (
    <>
      <Gruppe titel="Diagnose">
        <div class="zeile">
          <KleinerKnopf onClick={() => openLogDir().catch((e: unknown) => console.error("[SETTINGS] open_log_dir failed:", e))}>
            Logs öffnen
          </KleinerKnopf>
        </div>
        <Hilfe>Öffnet den Ordner mit der zentralen Log-Datei (für die Fehlerdiagnose).</Hilfe>
      </Gruppe>

      <Gruppe titel="Zurücksetzen">
        <div class="zeile">
          <KleinerKnopf onClick={() => standardwerteSetzen(fenster, store)}>Auf Standardwerte zurücksetzen</KleinerKnopf>
          <KleinerKnopf destruktiv disabled={laeuft} onClick={werksreset}>
            {laeuft ? "Läuft…" : "Werksreset"}
          </KleinerKnopf>
        </div>
        <Hilfe>
          Standardwerte setzt nur die Einstellungen zurück — Verlauf und Aufnahmen bleiben. Werksreset löscht zusätzlich Verlauf und
          Aufnahmen. Die Sprachmodelle bleiben in beiden Fällen; sie liegen im Installationspaket, und ohne sie wäre die App bis zur
          Neuinstallation unbrauchbar. Eine <code>richtlinie.json</code> Ihrer IT bleibt ebenfalls.
        </Hilfe>
        <div class="werksreset-ergebnis" aria-live="polite">
          {ergebnis && (
            <>
              <ul>
                {werksresetZeilen(ergebnis).map((zeile, i) => (
                  <li key={i}>{zeile}</li>
                ))}
              </ul>
              <p>{werksresetSchluss(ergebnis)}</p>
            </>
          )}
        </div>
      </Gruppe>
    </>
  );
}
