// Test support: the settings window (or one of its cards) over a real settings store, a test
// bridge for the core and an account without a backend unless the test brings one.
//
//   const t = await fensterZeigen({ dictationMode: true });           // the whole window
//   const t = await fensterZeigen({}, { karte: "tastenkuerzel" });    // one card in its frame
//   t.bruecke.args("update_global_shortcut"); t.datei(); t.schreibvorgaenge();
//
// Importing it closes every shown window after each test.

import { act, cleanup, render } from "@testing-library/preact";
import { afterEach } from "vitest";
import type { Einstellungen } from "../shared/einstellungen/einstellungen";
import { createEinstellungenStore } from "../shared/einstellungen/einstellungen";
import { EinstellungenProvider } from "../shared/einstellungen/einstellungen-context";
import type { Session } from "@supabase/supabase-js";
import { createKonto, type Konto } from "../shared/konto/konto";
import { KontoProvider } from "../shared/konto/konto-context";
import { installiereTestBruecke, type Antwort } from "../shared/testing/bruecke";
import { abschnittZu, type AbschnittsSchluessel } from "./abschnitte";
import { Fensterrahmen } from "./Fensterrahmen";
import { Karte } from "./Karte";
import { KARTEN } from "./karten";
import { FensterProvider } from "./kontext";
import { createEinstellungsfenster } from "./zustand";

function mitSitzung(email: string): Konto {
  const sitzung = { user: { id: "nutzer-1", email } } as Session;
  return { ...createKonto(null), sitzung: async () => sitzung, hatSitzung: async () => true, beobachten: () => () => {} };
}

// Every window a test showed is closed after it: its listeners, its timers, its bridge.
const offen: (() => void)[] = [];
afterEach(() => {
  for (const ende of offen.splice(0)) ende();
  cleanup();
});

export interface FensterOptionen {
  /** Only this card, in its frame; the whole window otherwise. */
  karte?: AbschnittsSchluessel;
  /** The administrator's policy file. */
  richtlinie?: Record<string, unknown>;
  /** Answers of the core besides the test bridge's usual ones. */
  antworten?: Record<string, Antwort>;
  konto?: Konto;
  /** Signed in with this address (an account whose session needs no backend). */
  angemeldet?: string;
  /** The tab the core holds for the window's start. */
  tab?: string | null;
}

export async function fensterZeigen(datei: Partial<Einstellungen> | Record<string, unknown> = {}, o: FensterOptionen = {}) {
  localStorage.clear();
  const bruecke = installiereTestBruecke(
    { get_pending_settings_tab: () => o.tab ?? null, get_default_recordings_dir: () => "/home/ich/Aufnahmen", ...o.antworten },
    { label: "settings" },
  );
  const dateien: string[] = [];
  let schreibfehler: string | null = null;
  const store = createEinstellungenStore({
    commands: {
      einstellungenLesen: async () => JSON.stringify(datei),
      einstellungenSchreiben: async ({ inhalt }) => {
        if (schreibfehler !== null) throw schreibfehler;
        dateien.push(inhalt);
        return null;
      },
      richtlinieLesen: async () => (o.richtlinie ? JSON.stringify(o.richtlinie) : null),
    },
  });
  await store.load();
  const fenster = createEinstellungsfenster(store);
  const inhalt = o.karte ? (
    (() => {
      const Inhalt = KARTEN[o.karte];
      return (
        <Karte abschnitt={abschnittZu(o.karte)}>
          <Inhalt />
        </Karte>
      );
    })()
  ) : (
    <Fensterrahmen />
  );
  const ansicht = render(
    <EinstellungenProvider store={store}>
      <KontoProvider konto={o.konto ?? (o.angemeldet ? mitSitzung(o.angemeldet) : createKonto(null))}>
        <FensterProvider fenster={fenster}>{inhalt}</FensterProvider>
      </KontoProvider>
    </EinstellungenProvider>,
  );
  await act(() => fenster.starten());
  const ende = () => {
    fenster.beenden();
    ansicht.unmount();
    bruecke.entfernen();
  };
  offen.push(ende);
  return {
    ...ansicht,
    fenster,
    store,
    bruecke,
    /** The settings file as last written ({} before any write). */
    datei: () => JSON.parse(dateien.at(-1) ?? "{}") as Record<string, unknown>,
    schreibvorgaenge: () => dateien.length,
    /** From now on every file write fails with `text`. */
    schreibenScheitert: (text: string) => void (schreibfehler = text),
  };
}
