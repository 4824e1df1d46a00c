// A read-only field that takes the next key press as its value. Every press is swallowed,
// so Tab, Enter or a letter never leave the field or reach the page around it.
//
//   <label for="kuerzel">Aufnahme starten und stoppen</label>
//   <KuerzelFeld id="kuerzel" modus="kombination" wert={s.globalShortcut} onWert={speichern} />

import type { JSX } from "preact";
import { kuerzelAusTaste, type ErfassungsModus } from "./kuerzel-erfassung";

export interface KuerzelFeldProps {
  wert: string;
  modus: ErfassungsModus;
  onWert: (wert: string) => void;
  id?: string;
  disabled?: boolean;
  "aria-label"?: string;
  "aria-describedby"?: string;
}

const PLATZHALTER: Readonly<Record<ErfassungsModus, string>> = {
  taste: "Taste drücken…",
  kombination: "Tastenkombination drücken…",
};

export function KuerzelFeld({ wert, modus, onWert, disabled = false, ...rest }: KuerzelFeldProps) {
  const druecken = (e: JSX.TargetedKeyboardEvent<HTMLInputElement>) => {
    e.preventDefault();
    e.stopPropagation();
    if (disabled) return;
    const neu = kuerzelAusTaste(e, modus);
    if (neu !== null) onWert(neu);
  };
  return (
    <input
      {...rest}
      type="text"
      class="feld"
      readOnly
      disabled={disabled}
      value={wert}
      placeholder={PLATZHALTER[modus]}
      onKeyDown={druecken}
    />
  );
}
