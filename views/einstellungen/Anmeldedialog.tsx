// The sign-in dialog over the settings window: the account form in a modal. The keyboard
// stays inside while it is open and goes back to the control that opened it when it closes
// (to that control's card when the control went away, as "Jetzt anmelden" does on sign-in).

import { useEffect, useRef, useState } from "preact/hooks";
import { Kontomaske } from "../shared/konto/Kontomaske";
import { useFenster } from "./kontext";

const FOKUSSIERBAR =
  'button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), a[href], [tabindex]:not([tabindex="-1"])';

// Where the keyboard goes back to: the opener, or the nearest part of the page still there.
function rueckweg(opener: Element | null): () => void {
  if (!(opener instanceof HTMLElement) || opener === document.body) return () => {};
  const ort = opener.closest<HTMLElement>("section, main");
  // After the drawing that removes the dialog: until then the page behind is still inert.
  return () =>
    queueMicrotask(() => {
      if (opener.isConnected) {
        opener.focus();
      } else if (ort?.isConnected) {
        if (!ort.hasAttribute("tabindex")) ort.setAttribute("tabindex", "-1");
        ort.focus();
      }
    });
}

export function Anmeldedialog() {
  const { fenster, angemeldet } = useFenster();
  const dialog = useRef<HTMLDivElement>(null);
  // Read while rendering the first time: the form's own effect moves the focus before ours run.
  const [zurueck] = useState(() => rueckweg(document.activeElement));
  const schliessen = () => fenster.anmeldungSchliessen();

  useEffect(() => zurueck, [zurueck]);

  // Signed in, here or in another window: nothing left to ask.
  useEffect(() => {
    if (angemeldet) fenster.anmeldungSchliessen();
  }, [angemeldet, fenster]);

  // Focus that lands behind the dialog (a click, a script) is taken back in.
  useEffect(() => {
    const hinein = (e: FocusEvent) => {
      const d = dialog.current;
      if (d && e.target instanceof Node && !d.contains(e.target)) d.querySelector<HTMLElement>(FOKUSSIERBAR)?.focus();
    };
    document.addEventListener("focusin", hinein);
    return () => document.removeEventListener("focusin", hinein);
  }, []);

  const taste = (e: KeyboardEvent) => {
    if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      schliessen();
      return;
    }
    if (e.key !== "Tab" || !dialog.current) return;
    const ziele = [...dialog.current.querySelectorAll<HTMLElement>(FOKUSSIERBAR)];
    const [erstes, letztes] = [ziele[0], ziele.at(-1)];
    if (!erstes || !letztes) return;
    const aktiv = document.activeElement;
    if (e.shiftKey && (aktiv === erstes || !dialog.current.contains(aktiv))) {
      e.preventDefault();
      letztes.focus();
    } else if (!e.shiftKey && (aktiv === letztes || !dialog.current.contains(aktiv))) {
      e.preventDefault();
      erstes.focus();
    }
  };

  return (
    <div
      class="dialog-hintergrund"
      onMouseDown={(e) => {
        // A click beside the dialog closes it, one inside never does.
        if (e.target === e.currentTarget) schliessen();
      }}
    >
      <div
        ref={dialog}
        class="dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby="anmeldedialog-titel"
        onKeyDown={taste}
      >
        <div class="dialog-kopf">
          <h2 id="anmeldedialog-titel">Anmelden</h2>
          <button type="button" class="dialog-zu" aria-label="Schließen" title="Schließen" onClick={schliessen}>
            ×
          </button>
        </div>
        <Kontomaske onFertig={schliessen} />
      </div>
    </div>
  );
}
