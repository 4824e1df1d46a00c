// @vitest-environment happy-dom
import { act, fireEvent, screen, waitFor } from "@testing-library/preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import { CACHE_SCHLUESSEL } from "../shared/einstellungen/einstellungen";
import { fensterZeigen } from "./testfenster";
import { ABGLEICH_MS, HERVORHEBUNG_MS } from "./zustand";

const gemeldet = vi.hoisted(() => [] as [string, unknown][]);
vi.mock("../shared/backend/telemetrie", async (original) => ({
  ...(await original<typeof import("../shared/backend/telemetrie")>()),
  ereignisSenden: (name: string, daten?: unknown) => void gemeldet.push([name, daten]),
}));

afterEach(() => {
  vi.useRealTimers();
});

const zeigen = fensterZeigen;

const aktiverBereich = () => screen.getByRole("button", { current: "page" }).textContent;

describe("navigation", () => {
  it("opens on the account without a pending tab, reports a switch in the sidebar, and follows navigate-tab", async () => {
    gemeldet.length = 0;
    const t = await zeigen();
    expect(aktiverBereich()).toBe("Konto");
    fireEvent.click(screen.getByRole("button", { name: "Einstellungen" }));
    expect(aktiverBereich()).toBe("Einstellungen");
    expect(gemeldet).toEqual([["tab_switched", { from_tab: "konto", to_tab: "einstellungen" }]]);
    act(() => t.bruecke.senden("navigate-tab", "history"));
    expect(aktiverBereich()).toBe("Daten");
    act(() => t.bruecke.senden("navigate-tab", "unbekannt"));
    expect(aktiverBereich()).toBe("Daten");
  });

  it("scrolls the card of a tab to the top and highlights it for a moment", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const t = await zeigen({}, { tab: "hotkeys" });
    expect(aktiverBereich()).toBe("Einstellungen");
    const karte = screen.getByRole("region", { name: "Tastenkürzel" });
    expect(karte.classList).toContain("karte--hervorgehoben");
    act(() => void vi.advanceTimersByTime(HERVORHEBUNG_MS));
    expect(karte.classList).not.toContain("karte--hervorgehoben");
    expect(t.fenster.stand().zuZeigen).toBeNull();
  });
});

describe("search", () => {
  it("narrows the cards as one types, says when nothing matches and clears from there", async () => {
    await zeigen({}, { tab: "einstellungen" });
    const suche = screen.getByRole("searchbox", { name: "Einstellungen durchsuchen" });
    fireEvent.input(suche, { target: { value: "hotkey" } });
    expect(screen.getAllByRole("heading", { level: 2 }).map((h) => h.textContent)).toEqual(["Diktiermodus", "Tastenkürzel"]);
    fireEvent.input(suche, { target: { value: "xyz" } });
    expect(screen.getByText('Nichts gefunden für „xyz".')).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Suche löschen" }));
    expect(screen.getAllByRole("heading", { level: 2 })).toHaveLength(19);
  });

  it("Ctrl+F from another area switches to the settings and selects the search text", async () => {
    const t = await zeigen();
    act(() => t.fenster.suchen("modell"));
    const ereignis = new KeyboardEvent("keydown", { key: "f", ctrlKey: true, cancelable: true });
    act(() => void globalThis.dispatchEvent(ereignis));
    expect(ereignis.defaultPrevented).toBe(true);
    const suche = screen.getByRole("searchbox") as HTMLInputElement;
    expect(document.activeElement).toBe(suche);
    expect([suche.selectionStart, suche.selectionEnd]).toEqual([0, "modell".length]);
  });
});

describe("saving and telling the core", () => {
  it("writes each change at once and tells the core once after a quick series", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const t = await zeigen();
    await act(async () => {
      await t.fenster.aendern({ globalShortcut: "Ctrl+Alt+D" });
      vi.advanceTimersByTime(200);
      await t.fenster.aendern({ dictationMode: true });
      vi.advanceTimersByTime(200);
      await t.fenster.aendern({ shellBefehleErlauben: true });
    });
    expect(t.schreibvorgaenge()).toBe(3);
    expect(screen.getByRole("status").textContent).toBe("Gespeichert ✓");
    expect(t.bruecke.args("update_global_shortcut")).toEqual([]);

    await act(async () => void vi.advanceTimersByTime(ABGLEICH_MS));
    await waitFor(() => expect(screen.getByRole("status").textContent).toBe(""));
    expect(t.bruecke.args("update_global_shortcut")).toEqual([
      expect.objectContaining({ shortcut: "Ctrl+Alt+D", aufnahmeModus: "umschalten" }),
    ]);
    expect(t.bruecke.args("set_dictation_mode")).toEqual([{ enabled: true }]);
    expect(t.bruecke.args("set_shell_befehle_erlaubt")).toEqual([{ erlaubt: true }]);
    expect(t.datei()).toMatchObject({ globalShortcut: "Ctrl+Alt+D", dictationMode: true, shellBefehleErlauben: true });
  });

  it("keeps what another window stored meanwhile", async () => {
    const t = await zeigen({ language: "en-US" });
    // The panel stores the floating button's place while this window is open.
    const cache = JSON.parse(localStorage.getItem(CACHE_SCHLUESSEL)!);
    localStorage.setItem(CACHE_SCHLUESSEL, JSON.stringify({ ...cache, schwebeknopfOrt: "40,50" }));
    act(() => void globalThis.dispatchEvent(new StorageEvent("storage", { key: CACHE_SCHLUESSEL })));
    expect(t.fenster.stand().werte.schwebeknopfOrt).toBe("40,50");

    await act(() => t.fenster.aendern({ dictationMode: true }));
    expect(t.datei()).toMatchObject({ language: "en-US", schwebeknopfOrt: "40,50", dictationMode: true });
  });

  it("says so when the file could not be written, and keeps the value in the window", async () => {
    const t = await zeigen();
    t.schreibenScheitert("einstellungen.json nicht schreibbar: Keine Berechtigung");
    await act(() => t.fenster.aendern({ startMinimized: true }));
    expect(screen.getByRole("status").textContent).toBe("Nicht gespeichert: einstellungen.json nicht schreibbar: Keine Berechtigung");
    expect(t.fenster.stand().werte.startMinimized).toBe(true);
  });

  it("answers the core's refusals into the window's list", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const abgelehnt = [{ feld: "focusShortcut", kuerzel: "Ctrl+Shift+F", grund: "belegt" }];
    const t = await zeigen({}, { antworten: { update_global_shortcut: () => abgelehnt } });
    await act(() => t.fenster.aendern({ focusShortcut: "Ctrl+Shift+F" }));
    await act(async () => void vi.advanceTimersByTime(ABGLEICH_MS));
    await waitFor(() => expect(t.fenster.stand().abgelehnt).toEqual(abgelehnt));
  });
});
