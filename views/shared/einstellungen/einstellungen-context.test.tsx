// @vitest-environment happy-dom
import { render, screen } from "@testing-library/preact";
import { useEffect, useState } from "preact/hooks";
import { act } from "preact/test-utils";
import { afterEach, describe, expect, it } from "vitest";
import { CACHE_SCHLUESSEL, createEinstellungenStore } from "./einstellungen";
import { EinstellungenProvider, useEinstellungenStore } from "./einstellungen-context";

// A component that shows one setting and follows changes, as pages do.
function Sprache() {
  const store = useEinstellungenStore();
  const [sprache, setSprache] = useState(store.read().language);
  useEffect(() => store.onChange(() => setSprache(store.read().language)), [store]);
  return <p>{sprache}</p>;
}

afterEach(() => localStorage.clear());

describe("settings store in components", () => {
  it("follows writes of its own store and of other windows", async () => {
    const store = createEinstellungenStore({
      commands: {
        einstellungenLesen: async () => null,
        einstellungenSchreiben: async () => null,
        richtlinieLesen: async () => null,
      },
    });
    render(
      <EinstellungenProvider store={store}>
        <Sprache />
      </EinstellungenProvider>,
    );
    expect(screen.getByText("de-DE")).toBeTruthy();

    await act(async () => {
      await store.save({ ...store.read(), language: "en-US" });
    });
    expect(screen.getByText("en-US")).toBeTruthy();

    // Another window wrote the shared storage; only the "storage" event tells.
    act(() => {
      localStorage.setItem(CACHE_SCHLUESSEL, JSON.stringify({ language: "fr-FR" }));
      window.dispatchEvent(new StorageEvent("storage", { key: CACHE_SCHLUESSEL }));
    });
    expect(screen.getByText("fr-FR")).toBeTruthy();
  });

  it("refuses a component outside a provider", () => {
    expect(() => render(<Sprache />)).toThrow(/EinstellungenProvider/);
  });
});
