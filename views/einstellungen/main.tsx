// Entry of the settings window's page.

import { render } from "preact";
import "../shared/ui/design.css";
import "./einstellungen.css";
import { installLogger } from "../shared/kern/logger";
import { applyTheme, createEinstellungenStore, onThemeChange, theme } from "../shared/einstellungen/einstellungen";
import { EinstellungenProvider } from "../shared/einstellungen/einstellungen-context";
import { telemetrieAusSpeicher } from "../shared/backend/telemetrie";
import { fensterKonto } from "../shared/konto/konto";
import { KontoProvider } from "../shared/konto/konto-context";
import { FensterProvider } from "./kontext";
import { Fensterrahmen } from "./Fensterrahmen";
import { createEinstellungsfenster } from "./zustand";

async function starten(): Promise<void> {
  installLogger();
  console.log("[SETTINGS] Einstellungen geladen");
  const store = createEinstellungenStore();
  const konto = fensterKonto();
  // The store never rejects; the session is read by the account provider.
  await store.load().catch((e: unknown) => console.error("[STARTUP] Einstellungen nicht ladbar:", e));
  telemetrieAusSpeicher();

  applyTheme(theme());
  try {
    onThemeChange(applyTheme);
  } catch (e) {
    console.error("[THEMA] Wechsel nicht empfangbar:", e);
  }

  const fenster = createEinstellungsfenster(store);
  render(
    <EinstellungenProvider store={store}>
      <KontoProvider konto={konto}>
        <FensterProvider fenster={fenster}>
          <Fensterrahmen />
        </FensterProvider>
      </KontoProvider>
    </EinstellungenProvider>,
    document.getElementById("app")!,
  );
  await fenster.starten();
}

void starten();
