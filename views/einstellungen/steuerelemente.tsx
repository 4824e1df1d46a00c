// The controls every card is built from. Each one carries its accessible name (a label or
// aria-label) and works by keyboard alone; help texts hang under the control and are read
// with it through aria-describedby.
//
//   <Kontrollkaestchen label="Minimiert starten" wert={w.startMinimized}
//                      onWert={(v) => aendern({ startMinimized: v })} hilfe="Startet die App …" />

import type { ComponentChildren, JSX, Ref } from "preact";
import { useId } from "preact/hooks";

export const SPERRHINWEIS = "🔒 Von Ihrer IT-Abteilung festgelegt und hier nicht änderbar.";
/** Shown where text and screenshot would leave the device, when the policy sets the OpenAI key. */
export const SCHLUESSELHINWEIS =
  "🔒 Eigener OpenAI-Zugang, von Ihrer IT-Abteilung festgelegt. Text und Screenshot gehen damit direkt an OpenAI und nicht über Norvano.";

/** A help text under a control; several are one paragraph each. */
export function Hilfe(props: { children: ComponentChildren; id?: string }) {
  return (
    <p class="hilfe" id={props.id}>
      {props.children}
    </p>
  );
}

/** A warning under a control (its text brings its own ⚠️); `fehler` marks a failure, announced as it appears. */
export function Warnung(props: { children: ComponentChildren; id?: string; fehler?: boolean }) {
  return (
    <p
      class={`statuszeile statuszeile--${props.fehler ? "fehler" : "warnung"} warnung-zeile`}
      id={props.id}
      role={props.fehler ? "alert" : undefined}
    >
      {props.children}
    </p>
  );
}

/** The policy's lock note, shown under a control the administrator fixed. */
export function Sperrhinweis(props: { id?: string }) {
  return (
    <p class="hilfe sperrhinweis" id={props.id}>
      {SPERRHINWEIS}
    </p>
  );
}

/** The note that the administrator set the user's own OpenAI key; show it only while `openaiApiKey` is locked. */
export function Schluesselhinweis() {
  return <p class="hilfe sperrhinweis">{SCHLUESSELHINWEIS}</p>;
}

/** A group of a card: a label above the control (none when the control labels itself) and its help texts. */
export function Gruppe(props: { titel?: ComponentChildren; fuer?: string; children: ComponentChildren; class?: string }) {
  return (
    <div class={["gruppe", props.class].filter(Boolean).join(" ")}>
      {props.titel !== undefined &&
        (props.fuer ? (
          <label class="gruppe-titel" for={props.fuer}>
            {props.titel}
          </label>
        ) : (
          <div class="gruppe-titel">{props.titel}</div>
        ))}
      {props.children}
    </div>
  );
}

interface MitHilfe {
  /** Help texts under the control, one paragraph each. */
  hilfe?: ComponentChildren | ComponentChildren[];
  /** Locked by the policy: disabled, with the lock note. */
  gesperrt?: boolean;
  disabled?: boolean;
}

function hilfeListe(hilfe: MitHilfe["hilfe"]): ComponentChildren[] {
  if (hilfe === undefined || hilfe === null || hilfe === false) return [];
  return Array.isArray(hilfe) ? hilfe.filter((h) => h !== undefined && h !== null && h !== false) : [hilfe];
}

/** Help texts and lock note with their ids, for aria-describedby. */
function useHilfen(p: MitHilfe): { ids: string | undefined; knoten: ComponentChildren } {
  const basis = useId();
  const hilfen = hilfeListe(p.hilfe);
  const ids = hilfen.map((_, i) => `${basis}-h${i}`);
  if (p.gesperrt) ids.push(`${basis}-sperre`);
  return {
    ids: ids.length ? ids.join(" ") : undefined,
    knoten: (
      <>
        {hilfen.map((h, i) => (
          <Hilfe id={`${basis}-h${i}`} key={i}>
            {h}
          </Hilfe>
        ))}
        {p.gesperrt && <Sperrhinweis id={`${basis}-sperre`} />}
      </>
    ),
  };
}

export function Kontrollkaestchen(
  p: MitHilfe & { label: ComponentChildren; wert: boolean; onWert: (wert: boolean) => void },
) {
  const id = useId();
  const { ids, knoten } = useHilfen(p);
  return (
    <div class="gruppe">
      <div class="kaestchen">
        <input
          id={id}
          type="checkbox"
          checked={p.wert}
          disabled={p.disabled || p.gesperrt}
          aria-describedby={ids}
          onChange={(e) => p.onWert(e.currentTarget.checked)}
        />
        <label for={id}>{p.label}</label>
      </div>
      {knoten}
    </div>
  );
}

export interface Option {
  wert: string;
  text: string;
}

export interface Optionsgruppe {
  gruppe: string;
  optionen: readonly Option[];
}

/**
 * The options (or option groups), and the stored value as one more when it is none of them: a
 * value from an imported or hand-edited file stays selected instead of the select showing another.
 */
export function mitGespeichertem<T extends Option | Optionsgruppe>(
  optionen: readonly T[],
  wert: string,
  text: string = wert,
): (T | Option)[] {
  const bekannt = optionen.some((o) => ("gruppe" in o ? o.optionen.some((g) => g.wert === wert) : o.wert === wert));
  return bekannt ? [...optionen] : [...optionen, { wert, text }];
}

export function Auswahl(
  p: MitHilfe & {
    label: ComponentChildren;
    wert: string;
    optionen: readonly (Option | Optionsgruppe)[];
    onWert: (wert: string) => void;
  },
) {
  const id = useId();
  const { ids, knoten } = useHilfen(p);
  const option = (o: Option) => (
    <option value={o.wert} key={o.wert}>
      {o.text}
    </option>
  );
  return (
    <Gruppe titel={p.label} fuer={id}>
      <select
        id={id}
        class="feld auswahl"
        value={p.wert}
        disabled={p.disabled || p.gesperrt}
        aria-describedby={ids}
        onChange={(e) => p.onWert(e.currentTarget.value)}
      >
        {p.optionen.map((o) =>
          "gruppe" in o ? (
            <optgroup label={o.gruppe} key={o.gruppe}>
              {o.optionen.map(option)}
            </optgroup>
          ) : (
            option(o)
          ),
        )}
      </select>
      {knoten}
    </Gruppe>
  );
}

export function Radiogruppe(
  p: MitHilfe & {
    label: ComponentChildren;
    wert: string;
    optionen: readonly Option[];
    onWert: (wert: string) => void;
  },
) {
  const name = useId();
  const { ids, knoten } = useHilfen(p);
  return (
    <fieldset class="gruppe radiogruppe" aria-describedby={ids}>
      <legend class="gruppe-titel">{p.label}</legend>
      {p.optionen.map((o) => (
        <label class="radio" key={o.wert}>
          <input
            type="radio"
            name={name}
            value={o.wert}
            checked={p.wert === o.wert}
            disabled={p.disabled || p.gesperrt}
            onChange={() => p.onWert(o.wert)}
          />
          <span>{o.text}</span>
        </label>
      ))}
      {knoten}
    </fieldset>
  );
}

type FeldProps = MitHilfe & {
  label: ComponentChildren;
  wert: string;
  onWert?: (wert: string) => void;
  platzhalter?: string;
  /** A control beside the field, on the same line (a small button). */
  daneben?: ComponentChildren;
};

export function Textfeld(p: FeldProps & { nurLesen?: boolean }) {
  const id = useId();
  const { ids, knoten } = useHilfen(p);
  const feld = (
    <input
      id={id}
      type="text"
      class="feld"
      value={p.wert}
      placeholder={p.platzhalter}
      readOnly={p.nurLesen}
      disabled={p.disabled || p.gesperrt}
      aria-describedby={ids}
      onInput={(e) => p.onWert?.(e.currentTarget.value)}
    />
  );
  return (
    <Gruppe titel={p.label} fuer={id}>
      {p.daneben ? (
        <div class="zeile">
          {feld}
          {p.daneben}
        </div>
      ) : (
        feld
      )}
      {knoten}
    </Gruppe>
  );
}

export function Textbereich(p: FeldProps & { zeilen: number }) {
  const id = useId();
  const { ids, knoten } = useHilfen(p);
  return (
    <Gruppe titel={p.label} fuer={id}>
      <textarea
        id={id}
        class="feld"
        rows={p.zeilen}
        value={p.wert}
        placeholder={p.platzhalter}
        disabled={p.disabled || p.gesperrt}
        aria-describedby={ids}
        onInput={(e) => p.onWert?.(e.currentTarget.value)}
      />
      {knoten}
    </Gruppe>
  );
}

export function Schieberegler(
  p: MitHilfe & {
    label: ComponentChildren;
    wert: number;
    min: number;
    max: number;
    schritt: number;
    /** What a screen reader says for the value ("50 %"). */
    wertText: string;
    onWert: (wert: number) => void;
  },
) {
  const id = useId();
  const { ids, knoten } = useHilfen(p);
  return (
    <Gruppe titel={p.label} fuer={id}>
      <div class="zeile">
        <input
          id={id}
          type="range"
          class="regler"
          min={p.min}
          max={p.max}
          step={p.schritt}
          value={p.wert}
          aria-valuetext={p.wertText}
          disabled={p.disabled || p.gesperrt}
          aria-describedby={ids}
          onInput={(e) => p.onWert(Number(e.currentTarget.value))}
        />
        <span class="regler-wert" aria-hidden="true">
          {p.wertText}
        </span>
      </div>
      {knoten}
    </Gruppe>
  );
}

export function KleinerKnopf(
  p: Omit<JSX.ButtonHTMLAttributes<HTMLButtonElement>, "class" | "ref"> & {
    destruktiv?: boolean;
    /** For a card that moves the focus back to this button. */
    knopfRef?: Ref<HTMLButtonElement>;
    children: ComponentChildren;
  },
) {
  const { destruktiv, knopfRef, children, ...rest } = p;
  return (
    <button
      type="button"
      ref={knopfRef}
      class={["knopf", "knopf--klein", destruktiv && "knopf--destruktiv"].filter(Boolean).join(" ")}
      {...rest}
    >
      {children}
    </button>
  );
}

/** A row of buttons of which one is chosen (aria-pressed): what a card shows, not a setting. */
export function Umschalter<T extends string>(p: {
  label: string;
  wert: T;
  optionen: readonly { wert: T; text: string }[];
  onWert: (wert: T) => void;
}) {
  return (
    <div class="umschalter" role="group" aria-label={p.label}>
      {p.optionen.map((o) => (
        <button
          type="button"
          key={o.wert}
          class={["pille", o.wert === p.wert && "pille--aktiv"].filter(Boolean).join(" ")}
          aria-pressed={o.wert === p.wert}
          onClick={() => p.onWert(o.wert)}
        >
          {o.text}
        </button>
      ))}
    </div>
  );
}

/** Words as tags, each with a button that removes it. */
export function Schlagwortliste(p: { worte: readonly string[]; onEntfernen: (wort: string) => void; children?: ComponentChildren }) {
  return (
    <ul class="schlagworte">
      {p.worte.map((w) => (
        <li class="schlagwort" key={w}>
          <span>{w}</span>
          <button type="button" class="schlagwort-weg" title="Entfernen" aria-label={`${w} entfernen`} onClick={() => p.onEntfernen(w)}>
            ×
          </button>
        </li>
      ))}
      {p.children && <li class="schlagwort-dazu">{p.children}</li>}
    </ul>
  );
}
