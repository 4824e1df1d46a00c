// Entry of the introduction window's page.

import { render } from "preact";
import "../shared/ui/design.css";
import "./einfuehrung.css";
import { fensterKonto } from "../shared/konto/konto";
import { KontoProvider } from "../shared/konto/konto-context";
import { begleitseiteStarten } from "../shared/ui/begleitseite";
import { EinstellungenProvider } from "../shared/einstellungen/einstellungen-context";
import { Einfuehrung, standSetzen } from "./Einfuehrung";

async function starten(): Promise<void> {
  const store = await begleitseiteStarten("EINFUEHRUNG", "Einfuehrung");
  const erstesMal = await standSetzen(store);

  render(
    <EinstellungenProvider store={store}>
      <KontoProvider konto={fensterKonto()}>
        <Einfuehrung erstesMal={erstesMal} />
      </KontoProvider>
    </EinstellungenProvider>,
    document.getElementById("app")!,
  );
}

void starten();
