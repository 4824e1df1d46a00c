// The area "Einstellungen": the search, the cards that match it, and "Schließen".

import type { Ref } from "preact";
import { closeSettingsWindow } from "../shared/kern/commands";
import { protokolliert } from "../shared/kern/logger";
import { gezeigteAbschnitte } from "./abschnitte";
import { Karte } from "./Karte";
import { KARTEN } from "./karten";
import { useFenster } from "./kontext";

export function EinstellungenBereich(props: { suchfeld: Ref<HTMLInputElement> }) {
  const { stand, fenster, lokal } = useFenster();
  const abschnitte = gezeigteAbschnitte(stand.suche, lokal);
  return (
    <div class="bereich bereich--einstellungen">
      <div class="suche">
        <input
          ref={props.suchfeld}
          type="search"
          class="feld"
          placeholder="Einstellungen durchsuchen…  (Strg+F)"
          aria-label="Einstellungen durchsuchen"
          value={stand.suche}
          onInput={(e) => fenster.suchen(e.currentTarget.value)}
        />
      </div>
      <div class="karten">
        {abschnitte.map((a) => {
          const Inhalt = KARTEN[a.schluessel];
          return (
            <Karte abschnitt={a} key={a.schluessel}>
              <Inhalt />
            </Karte>
          );
        })}
        {abschnitte.length === 0 && (
          <div class="nichts-gefunden" role="status">
            <p>{`Nichts gefunden für „${stand.suche}".`}</p>
            <button type="button" class="knopf" onClick={() => fenster.suchen("")}>
              Suche löschen
            </button>
          </div>
        )}
      </div>
      <div class="fuss">
        <button
          type="button"
          class="knopf"
          onClick={() => void closeSettingsWindow().catch(protokolliert("[SETTINGS] Fenster nicht schließbar:"))}
        >
          Schließen
        </button>
      </div>
    </div>
  );
}
