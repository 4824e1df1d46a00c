// The first-start window: connect or create an account later, from the main window's
// no-account band. On success the core closes the window and the main window reloads.

import { erststartFertig } from "../shared/kern/commands";
import { Kontomaske } from "../shared/konto/Kontomaske";

export const ERSTSTART_TEXTE = {
  titel: "Konto anlegen",
  text: "Mit einem Konto kommen Text und Screenshot dazu — Korrektur, Nachschlagen und Fragen zum Bildschirminhalt. Diktat und Verlauf laufen unverändert weiter, Ihre Einstellungen bleiben, wie sie sind.",
} as const;

export function Erststart({ fertig = erststartFertig }: { fertig?: () => Promise<unknown> }) {
  const abschliessen = () => {
    fertig().catch((e: unknown) => console.error("[ERSTSTART] Abschluss fehlgeschlagen:", e));
  };
  return (
    <main class="erststart">
      <section class="erststart-karte" aria-labelledby="erststart-titel">
        <h1 id="erststart-titel">{ERSTSTART_TEXTE.titel}</h1>
        <p class="gedaempft">{ERSTSTART_TEXTE.text}</p>
        <Kontomaske onFertig={abschliessen} />
      </section>
    </main>
  );
}
