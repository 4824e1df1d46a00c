// The dictation view: renders the controller's state as three steps and publishes
// its footer. The controller lives exactly as long as this component.

import { useEffect, useRef, useState } from "preact/hooks";
import type { AnsichtProps } from "../aktionsleiste";
import { kuerzelAnzeige } from "../../shared/kuerzel/anzeige";
import { useEinstellungenStore } from "../../shared/einstellungen/einstellungen-context";
import { Textfeld } from "../Textfeld";
import { leisteFuer } from "./leiste";
import { createDiktatSteuerung, type DiktatOptionen, type DiktatStand, type DiktatSteuerung } from "./steuerung";
import { dauerAnzeige, MELDUNG_ZEICHEN, TEXTE } from "./texte";
import "./diktat.css";


const BALKEN = Array.from({ length: 9 }, (_, i) => i);

function Zusammenfassung(props: { titel: string; wert: string; aktion?: { label: string; ausfuehren: () => void } }) {
  const { aktion } = props;
  return (
    <div class="diktat-zusammenfassung">
      <span class="diktat-haken" aria-hidden="true">
        ✓
      </span>
      <span class="diktat-zusammenfassung-titel">{props.titel}</span>
      <span class="diktat-zusammenfassung-wert">{props.wert}</span>
      {aktion && (
        <button type="button" class="diktat-klein" onClick={aktion.ausfuehren}>
          {aktion.label}
        </button>
      )}
    </div>
  );
}

function Schnellaktionen(props: { z: DiktatStand; s: DiktatSteuerung }) {
  const { z, s } = props;
  if (z.schnellaktionen.length === 0) return null;
  const gesperrt = z.transkript === null || z.kiLaeuft;
  return (
    <div class="diktat-aktionen" role="group" aria-label={TEXTE.schnellaktionen}>
      {z.schnellaktionen.map((a) => (
        <button
          key={a.id}
          type="button"
          class="pille"
          disabled={gesperrt || a.ohnePrompt}
          onClick={() => void s.schnellaktion(a)}
        >
          {a.label}
        </button>
      ))}
    </div>
  );
}

function SchrittAufnahme(props: { z: DiktatStand; s: DiktatSteuerung; kuerzel: string }) {
  const { z, s, kuerzel } = props;
  const aufnahme = z.zustand === "recording";
  const hinweis = z.transkribiert
    ? TEXTE.transkribiere(z.fortschritt)
    : aufnahme
      ? z.einstellungen.aufnahmeModus === "halten"
        ? TEXTE.hinweisHalten(kuerzel)
        : TEXTE.hinweisUmschalten(kuerzel)
      : TEXTE.hinweisBereit(kuerzel);
  return (
    <section class="diktat-schritt" data-aufnahme={aufnahme ? "" : undefined}>
      <h2 class="diktat-titel">{aufnahme ? TEXTE.schrittAufnahmeLaeuft : TEXTE.schrittAufnahme}</h2>
      <button
        type="button"
        class="diktat-aufnahme"
        aria-label={aufnahme ? TEXTE.beendenUndEinfuegen : TEXTE.aufnahmeStarten}
        disabled={z.zustand === "requesting" || (z.transkribiert && !aufnahme)}
        onClick={() => s.umschalten()}
      >
        <span class="diktat-zeit">{dauerAnzeige(aufnahme ? z.sekunden : z.letzteDauer)}</span>
        <span class="diktat-welle" aria-hidden="true">
          {BALKEN.map((i) => (
            <span key={i} class="diktat-balken" style={{ animationDelay: `${i * 90}ms` }} />
          ))}
        </span>
      </button>
      <p class="diktat-hinweis">{hinweis}</p>
    </section>
  );
}

export interface DiktatAnsichtProps extends AnsichtProps {
  /** What the controller reaches instead of the window's own (tests). */
  umgebung?: Omit<DiktatOptionen, "store" | "fokussieren">;
}

export function DiktatAnsicht(props: DiktatAnsichtProps) {
  const store = useEinstellungenStore();
  const fokusRef = useRef<HTMLDivElement>(null);
  const [s] = useState(() =>
    createDiktatSteuerung({ ...props.umgebung, store, fokussieren: () => fokusRef.current?.focus() }),
  );
  const [z, setZ] = useState<DiktatStand>(() => s.stand());
  const { setzeLeiste } = props;

  useEffect(() => {
    const ab = s.abonnieren(() => setZ(s.stand()));
    setZ(s.stand());
    // The stop keys work wherever the focus is in this window.
    const taste = (e: KeyboardEvent) => s.taste(e);
    window.addEventListener("keydown", taste);
    return () => {
      window.removeEventListener("keydown", taste);
      ab();
      s.beenden();
      setzeLeiste(null);
    };
  }, [s, setzeLeiste]);

  const kuerzel = kuerzelAnzeige(z.einstellungen.globalShortcut);
  useEffect(() => {
    setzeLeiste(leisteFuer(z, s, kuerzel));
  }, [z, s, kuerzel, setzeLeiste]);

  const mitTranskript = z.transkript !== null && z.zustand !== "recording" && !z.transkribiert;
  const ergebnis = mitTranskript ? z.kiErgebnis : null;
  return (
    <div class="diktat" tabIndex={-1} ref={fokusRef}>
      <ol class="diktat-schritte">
        <li>
          {mitTranskript ? (
            <Zusammenfassung titel={TEXTE.schrittAufnahme} wert={dauerAnzeige(z.letzteDauer)} />
          ) : (
            <SchrittAufnahme z={z} s={s} kuerzel={kuerzel} />
          )}
        </li>
        {mitTranskript && (
          <li>
            {ergebnis ? (
              <Zusammenfassung
                titel={TEXTE.transkriptBeschriftung}
                wert={TEXTE.zeichen(z.transkript!.trim().length)}
                aktion={{ label: TEXTE.ansehen, ausfuehren: () => s.kiErgebnisVerwerfen(true) }}
              />
            ) : (
              <section class="diktat-schritt">
                <h2 class="diktat-titel">{TEXTE.schrittErgebnis}</h2>
                <Textfeld
                  wert={z.transkript!}
                  mindestZeilen={3}
                  beschriftung={TEXTE.transkriptBeschriftung}
                  aendern={(t) => s.transkriptAendern(t)}
                />
                <Schnellaktionen z={z} s={s} />
                {z.kiLaeuft && <p class="diktat-hinweis">{TEXTE.kiLaeuft}</p>}
                {z.kiFehler && (
                  <p class="diktat-fehler" role="alert">
                    {z.kiFehler}
                  </p>
                )}
              </section>
            )}
          </li>
        )}
        {ergebnis && (
          <li>
            <Zusammenfassung
              titel={TEXTE.schrittAktion}
              wert={ergebnis.titel}
              aktion={{ label: TEXTE.aendern, ausfuehren: () => s.kiErgebnisVerwerfen(false) }}
            />
            <section class="diktat-schritt">
              <h2 class="diktat-titel">{TEXTE.schrittErgebnis}</h2>
              <Textfeld
                wert={ergebnis.text}
                mindestZeilen={4}
                beschriftung={TEXTE.kiErgebnisBeschriftung}
                aendern={(t) => s.kiErgebnisAendern(t)}
              />
            </section>
          </li>
        )}
      </ol>
      {z.meldung && (
        <p class={`diktat-meldung diktat-meldung-${z.meldung.art}`} role="status" key={z.meldung.nr}>
          <span class="diktat-meldung-zeichen">{MELDUNG_ZEICHEN[z.meldung.art]}</span>
          {z.meldung.text}
        </p>
      )}
    </div>
  );
}
