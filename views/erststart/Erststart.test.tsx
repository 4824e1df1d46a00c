// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installiereTestBruecke, type TestBruecke } from "../shared/testing/bruecke";
import { KontoProvider } from "../shared/konto/konto-context";
import { fakeBackend } from "../shared/testing/backend";
import { Erststart } from "./Erststart";

const backend = fakeBackend();
let bruecke: TestBruecke;
beforeEach(() => {
  backend.fake.addUser("ich@beispiel.de", "richtig-geheim");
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
    const konto = backend.konto();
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
