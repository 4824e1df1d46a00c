// Entry of the first-start window's page.

import { render } from "preact";
import "../shared/ui/design.css";
import "./erststart.css";
import { fensterKonto } from "../shared/konto/konto";
import { KontoProvider } from "../shared/konto/konto-context";
import { begleitseiteStarten } from "../shared/ui/begleitseite";
import { EinstellungenProvider } from "../shared/einstellungen/einstellungen-context";
import { Erststart } from "./Erststart";

async function starten(): Promise<void> {
  const store = await begleitseiteStarten("ERSTSTART", "Erststart");

  render(
    <EinstellungenProvider store={store}>
      <KontoProvider konto={fensterKonto()}>
        <Erststart />
      </KontoProvider>
    </EinstellungenProvider>,
    document.getElementById("app")!,
  );
}

void starten();
