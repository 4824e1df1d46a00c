// The statistics of a period (today, the last seven or thirty days) and the chart of the
// last 30 days below them.

import { useEffect, useId, useState } from "preact/hooks";
import { statistik } from "../../shared/daten/verlauf";
import type { VerlaufStatistik } from "../../shared/kern/commands";
import { useFenster } from "../kontext";
import { Umschalter } from "../steuerelemente";
import { STATISTIK_HINWEIS, ZEITRAEUME, seitFuer, statistikAnsicht, zeitraumTitel } from "./statistik";
import { Tagesdiagramm } from "./Tagesdiagramm";

/** `stand` changes when the history did (a deletion): the figures are read again. */
export function Statistik(props: { stand: number }) {
  const { stand, fenster } = useFenster();
  const zeitraum = stand.statistikZeitraum;
  const basis = useId();
  const [werte, setWerte] = useState<VerlaufStatistik | null>(null);

  useEffect(() => {
    let gilt = true;
    setWerte(null);
    void statistik(seitFuer(zeitraum)).then((s) => {
      if (gilt) setWerte(s);
    });
    return () => {
      gilt = false;
    };
  }, [zeitraum, props.stand]);

  const ansicht = werte && statistikAnsicht(werte);
  return (
    <section class="statistik" aria-labelledby={`${basis}-titel`}>
      <div class="statistik-kopf">
        <h2 id={`${basis}-titel`}>Statistik</h2>
        <Umschalter
          label="Zeitraum"
          wert={zeitraum}
          optionen={ZEITRAEUME.map((r) => ({ wert: r.zeitraum, text: r.titel }))}
          onWert={(z) => fenster.statistikZeitraumWaehlen(z)}
        />
      </div>

      <div class="karte statistik-karte" aria-labelledby={`${basis}-karte`} role="region">
        <h3 id={`${basis}-karte`}>📊 Statistiken</h3>
        {!ansicht ? (
          <p class="gedaempft">Lade Statistiken...</p>
        ) : (
          <>
            <h4>{zeitraumTitel(zeitraum)}</h4>
            <ul class="kennzahlen">
              {ansicht.kennzahlen.map((k) => (
                <li key={k.text} class="kennzahl">
                  <span class="kennzahl-icon" aria-hidden="true">
                    {k.icon}
                  </span>
                  <span class="kennzahl-wert">{k.wert}</span> <span class="kennzahl-text">{k.text}</span>
                </li>
              ))}
            </ul>
            {ansicht.durchschnitt && (
              <>
                <h4>Durchschnitt</h4>
                <ul class="kennzahlen">
                  {ansicht.durchschnitt.map((d) => (
                    <li key={d.text} class="kennzahl">
                      <span class="kennzahl-wert">{d.wert}</span> <span class="kennzahl-text">{d.text}</span>
                    </li>
                  ))}
                </ul>
              </>
            )}
            <p class="hilfe">{STATISTIK_HINWEIS}</p>
          </>
        )}
      </div>

      <Tagesdiagramm stand={props.stand} />
    </section>
  );
}
