// The common start of a companion window's page (first start, introduction): log bridge,
// the loaded line, the theme and its changes, and the settings store, loaded when it can be.

import { installLogger } from "../kern/logger";
import { applyTheme, createEinstellungenStore, onThemeChange, theme, type EinstellungenStore } from "../einstellungen/einstellungen";

/** `marke` is the page's log prefix ("ERSTSTART"), `name` its loaded line's subject. */
export async function begleitseiteStarten(marke: string, name: string): Promise<EinstellungenStore> {
  installLogger();
  console.log(`[${marke}] ${name} geladen`);
  applyTheme(theme());
  try {
    onThemeChange(applyTheme);
  } catch (e) {
    console.error("[THEMA] Wechsel nicht empfangbar:", e);
  }
  const store = createEinstellungenStore();
  try {
    await store.load();
  } catch (e) {
    // The page works with the defaults.
    console.error(`[${marke}] Einstellungen nicht ladbar:`, e);
  }
  return store;
}
