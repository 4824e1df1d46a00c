// Test support: a real settings store over a settings file held in memory, as a page loads it.

import { createSettingsStore } from "./settings";

/** The loaded store; `zuletzt()` is the last file it wrote (an empty record before any write).
 *  `richtlinie` is the administrator's policy file, none by default. */
export async function storeAusDatei(datei: Record<string, unknown>, richtlinie: Record<string, unknown> | null = null) {
  const dateien: string[] = [];
  const store = createSettingsStore({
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
