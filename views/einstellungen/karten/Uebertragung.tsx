// The card "uebertragung": export and import of the settings, the automatic backups with
// their way back, and what never leaves this computer.

import { useCallback, useEffect, useState } from "preact/hooks";
import { useEinstellungenStore } from "../../shared/einstellungen/einstellungen-context";
import { AUSGESCHLOSSEN, alterText, platzLabel } from "../../shared/einstellungen/uebertragung";
import { sicherungenAuflisten, type Sicherung } from "../../shared/kern/commands";
import { useFenster } from "../kontext";
import { Gruppe, Hilfe, KleinerKnopf } from "../steuerelemente";
import { exportieren, importieren, zurueckholen, type Meldung } from "../uebertragen";

/** A reason's **bold** parts as <strong>. */
function mitFett(text: string) {
  return text.split("**").map((teil, i) => (i % 2 === 1 ? <strong key={i}>{teil}</strong> : teil));
}

export function UebertragungKarte() {
  const { fenster } = useFenster();
  const store = useEinstellungenStore();
  const [meldung, setMeldung] = useState<Meldung | null>(null);
  const [sicherungen, setSicherungen] = useState<Sicherung[]>([]);

  const auflisten = useCallback(async () => {
    try {
      setSicherungen(await sicherungenAuflisten());
    } catch (e) {
      console.error("[UEBERTRAGUNG] Sicherungen nicht lesbar:", e);
    }
  }, []);
  useEffect(() => void auflisten(), [auflisten]);

  // A cancelled dialog or question leaves the last message standing.
  const melden = (m: Meldung | null) => {
    if (m) setMeldung(m);
  };

  async function holen(endung: string) {
    setMeldung(await zurueckholen(endung, fenster, store));
    await auflisten();
  }

  return (
    <>
      <Gruppe titel="Einrichtung übertragen">
        <div class="zeile">
          <KleinerKnopf onClick={async () => melden(await exportieren(store))}>Exportieren</KleinerKnopf>
          <KleinerKnopf onClick={async () => melden(await importieren(fenster, store))}>Importieren</KleinerKnopf>
        </div>
        <p class={["meldungszeile", meldung?.fehler && "meldungszeile--fehler"].filter(Boolean).join(" ")} aria-live="polite">
          {meldung?.text}
        </p>
        <Hilfe>
          Schreibt die eingestellten Werte in eine Datei und liest sie auf einem anderen Rechner wieder ein. Übertragen wird nur,
          was Sie abweichend von den Vorgaben eingestellt haben — sonst fröre die Datei die Vorgaben von heute ein.
        </Hilfe>
      </Gruppe>

      <Gruppe titel="Autosicherung">
        {sicherungen.length === 0 ? (
          <Hilfe>Noch keine Sicherung vorhanden. Die erste entsteht, sobald Sie etwas ändern.</Hilfe>
        ) : (
          <ul class="sicherungen">
            {sicherungen.map((s) => (
              <li key={s.endung}>
                <span>
                  <strong>{platzLabel(s.endung)}</strong> — {alterText(s.alter_s)}
                </span>
                <KleinerKnopf aria-label={`Zurückholen: ${platzLabel(s.endung)}`} onClick={() => holen(s.endung)}>
                  Zurückholen
                </KleinerKnopf>
              </li>
            ))}
          </ul>
        )}
        <Hilfe>
          Vor jeder Änderung legt die App den bisherigen Stand zur Seite — aber nicht bei jeder: Jeder der drei Plätze hat ein eigenes
          Mindestalter (15 Minuten, 1 Tag, 7 Tage). Sonst trügen nach zehn Minuten Herumprobieren alle drei denselben Zustand, und
          die Sicherung wäre in dem Moment leer, in dem man sie braucht.
        </Hilfe>
        <Hilfe>
          Zurückholen sichert zuerst den jetzigen Stand — auch das ist ein Eingriff, und wer sich dabei vergreift, soll nicht
          schlechter dastehen als vorher.
        </Hilfe>
      </Gruppe>

      <Gruppe titel="Was nicht mitgeht">
        <ul class="ausschluesse">
          {AUSGESCHLOSSEN.map((a) => (
            <li key={a.schluessel}>
              <code>{a.schluessel}</code> — {mitFett(a.grund)}
            </li>
          ))}
        </ul>
        <Hilfe>
          Diese Felder werden beim Schreiben ausgelassen und beim Lesen erneut herausgefiltert — eine von Hand bearbeitete Datei kann
          sie also nicht doch einschleusen.
        </Hilfe>
      </Gruppe>
    </>
  );
}
