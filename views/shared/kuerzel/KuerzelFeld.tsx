// A read-only field that takes the next key press as its value. Presses are swallowed, so
// Enter or a letter never reach the page around it; only Tab and Shift+Tab alone move the
// focus on. While it has the focus it says that it is listening, and the program's own global
// shortcuts are suspended, so pressing the current shortcut captures it instead of acting.
//
//   <label for="kuerzel">Aufnahme starten und stoppen</label>
//   <KuerzelFeld id="kuerzel" modus="kombination" wert={s.globalShortcut} onWert={speichern}
//                fehler={abgelehnt ? "Nicht registriert: …" : undefined} />

import type { ComponentChildren, JSX } from "preact";
import { useEffect, useId, useRef, useState } from "preact/hooks";
import { kuerzelAussetzen, kuerzelFortsetzen } from "../kern/commands";
import { kuerzelAusTaste, verlaesstFeld, type ErfassungsModus } from "./erfassung";

export interface KuerzelFeldProps {
  wert: string;
  modus: ErfassungsModus;
  onWert: (wert: string) => void;
  /** Why the value does not work (the core's refusal), shown at the field. */
  fehler?: ComponentChildren;
  id?: string;
  disabled?: boolean;
  "aria-label"?: string;
  "aria-describedby"?: string;
}

const PLATZHALTER: Readonly<Record<ErfassungsModus, string>> = {
  taste: "Taste drücken…",
  kombination: "Tastenkombination drücken…",
};

const HINWEIS: Readonly<Record<ErfassungsModus, string>> = {
  taste: "Hört zu: die gewünschte Taste drücken. Tab führt weiter.",
  kombination: "Hört zu: die gewünschte Kombination drücken. Tab führt weiter.",
};

// Failing only costs the suspension: the shortcut then acts while being typed into the field.
const aussetzen = () => kuerzelAussetzen().catch((e: unknown) => console.warn("[KUERZEL] nicht aussetzbar:", e));
const fortsetzen = () => kuerzelFortsetzen().catch((e: unknown) => console.warn("[KUERZEL] nicht fortsetzbar:", e));

export function KuerzelFeld({ wert, modus, onWert, fehler, disabled = false, ...rest }: KuerzelFeldProps) {
  const [hoert, setHoert] = useState(false);
  const hoertJetzt = useRef(false);
  const eigeneId = useId();
  const hinweisId = `${eigeneId}-hinweis`;
  const fehlerId = `${eigeneId}-fehler`;

  const hoeren = (an: boolean) => {
    if (hoertJetzt.current === an) return;
    hoertJetzt.current = an;
    setHoert(an);
    void (an ? aussetzen() : fortsetzen());
  };
  // A field removed while it has the focus gets no blur: the shortcuts must come back anyway.
  useEffect(() => () => {
    if (hoertJetzt.current) void fortsetzen();
  }, []);

  const druecken = (e: JSX.TargetedKeyboardEvent<HTMLInputElement>) => {
    if (verlaesstFeld(e)) return;
    e.preventDefault();
    e.stopPropagation();
    if (disabled) return;
    const neu = kuerzelAusTaste(e, modus);
    if (neu !== null) onWert(neu);
  };

  const beschreibung = [rest["aria-describedby"], hinweisId, fehler ? fehlerId : null].filter(Boolean).join(" ");
  const klasse = ["kuerzel-feld", hoert && "kuerzel-feld--hoert", fehler && "kuerzel-feld--fehler"]
    .filter(Boolean)
    .join(" ");
  return (
    <div class={klasse}>
      <div class="kuerzel-feld-rahmen">
        <input
          {...rest}
          aria-describedby={beschreibung}
          aria-invalid={fehler ? true : undefined}
          type="text"
          class="feld"
          readOnly
          disabled={disabled}
          value={wert}
          placeholder={PLATZHALTER[modus]}
          onKeyDown={druecken}
          onFocus={() => hoeren(true)}
          onBlur={() => hoeren(false)}
        />
        {hoert && (
          <span class="kuerzel-feld-marke" aria-hidden="true">
            Hört zu
          </span>
        )}
      </div>
      {/* Always there for screen readers, which read it with the field; shown while listening. */}
      <p id={hinweisId} class="kuerzel-feld-hinweis gedaempft">
        {HINWEIS[modus]}
      </p>
      {fehler && (
        <p id={fehlerId} class="statuszeile statuszeile--fehler kuerzel-feld-fehler" role="alert">
          {/* The texts bring their own ⚠️. */}
          <span>{fehler}</span>
        </p>
      )}
    </div>
  );
}
