// Entry of the introduction window's page.

import { render } from "preact";
import "../shared/design.css";
import "./einfuehrung.css";
import { fensterKonto } from "../shared/konto";
import { KontoProvider } from "../shared/konto-context";
import { installLogger } from "../shared/logger";
import { applyTheme, createSettingsStore, onThemeChange, theme } from "../shared/settings";
import { SettingsProvider } from "../shared/settings-context";
import { Einfuehrung, standSetzen } from "./Einfuehrung";

async function starten(): Promise<void> {
  installLogger();
  console.log("[EINFUEHRUNG] Einfuehrung geladen");
  applyTheme(theme());
  try {
    onThemeChange(applyTheme);
  } catch (e) {
    console.error("[THEMA] Wechsel nicht empfangbar:", e);
  }

  const store = createSettingsStore();
  try {
    await store.load();
  } catch (e) {
    // The page works with the defaults.
    console.error("[EINFUEHRUNG] Einstellungen nicht ladbar:", e);
  }
  try {
    await standSetzen(store);
  } catch (e) {
    console.error("[EINFUEHRUNG] Stand nicht speicherbar:", e);
  }

  render(
    <SettingsProvider store={store}>
      <KontoProvider konto={fensterKonto()}>
        <Einfuehrung />
      </KontoProvider>
    </SettingsProvider>,
    document.getElementById("app")!,
  );
}

void starten();
