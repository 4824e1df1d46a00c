// Entry of the main window's page.

import { render } from "preact";
import "../shared/ui/design.css";
import "./panel.css";
import { syncTheme } from "../shared/kern/commands";
import { fensterKonto, OHNE_SITZUNG } from "../shared/konto/konto";
import { KontoProvider } from "../shared/konto/konto-context";
import { installLogger } from "../shared/kern/logger";
import { applyTheme, createEinstellungenStore, onThemeChange, theme } from "../shared/einstellungen/einstellungen";
import { EinstellungenProvider } from "../shared/einstellungen/einstellungen-context";
import { telemetrieAusSpeicher } from "../shared/backend/telemetrie";
import { Panel } from "./Panel";

// Where the panel once kept a place of its own; it docks to the work area now.
const ALTER_ORT = "wortfang-panel-position";

function themaFolgen(): void {
  const t = theme();
  applyTheme(t);
  syncTheme({ theme: t }).catch((e: unknown) => console.error("[THEMA] sync_theme fehlgeschlagen:", e));
  try {
    onThemeChange(applyTheme);
  } catch (e) {
    console.error("[THEMA] Wechsel nicht empfangbar:", e);
  }
}

async function starten(): Promise<void> {
  installLogger();
  console.log("[MAIN] Hauptansicht geladen");
  localStorage.removeItem(ALTER_ORT);
  themaFolgen();

  const store = createEinstellungenStore();
  const konto = fensterKonto();
  let zustand = OHNE_SITZUNG;
  try {
    [, zustand] = await Promise.all([store.load(), konto.zustand()]);
  } catch (e) {
    console.error("[STARTUP] Einstellungen nicht ladbar:", e);
  }
  // Read once: a change in the settings window counts from the next start of this window.
  telemetrieAusSpeicher();

  render(
    <EinstellungenProvider store={store}>
      <KontoProvider konto={konto}>
        <Panel konto={zustand} />
      </KontoProvider>
    </EinstellungenProvider>,
    document.getElementById("app")!,
  );
}

void starten();
