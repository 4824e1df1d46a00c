// The pieces the AI views lay their three steps out with: an open step, the summary row a
// finished step collapses to, chips, the editable answer and the error line.

import type { ComponentChildren } from "preact";
import { Icon } from "../../shared/icons";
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

/** A finished step: check mark, title, value and one small action to open it again. */
export function Zusammenfassung(props: { titel: string; wert: string; aktion: string; ausfuehren: () => void }) {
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

export function Ergebnis(props: { antwort: string; aendern: (t: string) => void }) {
  return (
    <Schritt titel={TEXTE.schrittErgebnis}>
      <Textfeld wert={props.antwort} mindestZeilen={4} beschriftung={TEXTE.ergebnisBeschriftung} aendern={props.aendern} />
    </Schritt>
  );
}

export function Fehlerzeile(props: { text: string | null }) {
  if (props.text === null) return null;
  return (
    <p class="statuszeile statuszeile--fehler" role="alert">
      <Icon name="warnung" />
      {props.text}
    </p>
  );
}
