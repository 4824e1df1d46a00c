// Test support: the real panel with a session, its real text and screenshot views, and
// fake requests to the chat model in their place. The dictation view is left out.

import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, expect, vi, type MockInstance } from "vitest";
import type { KiScreenshotAnfrage, KiTextAnfrage } from "../../shared/ki/anfrage";
import { EinstellungenProvider } from "../../shared/einstellungen/einstellungen-context";
import { storeAusDatei } from "../../shared/testing/einstellungen";
import type { AnsichtKomponenten } from "../ansichten";
import { Panel } from "../Panel";
import { ScreenshotAnsicht } from "../screenshot/ScreenshotAnsicht";
import { installiereTestBruecke, type TestBruecke } from "../../shared/testing/bruecke";
import { KontoProvider } from "../../shared/konto/konto-context";
import { kontoMitSitzung } from "../../shared/testing/konto";
import { TextAnsicht } from "../text/TextAnsicht";

export interface KiPanelStart {
  datei?: Record<string, unknown>;
  richtlinie?: Record<string, unknown> | null;
  zwischenablage?: string;
}

/** For a test file of one view: sets up and clears away around every test, and shows the panel on that view. */
export function kiAnsichtTesten(ansicht: "text" | "screenshot") {
  let bruecke: TestBruecke | undefined;
  const r = {
    fehler: undefined as unknown as MockInstance<typeof console.error>,
    bruecke: () => bruecke!,
    async zeigen(start: KiPanelStart = {}) {
      const p = await kiPanelZeigen(ansicht, start);
      bruecke = p.bruecke;
      return p;
    },
  };
  beforeEach(() => {
    r.fehler = vi.spyOn(console, "error").mockImplementation(() => {});
    vi.spyOn(console, "log").mockImplementation(() => {});
  });
  afterEach(() => {
    cleanup();
    bruecke?.entfernen();
    localStorage.clear();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });
  return r;
}

async function kiPanelZeigen(ansicht: "text" | "screenshot", { datei = {}, richtlinie = null, zwischenablage = "" }: KiPanelStart) {
  const bruecke: TestBruecke = installiereTestBruecke();
  let ablage = zwischenablage;
  bruecke.zwischenablage = () => ablage;
  // Consent given: the AI views show whichever way speech is recognised.
  const { store } = await storeAusDatei({ einfuehrungStand: 1, kiAktionen: true, ...datei }, richtlinie);
  const text = vi.fn<(a: KiTextAnfrage) => Promise<string>>();
  const bild = vi.fn<(a: KiScreenshotAnfrage) => Promise<string>>();
  const ansichten: AnsichtKomponenten = {
    text: (p) => <TextAnsicht {...p} anfrage={text} />,
    screenshot: (p) => <ScreenshotAnsicht {...p} anfrage={bild} />,
  };
  render(
    <EinstellungenProvider store={store}>
      <KontoProvider konto={kontoMitSitzung("ich@beispiel.de")}>
        <Panel konto={{ sitzung: true, email: "ich@beispiel.de", zugangsToken: "t" }} ansichten={ansichten} />
      </KontoProvider>
    </EinstellungenProvider>,
  );
  await waitFor(() => expect(bruecke.namen()).toContain("show_main_window"));
  fireEvent.click(screen.getByRole("tab", { name: ansicht === "text" ? "Text" : "Screenshot" }));

  return {
    bruecke,
    store,
    text,
    bild,
    /** The clipboard changes and the window gains the focus, as when the user comes back. */
    async zwischenablageNeu(neu: string) {
      ablage = neu;
      await act(async () => {
        window.dispatchEvent(new Event("focus"));
      });
    },
  };
}

/** The footer as the user reads it: status text and the buttons from left to right. */
export function fuss() {
  const leiste = screen.getByRole("group", { name: "Aktionen" });
  return {
    status: screen.getByRole("status").textContent,
    knoepfe: [...leiste.querySelectorAll("button")].map((b) => {
      const label = b.textContent || b.getAttribute("aria-label");
      return b.disabled ? `(${label})` : label;
    }),
  };
}

/** Clicks a footer button by its label (the hint beside it included). */
export async function fussKlick(label: string) {
  const leiste = screen.getByRole("group", { name: "Aktionen" });
  const knopf = [...leiste.querySelectorAll("button")].find((b) => (b.textContent || b.getAttribute("aria-label")) === label);
  if (!knopf) throw new Error(`kein Knopf „${label}“ im Fuß`);
  await act(async () => {
    fireEvent.click(knopf);
  });
}

/** A click on any control by its role and name, waiting for what follows. */
export async function klick(rolle: "button" | "tab", name: string | RegExp) {
  await act(async () => {
    fireEvent.click(screen.getByRole(rolle, { name }));
  });
}

export async function tippen(feld: HTMLElement, wert: string) {
  await act(async () => {
    fireEvent.input(feld, { target: { value: wert } });
  });
}

/** The small action ("ändern", "ansehen") of a finished step's summary row. */
export async function zeileKlick(titel: string) {
  const zeile = screen.getByRole("group", { name: titel });
  await act(async () => {
    fireEvent.click(within(zeile).getByRole("button"));
  });
}
