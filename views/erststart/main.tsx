// Entry of the first-start window's page.

import { render } from "preact";
import "../shared/design.css";
import "./erststart.css";
import { fensterKonto } from "../shared/konto";
import { KontoProvider } from "../shared/konto-context";
import { installLogger } from "../shared/logger";
import { applyTheme, createSettingsStore, onThemeChange, theme } from "../shared/settings";
import { SettingsProvider } from "../shared/settings-context";
import { Erststart } from "./Erststart";

async function starten(): Promise<void> {
  installLogger();
  console.log("[ERSTSTART] Erststart geladen");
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
    console.error("[ERSTSTART] Einstellungen nicht ladbar:", e);
  }

  render(
    <SettingsProvider store={store}>
      <KontoProvider konto={fensterKonto()}>
        <Erststart />
      </KontoProvider>
    </SettingsProvider>,
    document.getElementById("app")!,
  );
}

void starten();
