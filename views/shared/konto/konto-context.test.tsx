// @vitest-environment happy-dom
import { cleanup, render, screen, waitFor } from "@testing-library/preact";
import { act } from "preact/test-utils";
import { afterEach, describe, expect, it, vi } from "vitest";
import { KontoProvider, useKonto } from "./konto-context";
import { fakeBackend } from "../testing/backend";
import { Speicher } from "../testing/speicher";

const backend = fakeBackend();
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function Nutzer() {
  const { nutzer, geladen } = useKonto();
  return <p data-testid="nutzer">{geladen ? (nutzer?.email ?? "niemand") : "…"}</p>;
}

describe("session provider", () => {
  it("reads the stored session once, then follows sign-in and sign-out", async () => {
    const log = vi.spyOn(console, "log").mockImplementation(() => {});
    backend.fake.addUser("ich@beispiel.de", "richtig-geheim");
    const speicher = new Speicher();
    const konto = backend.konto(speicher);
    render(
      <KontoProvider konto={konto}>
        <Nutzer />
      </KontoProvider>,
    );
    const nutzer = () => screen.getByTestId("nutzer").textContent;
    await waitFor(() => expect(nutzer()).toBe("niemand"));
    expect(log).toHaveBeenCalledWith("[AuthContext] Initial session check:", "not logged in");

    await act(async () => {
      await konto.anmelden("ich@beispiel.de", "richtig-geheim");
    });
    await waitFor(() => expect(nutzer()).toBe("ich@beispiel.de"));
    expect(log).toHaveBeenCalledWith("[AuthContext] Auth state changed:", "SIGNED_IN", "angemeldet");

    await act(() => konto.abmelden());
    await waitFor(() => expect(nutzer()).toBe("niemand"));
    expect(log).toHaveBeenCalledWith("[AuthContext] Auth state changed:", "SIGNED_OUT", "not logged in");
    expect(JSON.stringify(log.mock.calls)).not.toContain("ich@beispiel.de");
    cleanup();

    // A page started with a stored session finds it at once.
    await konto.anmelden("ich@beispiel.de", "richtig-geheim");
    log.mockClear();
    render(
      <KontoProvider konto={backend.konto(speicher)}>
        <Nutzer />
      </KontoProvider>,
    );
    await waitFor(() => expect(log).toHaveBeenCalledWith("[AuthContext] Initial session check:", "angemeldet"));
    expect(nutzer()).toBe("ich@beispiel.de");
    expect(JSON.stringify(log.mock.calls)).not.toContain("ich@beispiel.de");
  });

  it("refuses a component outside a provider", () => {
    expect(() => render(<Nutzer />)).toThrow(/KontoProvider/);
  });
});
