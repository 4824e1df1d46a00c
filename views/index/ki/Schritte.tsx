// The pieces the AI views lay their three steps out with: an open step, the summary row a
// finished step collapses to, chips, the editable answer and the error line.

import type { ComponentChildren } from "preact";
import { Icon } from "../../shared/ui/icons";
import { Textfeld } from "../Textfeld";
import { TEXTE } from "./texte";
import "./ki.css";

export function Schritt(props: { titel: string; children: ComponentChildren }) {
  return (
    <section class="ki-schritt" aria-label={props.titel}>
      <h2 class="ki-titel">{props.titel}</h2>
      {props.children}
    </section>
  );
}

interface ZusammenfassungProps {
  titel: string;
  wert: string;
  aktion: string;
  ausfuehren: () => void;
}

/** A finished step: check mark, title, value and one small action to open it again. */
export function Zusammenfassung(props: ZusammenfassungProps) {
  return (
    <div class="ki-zusammenfassung" role="group" aria-label={props.titel}>
      <Icon name="haken" class="ki-haken" />
      <span class="ki-zusammenfassung-titel">{props.titel}</span>
      <span class="ki-zusammenfassung-wert">{props.wert}</span>
      <button type="button" class="ki-klein" onClick={() => props.ausfuehren()}>
        {props.aktion}
      </button>
    </div>
  );
}

/** One row of chips; `titel` is shown above it, `label` names it for screen readers. */
export function Chips(props: {
  label: string;
  titel?: string;
  chips: ReadonlyArray<{ label: string; gewaehlt: boolean; waehlen: () => void }>;
}) {
  return (
    <div class="ki-ebene" role="group" aria-label={props.label}>
      {props.titel && <span class="ki-ebene-label">{props.titel}</span>}
      <div class="ki-chips">
        {props.chips.map((c) => (
          <button key={c.label} type="button" class="pille ki-chip" aria-pressed={c.gewaehlt} onClick={c.waehlen}>
            {c.label}
          </button>
        ))}
      </div>
    </div>
  );
}

interface BeantwortetProps {
  titel: string;
  wert: string;
  aendern: () => void;
  antwort: string;
  antwortAendern: (t: string) => void;
}

/** Steps 2 and 3 once answered: what was asked, as a summary row, and the editable answer. */
function Beantwortet(props: BeantwortetProps) {
  return (
    <>
      <Zusammenfassung titel={props.titel} wert={props.wert} aktion={TEXTE.aendern} ausfuehren={props.aendern} />
      <Schritt titel={TEXTE.schrittErgebnis}>
        <Textfeld wert={props.antwort} mindestZeilen={4} beschriftung={TEXTE.ergebnisBeschriftung} aendern={props.antwortAendern} />
      </Schritt>
    </>
  );
}

function Fehlerzeile(props: { text: string | null }) {
  if (props.text === null) return null;
  return (
    <p class="statuszeile statuszeile--fehler" role="alert">
      <Icon name="warnung" />
      {props.text}
    </p>
  );
}

/**
 * The three steps of an AI view: step 1 open, or its summary row and then step 2 open, or
 * step 2's summary row and the answer; the error line below them.
 */
export function KiSchritte(props: {
  /** The open step 1; null once it is done. */
  schritt1: ComponentChildren | null;
  zusammenfassung1: ZusammenfassungProps;
  schritt2: ComponentChildren;
  /** Set once an answer exists. */
  beantwortet: BeantwortetProps | null;
  fehler: string | null;
}) {
  return (
    <div class="ki">
      {props.schritt1 ?? (
        <>
          <Zusammenfassung {...props.zusammenfassung1} />
          {props.beantwortet ? <Beantwortet {...props.beantwortet} /> : props.schritt2}
        </>
      )}
      <Fehlerzeile text={props.fehler} />
    </div>
  );
}
