// Test support: a real settings store over a settings file held in memory, as a page loads it.

import { createSettingsStore } from "./settings";

/** The loaded store; `zuletzt()` is the last file it wrote (an empty record before any write). */
export async function storeAusDatei(datei: Record<string, unknown>) {
  const dateien: string[] = [];
  const store = createSettingsStore({
    commands: {
      einstellungenLesen: async () => JSON.stringify(datei),
      einstellungenSchreiben: async ({ inhalt }) => {
        dateien.push(inhalt);
        return null;
      },
      richtlinieLesen: async () => null,
    },
  });
  await store.load();
  return { store, zuletzt: () => JSON.parse(dateien.at(-1) ?? "{}") as Record<string, unknown> };
}
