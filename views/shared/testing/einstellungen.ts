// Test support: real settings stores, over a settings file held in memory as a page loads it,
// or over the shared storage alone as a window finds it already loaded.

import { CACHE_SCHLUESSEL, createEinstellungenStore, type Einstellungen } from "../einstellungen/einstellungen";
import { Speicher } from "./speicher";

/** The loaded store; `zuletzt()` is the last file it wrote (an empty record before any write).
 *  `richtlinie` is the administrator's policy file, none by default. */
export async function storeAusDatei(datei: Record<string, unknown>, richtlinie: Record<string, unknown> | null = null) {
  const dateien: string[] = [];
  const store = createEinstellungenStore({
    commands: {
      einstellungenLesen: async () => JSON.stringify(datei),
      einstellungenSchreiben: async ({ inhalt }) => {
        dateien.push(inhalt);
        return null;
      },
      richtlinieLesen: async () => (richtlinie === null ? null : JSON.stringify(richtlinie)),
    },
  });
  await store.load();
  return { store, zuletzt: () => JSON.parse(dateien.at(-1) ?? "{}") as Record<string, unknown> };
}

/** A store over shared storage in memory holding `werte`, unloaded; file and policy are empty.
 *  `ereignisse` is where other windows' "storage" events arrive. */
export function testStore(werte: Partial<Einstellungen> = {}, ereignisse: EventTarget = new EventTarget()) {
  const storage = new Speicher();
  storage.setItem(CACHE_SCHLUESSEL, JSON.stringify(werte));
  const store = createEinstellungenStore({
    storage,
    ereignisse,
    commands: {
      einstellungenLesen: async () => null,
      einstellungenSchreiben: async () => null,
      richtlinieLesen: async () => null,
    },
  });
  return { store, storage, ereignisse };
}
