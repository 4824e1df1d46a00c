// The settings window: the sidebar with its three areas, the shown area, the notice that a
// change was saved (or why it was not), and the sign-in dialog over all of it.

import { useEffect, useRef } from "preact/hooks";
import { Anmeldedialog } from "./Anmeldedialog";
import { DatenBereich } from "./DatenBereich";
import { EinstellungenBereich } from "./EinstellungenBereich";
import { KontoBereich } from "./KontoBereich";
import { useFenster } from "./kontext";
import { BEREICHE } from "./navigation";

export function Fensterrahmen() {
  const { stand, fenster } = useFenster();
  const suchfeld = useRef<HTMLInputElement>(null);
  const sucheWartet = useRef(false);

  // Ctrl+F anywhere: to the search, its text selected.
  useEffect(() => {
    const taste = (e: KeyboardEvent) => {
      if (!(e.ctrlKey || e.metaKey) || e.altKey || e.key.toLowerCase() !== "f") return;
      // The search lies behind the open dialog.
      if (fenster.stand().anmeldungOffen) return;
      e.preventDefault();
      // The area may first have to be drawn: the focus moves once it is (below).
      sucheWartet.current = true;
      fenster.navigieren("einstellungen");
    };
    globalThis.addEventListener("keydown", taste);
    return () => globalThis.removeEventListener("keydown", taste);
  }, [fenster]);
  useEffect(() => {
    if (sucheWartet.current && suchfeld.current) {
      sucheWartet.current = false;
      suchfeld.current.focus();
      suchfeld.current.select();
    }
  });

  const s = stand.speicherstand;
  const modal = stand.anmeldungOffen;
  return (
    <div class="einstellungsfenster">
      <nav class="seitenleiste" aria-label="Bereiche" inert={modal}>
        <ul>
          {BEREICHE.map((b) => (
            <li key={b.bereich}>
              <button
                type="button"
                class={["seitenleiste-eintrag", stand.bereich === b.bereich && "aktiv"].filter(Boolean).join(" ")}
                aria-current={stand.bereich === b.bereich ? "page" : undefined}
                onClick={() => fenster.bereichWaehlen(b.bereich)}
              >
                {b.titel}
              </button>
            </li>
          ))}
        </ul>
      </nav>
      <main class="inhalt" inert={modal}>
        {stand.bereich === "einstellungen" && <EinstellungenBereich suchfeld={suchfeld} />}
        {stand.bereich === "daten" && <DatenBereich />}
        {stand.bereich === "konto" && <KontoBereich />}
      </main>
      <div class="speicherhinweis" role="status" aria-live="polite">
        {s.art === "gespeichert" && <span class="speicherhinweis--ok">Gespeichert ✓</span>}
        {s.art === "fehler" && <span class="speicherhinweis--fehler">{`Nicht gespeichert: ${s.text}`}</span>}
      </div>
      {modal && <Anmeldedialog />}
    </div>
  );
}
