// @vitest-environment happy-dom
import { act, fireEvent, screen, waitFor, within } from "@testing-library/preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ereignisSenden } from "../../shared/backend/telemetrie";
import { eingebauteListe, SPRACHBEFEHLE_SCHLUESSEL, type Sprachbefehl } from "../../shared/sprachbefehle/liste";
import { SPERRHINWEIS } from "../steuerelemente";
import { fensterZeigen } from "../testfenster";

vi.mock("../../shared/backend/telemetrie", async (original) => ({
  ...(await original<typeof import("../../shared/backend/telemetrie")>()),
  ereignisSenden: vi.fn(),
}));

afterEach(() => {
  vi.mocked(ereignisSenden).mockClear();
});

function zeigen(richtlinie?: Record<string, unknown>) {
  return fensterZeigen({}, { karte: "sprachbefehle", richtlinie });
}

const gespeichert = (): Sprachbefehl[] | null => JSON.parse(localStorage.getItem(SPRACHBEFEHLE_SCHLUESSEL) ?? "null");
const befehl = (name: string) => screen.getByRole("group", { name });
const feldOeffnen = (name: string) => {
  fireEvent.click(within(befehl(name)).getByRole("button", { name: "+ Hinzufügen" }));
  const feld = within(befehl(name)).getByRole("textbox", { name: `Neuer Trigger für ${name}` }) as HTMLInputElement;
  expect(document.activeElement).toBe(feld);
  expect(feld.placeholder).toBe("Triggerwort...");
  return feld;
};

describe("triggers", () => {
  it.each([
    ["Enter", (f: HTMLInputElement) => fireEvent.keyDown(f, { key: "Enter" }), true],
    ["leaving the field", (f: HTMLInputElement) => fireEvent.blur(f), false],
  ])("%s adds the typed word trimmed and lower-cased", async (_, abschliessen, fokusZurueck) => {
    await zeigen();
    const feld = feldOeffnen("App öffnen");
    fireEvent.input(feld, { target: { value: "  Zeige " } });
    act(() => void abschliessen(feld));
    expect(gespeichert()!.find((b) => b.id === "open_app")!.triggers).toEqual(["öffne", "open", "starte", "start", "run", "zeige"]);
    expect(within(befehl("App öffnen")).getByText("zeige")).toBeTruthy();
    expect(within(befehl("App öffnen")).queryByRole("textbox")).toBeNull();
    const knopf = within(befehl("App öffnen")).getByRole("button", { name: "+ Hinzufügen" });
    expect(document.activeElement === knopf).toBe(fokusZurueck);
  });

  it("Escape drops the word and returns to the button; a word the command has is not added twice", async () => {
    await zeigen();
    const feld = feldOeffnen("Suchen");
    fireEvent.input(feld, { target: { value: "finde" } });
    act(() => void fireEvent.keyDown(feld, { key: "Escape" }));
    expect(document.activeElement).toBe(within(befehl("Suchen")).getByRole("button", { name: "+ Hinzufügen" }));
    expect(within(befehl("Suchen")).queryByText("finde")).toBeNull();

    const nochmal = feldOeffnen("Suchen");
    fireEvent.input(nochmal, { target: { value: " SUCHE " } });
    act(() => void fireEvent.keyDown(nochmal, { key: "Enter" }));
    // Nothing changed, so nothing was written.
    expect(gespeichert()).toBeNull();
    expect(within(befehl("Suchen")).getAllByText("suche")).toHaveLength(1);
  });

  it("removes a trigger by its ×, on a fresh read of the list, and shows another window's change", async () => {
    await zeigen();
    const mitTrigger = (id: string, trigger: string) =>
      (gespeichert() ?? eingebauteListe()).map((b) => (b.id === id ? { ...b, triggers: [...b.triggers, trigger] } : b));
    // Another window stores a trigger; its event has not arrived yet.
    localStorage.setItem(SPRACHBEFEHLE_SCHLUESSEL, JSON.stringify(mitTrigger("open_url", "surfe")));

    const weg = within(befehl("Website öffnen")).getByRole("button", { name: "besuche entfernen" });
    expect(weg.title).toBe("Entfernen");
    act(() => void fireEvent.click(weg));
    expect(gespeichert()!.find((b) => b.id === "open_url")!.triggers).toEqual(["gehe zu", "navigate to", "website", "surfe"]);
    expect(within(befehl("Website öffnen")).getByText("surfe")).toBeTruthy();

    localStorage.setItem(SPRACHBEFEHLE_SCHLUESSEL, JSON.stringify(mitTrigger("search", "google")));
    act(() => void globalThis.dispatchEvent(new StorageEvent("storage", { key: SPRACHBEFEHLE_SCHLUESSEL })));
    expect(within(befehl("Suchen")).getByText("google")).toBeTruthy();
  });
});

describe("shell command", () => {
  it("switches the command on and adds, edits and removes mappings by position", async () => {
    await zeigen();
    const shell = () => befehl("Befehl ausführen");
    act(() => void fireEvent.click(within(shell()).getByRole("checkbox", { name: "Befehl ausführen" })));
    const hinzufuegen = within(shell()).getByRole("button", { name: "+ Mapping hinzufügen" });
    act(() => void fireEvent.click(hinzufuegen));
    act(() => void fireEvent.click(hinzufuegen));
    act(() => void fireEvent.input(within(shell()).getByRole("textbox", { name: "Stichwort 1" }), { target: { value: "editor" } }));
    act(() => void fireEvent.input(within(shell()).getByRole("textbox", { name: "Stichwort 2" }), { target: { value: "rechner" } }));
    act(() => void fireEvent.input(within(shell()).getByRole("textbox", { name: "Befehl 2" }), { target: { value: "calc.exe" } }));
    const entfernen = within(shell()).getByRole("button", { name: "Mapping 1 entfernen" });
    expect(entfernen.title).toBe("Entfernen");
    act(() => void fireEvent.click(entfernen));

    const gespeicherterShell = gespeichert()!.find((b) => b.id === "shell")!;
    expect(gespeicherterShell).toMatchObject({ enabled: true, shellMappings: [{ keyword: "rechner", command: "calc.exe" }] });
    expect((within(shell()).getByRole("textbox", { name: "Befehl 1" }) as HTMLInputElement).value).toBe("calc.exe");
    expect(within(shell()).queryByRole("textbox", { name: "Stichwort 2" })).toBeNull();
    // Only the shell command has mappings.
    expect(within(befehl("App öffnen")).queryByRole("button", { name: "+ Mapping hinzufügen" })).toBeNull();
  });

  const ERLAUBEN = "Sprachbefehle dürfen Programme starten";

  it("stores the permission to start programs and reports it as shell_befehle", async () => {
    const t = await zeigen();
    await act(async () => void fireEvent.click(screen.getByRole("checkbox", { name: ERLAUBEN })));
    expect(t.datei()).toMatchObject({ shellBefehleErlauben: true });
    await waitFor(() => expect(ereignisSenden).toHaveBeenCalledWith("settings_changed", { setting: "shell_befehle" }));
    expect(screen.queryByText(SPERRHINWEIS)).toBeNull();
  });

  it("leaves the permission to the policy when it sets it", async () => {
    await zeigen({ shellBefehleErlauben: false });
    expect((screen.getByRole("checkbox", { name: ERLAUBEN }) as HTMLInputElement).disabled).toBe(true);
    expect(screen.getByText(SPERRHINWEIS)).toBeTruthy();
  });
});
