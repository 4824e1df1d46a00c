// Bars of the last 30 days, in minutes dictated or characters transcribed. Each bar names its
// day and value as tooltip; a screen reader gets the total in one line and every day in a table.

import { useEffect, useId, useState } from "preact/hooks";
import { tageLesen } from "../../shared/daten/verlauf";
import {
  MESSGROESSEN,
  diagrammZeitraum,
  minutenText,
  skalaOben,
  tageswerte,
  wert,
  wertText,
  zahlText,
  zusammenfassung,
  type Messgroesse,
  type Tageswert,
} from "./diagramm";
import { Umschalter } from "../steuerelemente";
import { tausender } from "./statistik";

// The drawing's own units; the SVG scales to the card's width.
const BREITE = 720;
const HOEHE = 200;
const LINKS = 48;
const RECHTS = 8;
const OBEN = 12;
const UNTEN = 28;

type Laden = { art: "laedt" } | { art: "fehler" } | { art: "da"; werte: Tageswert[] };

export function Tagesdiagramm(props: { stand: number }) {
  const basis = useId();
  const [laden, setLaden] = useState<Laden>({ art: "laedt" });
  const [groesse, setGroesse] = useState<Messgroesse>("minuten");

  useEffect(() => {
    let gilt = true;
    const zeitraum = diagrammZeitraum();
    void tageLesen(zeitraum.seit, zeitraum.bis).then((antwort) => {
      if (gilt) setLaden(antwort ? { art: "da", werte: tageswerte(zeitraum.tage, antwort) } : { art: "fehler" });
    });
    return () => {
      gilt = false;
    };
  }, [props.stand]);

  const titel = MESSGROESSEN.find((m) => m.groesse === groesse)!.titel;
  return (
    <div class="karte diagramm-karte" role="region" aria-labelledby={`${basis}-titel`}>
      <div class="karte-kopf">
        <h3 id={`${basis}-titel`}>Letzte 30 Tage</h3>
        <Umschalter
          label="Werte im Diagramm"
          wert={groesse}
          optionen={MESSGROESSEN.map((m) => ({ wert: m.groesse, text: m.titel }))}
          onWert={setGroesse}
        />
      </div>
      {laden.art === "laedt" && <p class="gedaempft">Lade Tageswerte...</p>}
      {laden.art === "fehler" && <p class="gedaempft">Die Tageswerte sind gerade nicht lesbar.</p>}
      {laden.art === "da" && (
        <>
          <p class="diagramm-summe" id={`${basis}-summe`}>
            {zusammenfassung(laden.werte, groesse)}
          </p>
          <Balken werte={laden.werte} groesse={groesse} titel={titel} beschreibung={`${basis}-summe`} />
          <details class="diagramm-tabelle">
            <summary id={`${basis}-tabelle`}>Werte je Tag als Tabelle</summary>
            <table aria-labelledby={`${basis}-tabelle`}>
              <thead>
                <tr>
                  <th scope="col">Tag</th>
                  <th scope="col">Aufnahmen</th>
                  <th scope="col">Minuten</th>
                  <th scope="col">Zeichen</th>
                </tr>
              </thead>
              <tbody>
                {laden.werte.map((t) => (
                  <tr key={t.tag}>
                    <th scope="row">{t.label}</th>
                    <td>{t.aufnahmen}</td>
                    <td>{minutenText(t.minuten)}</td>
                    <td>{tausender(t.zeichen)}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          </details>
        </>
      )}
    </div>
  );
}

function Balken(p: { werte: Tageswert[]; groesse: Messgroesse; titel: string; beschreibung: string }) {
  const flaecheB = BREITE - LINKS - RECHTS;
  const flaecheH = HOEHE - OBEN - UNTEN;
  const spalte = flaecheB / p.werte.length;
  const balkenB = Math.max(2, spalte * 0.64);
  const oben = skalaOben(Math.max(0, ...p.werte.map((t) => wert(t, p.groesse))), p.groesse);
  const y = (v: number) => OBEN + flaecheH - (v / oben) * flaecheH;
  return (
    <svg
      class="diagramm"
      viewBox={`0 0 ${BREITE} ${HOEHE}`}
      role="img"
      aria-label={`Balkendiagramm: ${p.titel} je Tag`}
      aria-describedby={p.beschreibung}
    >
      {[0, oben / 2, oben].map((v) => (
        <g key={v}>
          <line class="diagramm-linie" x1={LINKS} x2={BREITE - RECHTS} y1={y(v)} y2={y(v)} />
          <text class="diagramm-achse" x={LINKS - 6} y={y(v)} text-anchor="end" dominant-baseline="middle">
            {zahlText(v, p.groesse)}
          </text>
        </g>
      ))}
      {p.werte.map((t, i) => {
        const v = wert(t, p.groesse);
        const x = LINKS + i * spalte;
        // A day with a little still shows a sliver.
        const h = v > 0 ? Math.max(1.5, (v / oben) * flaecheH) : 0;
        return (
          <g key={t.tag} class="diagramm-tag">
            <title>{`${t.label}: ${wertText(v, p.groesse)}`}</title>
            <rect class="diagramm-flaeche" x={x} y={OBEN} width={spalte} height={flaecheH} />
            {h > 0 && (
              <rect class="diagramm-balken" x={x + (spalte - balkenB) / 2} y={OBEN + flaecheH - h} width={balkenB} height={h} rx={2} />
            )}
            {t.beschriftet &&
              (i === p.werte.length - 1 ? (
                // Today's label ends at the right edge instead of running over it.
                <text class="diagramm-achse" x={x + spalte} y={HOEHE - 8} text-anchor="end">
                  {t.label}
                </text>
              ) : (
                <text class="diagramm-achse" x={x + spalte / 2} y={HOEHE - 8} text-anchor="middle">
                  {t.label}
                </text>
              ))}
          </g>
        );
      })}
    </svg>
  );
}
