// The crop overlay: the captured screen under a dimming layer; the user drags a rectangle,
// Escape or the close button leaves without one.

import { useEffect, useRef, useState } from "preact/hooks";
import { aufgezogen, bildpixel, type Punkt, type Rechteck } from "./auswahl";

export interface OverlayProps {
  /** Base64 PNG of the captured screen; null while it loads or when it could not be had. */
  bild: string | null;
  /** Image pixels of the chosen rectangle. */
  zuschneiden(rechteck: Rechteck): void;
  abbrechen(): void;
  /** The page's device pixel ratio at the moment of the choice. */
  verhaeltnis(): number | undefined;
}

export function Overlay({ bild, zuschneiden, abbrechen, verhaeltnis }: OverlayProps) {
  const [start, setStart] = useState<Punkt | null>(null);
  const [ende, setEnde] = useState<Punkt | null>(null);
  // The handlers of one drag see the latest corners without waiting for a render.
  const ziehen = useRef<{ start: Punkt; ende: Punkt } | null>(null);

  useEffect(() => {
    const taste = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        e.preventDefault();
        abbrechen();
      }
    };
    window.addEventListener("keydown", taste);
    return () => window.removeEventListener("keydown", taste);
  }, [abbrechen]);

  const punkt = (e: MouseEvent): Punkt => ({ x: e.clientX, y: e.clientY });

  const runter = (e: MouseEvent) => {
    if (e.button !== 0) return;
    const p = punkt(e);
    ziehen.current = { start: p, ende: p };
    setStart(p);
    setEnde(p);
  };
  const bewegen = (e: MouseEvent) => {
    if (!ziehen.current) return;
    ziehen.current.ende = punkt(e);
    setEnde(ziehen.current.ende);
  };
  const hoch = (e: MouseEvent) => {
    const lauf = ziehen.current;
    if (!lauf) return;
    ziehen.current = null;
    setStart(null);
    setEnde(null);
    const rechteck = bildpixel(aufgezogen(lauf.start, punkt(e)), verhaeltnis());
    if (rechteck) zuschneiden(rechteck);
  };

  const auswahl = start && ende ? aufgezogen(start, ende) : null;

  return (
    <div class="overlay" onMouseDown={runter} onMouseMove={bewegen} onMouseUp={hoch}>
      {bild && <img class="overlay__bild" src={`data:image/png;base64,${bild}`} alt="" draggable={false} />}
      <div class="overlay__abdunkeln" />
      {auswahl && (
        <div
          class="overlay__auswahl"
          data-testid="auswahl"
          style={{ left: `${auswahl.x}px`, top: `${auswahl.y}px`, width: `${auswahl.w}px`, height: `${auswahl.h}px` }}
        />
      )}
      <div class="overlay__hinweis">Bereich auswählen · ESC zum Abbrechen</div>
      <button
        type="button"
        class="overlay__schliessen"
        aria-label="Abbrechen"
        title="Abbrechen"
        // The button starts no selection.
        onMouseDown={(e) => e.stopPropagation()}
        onClick={abbrechen}
      >
        ✕
      </button>
    </div>
  );
}
