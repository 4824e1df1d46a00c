// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { startFakeBackend } from "../../tests/support/fake-backend.mjs";
import { installiereTestBruecke, type TestBruecke } from "../index/test-bruecke";
import { clientErzeugen } from "../shared/backend-client";
import { createKonto } from "../shared/konto";
import { KontoProvider } from "../shared/konto-context";
import { Speicher } from "../shared/test-speicher";
import { Erststart } from "./Erststart";

type Fake = Awaited<ReturnType<typeof startFakeBackend>>;

let fake: Fake;
let bruecke: TestBruecke;
beforeAll(async () => {
  fake = await startFakeBackend();
  fake.addUser("ich@beispiel.de", "richtig-geheim");
});
afterAll(() => fake.close());
beforeEach(() => {
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  bruecke?.entfernen();
  vi.restoreAllMocks();
});

describe("first-start page", () => {
  it.each([
    ["the core takes it", () => null, false],
    [
      "the core fails",
      () => {
        throw "Fenster weg";
      },
      true,
    ],
  ])("a sign-in finishes the set-up once; %s", async (_name, antwort, gescheitert) => {
    bruecke = installiereTestBruecke({ erststart_fertig: antwort });
    const konto = createKonto(clientErzeugen({ backendUrl: fake.url, backendKey: fake.key, openaiUrl: "" }, new Speicher()));
    render(
      <KontoProvider konto={konto}>
        <Erststart />
      </KontoProvider>,
    );
    expect(screen.getByRole("heading", { name: "Konto anlegen" })).toBeTruthy();
    expect(screen.getByText(/^Mit einem Konto kommen Text und Screenshot dazu/)).toBeTruthy();
    // No way past the form here: closing the window is the way out.
    expect(screen.getAllByRole("button").map((b) => b.textContent)).toEqual(["Anmelden", "Konto anlegen", "Kennwort vergessen?"]);

    fireEvent.input(screen.getByLabelText("E-Mail-Adresse"), { target: { value: "ich@beispiel.de" } });
    fireEvent.input(screen.getByLabelText("Kennwort"), { target: { value: "richtig-geheim" } });
    fireEvent.click(screen.getByRole("button", { name: "Anmelden" }));

    await waitFor(() => expect(bruecke.namen()).toEqual(["erststart_fertig"]));
    if (gescheitert) {
      await waitFor(() => expect(console.error).toHaveBeenCalledWith("[ERSTSTART] Abschluss fehlgeschlagen:", "Fenster weg"));
    }
  });
});
