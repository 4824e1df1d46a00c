// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { useEffect } from "preact/hooks";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { EinstellungenProvider } from "../shared/einstellungen/einstellungen-context";
import { storeAusDatei } from "../shared/testing/einstellungen";
import type { Leiste } from "./aktionsleiste";
import { STANDARD_ANSICHTEN, type AnsichtKomponenten, type PanelAnsichtProps } from "./ansichten";
import { Panel } from "./Panel";
import { installiereTestBruecke, offen, type Antwort, type TestBruecke } from "../shared/testing/bruecke";
import { katalog, MB, meldung, modell } from "../shared/testing/modelle";
import { createKonto, type Konto } from "../shared/konto/konto";
import { KontoProvider } from "../shared/konto/konto-context";
import { fakeBackend } from "../shared/testing/backend";
import { kontoMitSitzung } from "../shared/testing/konto";
import { Speicher } from "../shared/testing/speicher";

// Views stand in for the real ones: each names itself, shows what the panel hands it and
// publishes the bar it is given.
let leisten: Partial<Record<string, Leiste>> = {};
function stub(name: string) {
  return function Stub({ setzeLeiste, zwischenablage, screenshotBild }: PanelAnsichtProps) {
    useEffect(() => {
      setzeLeiste(leisten[name] ?? null);
      return () => setzeLeiste(null);
    }, [setzeLeiste]);
    return (
      <section aria-label={name}>
        <p data-testid="ablage">{zwischenablage}</p>
        <p data-testid="bild">{screenshotBild ?? ""}</p>
        <textarea aria-label="Notiz" />
      </section>
    );
  };
}
const ANSICHTEN: AnsichtKomponenten = { mic: stub("mic"), text: stub("text"), screenshot: stub("screenshot") };

interface Start {
  datei?: Record<string, unknown>;
  sitzung?: boolean;
  /** The page's account; one with or without a session after `sitzung` otherwise. */
  konto?: Konto;
  antworten?: Record<string, Antwort>;
  zwischenablage?: () => string | null;
  ansichten?: AnsichtKomponenten;
}

const backend = fakeBackend();
let bruecke: TestBruecke;
let fehler: ReturnType<typeof vi.spyOn>;
let warnungen: ReturnType<typeof vi.spyOn>;
let meldungen: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  leisten = {};
  fehler = vi.spyOn(console, "error").mockImplementation(() => {});
  warnungen = vi.spyOn(console, "warn").mockImplementation(() => {});
  meldungen = vi.spyOn(console, "log").mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  bruecke?.entfernen();
  localStorage.clear();
  vi.restoreAllMocks();
});

/** Renders the panel as the page does: a real store loaded from the settings file. */
async function zeigen({ datei = { einfuehrungStand: 1 }, sitzung = false, konto, antworten = {}, zwischenablage, ansichten = ANSICHTEN }: Start = {}) {
  bruecke = installiereTestBruecke(antworten);
  if (zwischenablage) bruecke.zwischenablage = zwischenablage;
  const { store, zuletzt } = await storeAusDatei(datei);
  const neuLaden = vi.fn();
  render(
    <EinstellungenProvider store={store}>
      <KontoProvider konto={konto ?? (sitzung ? kontoMitSitzung("ich@beispiel.de") : createKonto(null))}>
        <Panel konto={{ sitzung, email: null, zugangsToken: null }} ansichten={ansichten} neuLaden={neuLaden} />
      </KontoProvider>
    </EinstellungenProvider>,
  );
  return { store, zuletzt, neuLaden };
}

const gezeigt = () => waitFor(() => expect(bruecke.namen()).toContain("show_main_window"));
const logZeilen = (spy: ReturnType<typeof vi.spyOn>) => spy.mock.calls.map((c: unknown[]) => c[0]);

describe("start-up decision", () => {
  it("opens the introduction when it is due and leaves the window hidden", async () => {
    await zeigen({ datei: {} });
    await waitFor(() => expect(bruecke.namen()).toContain("einfuehrung_oeffnen"));
    await new Promise((r) => setTimeout(r, 50));
    expect(bruecke.namen()).not.toContain("update_global_shortcut");
    expect(bruecke.namen()).not.toContain("set_window_bounds");
    expect(bruecke.namen()).not.toContain("show_main_window");
    expect(logZeilen(meldungen)).toContain("[STARTUP] Einführung fällig — Assistent wird geöffnet");
  });

  it.each([
    ["everything works", {}, false, []],
    ["starts minimised when asked", { startMinimized: true }, true, []],
    [
      "the placement fails",
      { set_window_bounds: () => { throw "Fenster weg"; } },
      false,
      ["[PANEL] placePanel failed:"],
    ],
    [
      "the shortcuts cannot be checked",
      { update_global_shortcut: () => { throw "Failed to unregister shortcuts: x"; } },
      false,
      ["[STARTUP] Kürzel nicht prüfbar:"],
    ],
  ] as Array<[string, Record<string, unknown>, boolean, string[]]>)(
    "registers the shortcuts, places the panel, then shows it: %s",
    async (_fall, einstellung, minimiert, geloggt) => {
      const antworten = Object.fromEntries(Object.entries(einstellung).filter(([, v]) => typeof v === "function")) as Record<string, Antwort>;
      const datei = { einfuehrungStand: 1, ...Object.fromEntries(Object.entries(einstellung).filter(([, v]) => typeof v !== "function")) };
      await zeigen({ datei, antworten });
      await gezeigt();
      const befehle = bruecke.namen().filter((n) => ["update_global_shortcut", "set_window_bounds", "show_main_window"].includes(n));
      expect(befehle).toEqual(["update_global_shortcut", "set_window_bounds", "show_main_window"]);
      expect(bruecke.aufrufe.find((a) => a.name === "update_global_shortcut")?.args).toEqual({
        shortcut: "Ctrl+Shift+Space",
        focusShortcut: "Ctrl+Shift+F",
        cancelShortcut: "Ctrl+Shift+X",
        screenshotShortcut: "Ctrl+Shift+S",
        textAnalyseShortcut: "Ctrl+Shift+T",
        aufnahmeModus: "umschalten",
      });
      // The lower right corner of the 1920 × 1040 work area below a 40 px bar.
      expect(bruecke.aufrufe.find((a) => a.name === "set_window_bounds")?.args).toEqual({ x: 1288, y: 648, width: 620, height: 420 });
      expect(bruecke.aufrufe.find((a) => a.name === "show_main_window")?.args).toEqual({ minimized: minimiert });
      expect(logZeilen(fehler)).toEqual(geloggt);
    },
  );
});

// With the real views: the dictation view's controller starts beside the panel's start.
describe("the settings reach the core once", () => {
  const SYNC = ["update_global_shortcut", "set_dictation_mode", "set_shell_befehle_erlaubt"];
  const gesendet = () => bruecke.namen().filter((n) => SYNC.includes(n));
  const diktatBereit = () =>
    waitFor(() => expect(logZeilen(meldungen)).toContain("[DIKTAT] Kernverbindung bereit, Geräte:"));

  it("at a normal start, before the panel shows", async () => {
    await zeigen({ datei: { einfuehrungStand: 1, dictationMode: true }, ansichten: STANDARD_ANSICHTEN });
    await gezeigt();
    await diktatBereit();
    expect(gesendet()).toEqual(SYNC);
    expect(bruecke.namen().indexOf("set_shell_befehle_erlaubt")).toBeLessThan(bruecke.namen().indexOf("show_main_window"));
    expect(bruecke.args("set_dictation_mode")).toEqual([{ enabled: true }]);
  });

  it("not at all while the introduction is due: it registers the shortcuts itself", async () => {
    await zeigen({ datei: {}, ansichten: STANDARD_ANSICHTEN });
    await waitFor(() => expect(bruecke.namen()).toContain("einfuehrung_oeffnen"));
    await diktatBereit();
    expect(gesendet()).toEqual([]);
  });
});

describe("refused shortcut band", () => {
  const abgelehnt = (kuerzel: string): Record<string, Antwort> => ({
    update_global_shortcut: () => [
      { feld: "focusShortcut", kuerzel: "Ctrl+Shift+F", grund: "belegt" },
      { feld: "globalShortcut", kuerzel, grund: "belegt" },
    ],
  });
  const band = () => screen.queryByText(/ist von einer anderen Anwendung belegt/);

  it("names the refused main shortcut and offers another one", async () => {
    await zeigen({ antworten: abgelehnt("Ctrl+Shift+Space") });
    await gezeigt();
    expect(band()?.textContent).toBe(
      "Das Tastenkürzel Ctrl+Shift+Space ist von einer anderen Anwendung belegt und derzeit ohne Wirkung.",
    );
    expect(logZeilen(warnungen)).toContain("[STARTUP] Aufnahmekürzel belegt:");
    fireEvent.click(screen.getByRole("button", { name: "Anderes Kürzel" }));
    expect(bruecke.aufrufe.at(-1)).toEqual({ name: "open_settings_window", args: { tab: "hotkeys" } });
  });

  it.each([
    ["the close mark", "Hinweis ausblenden", false],
    ["showing the floating button", "Schwebenden Knopf anzeigen", true],
  ])("dismissed by %s, stays away after a restart with the same combination only", async (_wie, knopf, schwebeknopf) => {
    const erster = await zeigen({ antworten: abgelehnt("Ctrl+Shift+Space") });
    await gezeigt();
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: knopf }));
    });
    expect(band()).toBeNull();
    const datei = erster.zuletzt();
    expect(datei.kuerzelHinweisWeg).toBe("Ctrl+Shift+Space");
    expect(datei.schwebeknopf ?? false).toBe(schwebeknopf);

    for (const [kuerzel, wieder] of [["Ctrl+Shift+Space", false], ["Ctrl+Alt+D", true]] as const) {
      cleanup();
      bruecke.entfernen();
      localStorage.clear();
      await zeigen({ datei, antworten: abgelehnt(kuerzel) });
      await gezeigt();
      expect(band() !== null).toBe(wieder);
    }
  });
});

describe("account and AI", () => {
  it.each([
    // session, ohneKonto, transcriptionMode, band, tabs
    [false, true, "api", true, ["Aufnahme"]],
    [false, false, "api", false, ["Aufnahme"]],
    [true, true, "api", false, ["Aufnahme", "Text", "Screenshot"]],
    [true, false, "local", false, ["Aufnahme", "Text", "Screenshot"]],
  ])("session %s, ohneKonto %s, mode %s: band %s, tabs %j", async (sitzung, ohneKonto, transcriptionMode, mitBand, tabs) => {
    await zeigen({ sitzung, datei: { einfuehrungStand: 1, ohneKonto, transcriptionMode } });
    await gezeigt();
    expect(screen.getAllByRole("tab").map((t) => t.textContent)).toEqual(tabs);
    const knopf = screen.queryByRole("button", { name: "Konto anlegen" });
    expect(knopf !== null).toBe(mitBand);
    if (knopf) {
      expect(screen.getByText("Ohne Konto bleiben Text und Screenshot aus. Das Diktat läuft unverändert.")).toBeTruthy();
      fireEvent.click(knopf);
      expect(bruecke.aufrufe.at(-1)).toEqual({ name: "erststart_oeffnen", args: { nachholen: true } });
    }
  });

  it("asks for consent in both AI views while recognition stays local, and shows them once given", async () => {
    const { zuletzt } = await zeigen({ sitzung: true, datei: { einfuehrungStand: 1, transcriptionMode: "local" } });
    await gezeigt();
    for (const [tab, titel] of [
      ["Text", "Textmodus"],
      ["Screenshot", "Screenshot-Modus"],
    ]) {
      fireEvent.click(screen.getByRole("tab", { name: tab }));
      expect(screen.getByRole("heading", { name: titel })).toBeTruthy();
      expect(screen.queryByRole("region", { name: "text" })).toBeNull();
      expect(screen.queryByRole("region", { name: "screenshot" })).toBeNull();
    }

    fireEvent.click(screen.getByRole("button", { name: "Erlauben" }));
    expect(await screen.findByRole("region", { name: "screenshot" })).toBeTruthy();
    expect(zuletzt()).toMatchObject({ kiAktionen: true, transcriptionMode: "local" });
    fireEvent.click(screen.getByRole("tab", { name: "Text" }));
    expect(screen.getByRole("region", { name: "text" })).toBeTruthy();
  });

  it("follows a sign-out in the settings window: the AI views go, back to the dictation, the band comes", async () => {
    // Two windows, each with its own client, over the storage all windows share.
    const gemeinsam = new Speicher();
    backend.fake.addUser("ich@beispiel.de", "richtig-geheim");
    const einstellungsfenster = backend.konto(gemeinsam);
    await einstellungsfenster.anmelden("ich@beispiel.de", "richtig-geheim");
    const datei = { einfuehrungStand: 1, einstellungenStand: 5, transcriptionMode: "api" };
    const { store } = await zeigen({ sitzung: true, konto: backend.konto(gemeinsam), datei });
    await gezeigt();
    fireEvent.click(screen.getByRole("tab", { name: "Text" }));
    expect(screen.getByRole("region", { name: "text" })).toBeTruthy();

    await act(async () => {
      await einstellungsfenster.abmelden();
      // What the settings window stores with it, arriving here through the shared storage.
      await store.save({ ...store.read(), ohneKonto: true });
    });
    await waitFor(() => expect(screen.getAllByRole("tab").map((t) => t.textContent)).toEqual(["Aufnahme"]));
    expect(await screen.findByRole("region", { name: "mic" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Konto anlegen" })).toBeTruthy();
  });

  it("shows the band as soon as the introduction stores that the user goes without an account", async () => {
    const { store } = await zeigen();
    await gezeigt();
    expect(screen.queryByRole("button", { name: "Konto anlegen" })).toBeNull();
    await act(async () => {
      await store.save({ ...store.read(), ohneKonto: true });
    });
    expect(screen.getByRole("button", { name: "Konto anlegen" })).toBeTruthy();
  });
});

describe("no-model notice", () => {
  const band = () => screen.queryByRole("note", { name: "Kein Sprachmodell gefunden" });

  it.each([
    // session, transcriptionMode, models, band
    [false, undefined, [], true],
    [false, "api", [], true],
    [true, "local", [], true],
    [true, "api", [], false],
    [true, undefined, [], false],
    [false, "local", ["ggml-base.bin"], false],
  ])("session %s, mode %s, models %j: band %s", async (sitzung, transcriptionMode, modelle, mitBand) => {
    const datei = { einfuehrungStand: 1, einstellungenStand: 5, transcriptionMode };
    await zeigen({ sitzung, datei, antworten: { stt_available_models: () => modelle } });
    await gezeigt();
    if (mitBand) await waitFor(() => expect(band()).not.toBeNull());
    else expect(band()).toBeNull();
  });

  it("opens the models folder, says why when that fails, and goes once a model is there when the window gains the focus", async () => {
    let modelle: string[] = [];
    let oeffnen: () => unknown = () => null;
    await zeigen({
      datei: { einfuehrungStand: 1, transcriptionMode: "local" },
      antworten: { stt_available_models: () => modelle, modellordner_oeffnen: () => oeffnen() },
    });
    await waitFor(() => expect(band()).not.toBeNull());
    expect(band()!.textContent).toContain("Laden Sie eines herunter oder legen Sie eine whisper.cpp-Modelldatei");
    expect(screen.getByRole("status").textContent).toBe("Kein Modell");

    fireEvent.click(screen.getByRole("button", { name: "Modellordner öffnen" }));
    expect(bruecke.aufrufe.at(-1)).toEqual({ name: "modellordner_oeffnen" });
    oeffnen = () => {
      throw "Modellordner nicht anlegbar: Permission denied";
    };
    fireEvent.click(screen.getByRole("button", { name: "Modellordner öffnen" }));
    expect((await screen.findByRole("alert")).textContent).toBe(
      "Der Modellordner ließ sich nicht öffnen: Modellordner nicht anlegbar: Permission denied",
    );

    window.dispatchEvent(new Event("focus"));
    await new Promise((r) => setTimeout(r, 20));
    expect(band()).not.toBeNull();
    modelle = ["ggml-base.bin"];
    window.dispatchEvent(new Event("focus"));
    await waitFor(() => expect(band()).toBeNull());
    expect(screen.getByRole("status").textContent).toBe("bereit");
  });

  it("loads the recommended model with its progress in the notice, says why a try failed, and goes once it is there", async () => {
    let modelle: string[] = [];
    let download = offen<unknown>();
    await zeigen({
      datei: { einfuehrungStand: 1, transcriptionMode: "local" },
      antworten: {
        stt_available_models: () => modelle,
        modelle_katalog: () => katalog([modell("ggml-tiny.bin"), modell("ggml-base.bin")]),
        modell_herunterladen: () => download.p,
      },
    });
    await waitFor(() => expect(band()!.textContent).toContain("„Modell laden“ holt das für diesen Rechner empfohlene Modell ggml-base.bin (142 MB)."));
    const knopf = screen.getByRole("button", { name: "Modell laden" });
    fireEvent.click(knopf);
    expect(bruecke.args("modell_herunterladen")).toEqual([{ datei: "ggml-base.bin" }]);

    act(() => bruecke.senden("modell-download", meldung("ggml-base.bin", { bytes: 71 * MB, bytesProSekunde: 2 * MB })));
    const balken = screen.getByRole("progressbar", { name: "Download von ggml-base.bin" });
    expect([balken.getAttribute("value"), balken.getAttribute("max")]).toEqual([String(71 * MB), String(142 * MB)]);
    expect(band()!.textContent).toContain("71 MB von 142 MB · 2,0 MB/s · noch 36 s");
    // The same button, now to cancel: the keyboard stays where it was.
    expect(screen.getByRole("button", { name: "Download von ggml-base.bin abbrechen" })).toBe(knopf);
    fireEvent.click(knopf);
    expect(bruecke.args("modell_download_abbrechen")).toEqual([{ datei: "ggml-base.bin" }]);

    download.ablehnen("Download fehlgeschlagen: Verbindung unterbrochen");
    expect((await screen.findByRole("alert")).textContent).toBe("ggml-base.bin: Download fehlgeschlagen: Verbindung unterbrochen");
    expect(screen.queryByRole("progressbar")).toBeNull();

    download = offen<unknown>();
    fireEvent.click(screen.getByRole("button", { name: "Modell laden" }));
    expect(screen.queryByRole("alert")).toBeNull();
    modelle = ["ggml-base.bin"];
    act(() => bruecke.senden("modell-download", meldung("ggml-base.bin", { bytes: 142 * MB, zustand: "fertig" })));
    await waitFor(() => expect(band()).toBeNull());
    expect(screen.getByRole("status").textContent).toBe("bereit");
  });

  it("names a stored model that is not in the folder and the one that stands in, and stays ready", async () => {
    await zeigen({
      datei: { einfuehrungStand: 1, transcriptionMode: "local", sttModel: "ggml-large.bin" },
      antworten: { stt_available_models: () => ["ggml-base.bin", "ggml-small-q5_1.bin"] },
    });
    const hinweis = await screen.findByRole("note", { name: "ggml-large.bin — fehlt im models-Ordner" });
    expect(hinweis.textContent).toContain("Erkannt wird stattdessen mit „ggml-small-q5_1.bin“");
    expect(band()).toBeNull();
    expect(screen.queryByRole("button", { name: "Modell laden" })).toBeNull();
    expect(screen.getByRole("status").textContent).toBe("bereit");
  });
});

describe("header", () => {
  it.each([
    ["Einstellungen", { name: "open_settings_window", args: { tab: "settings" } }],
    ["Fenster schließen", { name: "window.hide" }],
  ])("%s", async (label, aufruf) => {
    await zeigen();
    await gezeigt();
    const knopf = screen.getByRole("button", { name: label });
    fireEvent.mouseDown(knopf);
    fireEvent.click(knopf);
    expect(bruecke.aufrufe.at(-1)).toEqual(aufruf);
    expect(bruecke.namen()).not.toContain("window.startDragging");
  });

  it("moves the window when dragged by the header", async () => {
    await zeigen();
    await gezeigt();
    fireEvent.mouseDown(screen.getByRole("banner"), { button: 0 });
    expect(bruecke.aufrufe.at(-1)).toEqual({ name: "window.startDragging" });
  });

  it("offers the close button's meaning as its tooltip", async () => {
    await zeigen();
    await gezeigt();
    expect(screen.getByRole("button", { name: "Fenster schließen" }).getAttribute("title")).toBe(
      "Schließen — läuft im Infobereich weiter",
    );
  });
});

describe("action bar and keys", () => {
  function leiste(deaktiviert = false) {
    const primaer = vi.fn();
    const sekundaer = vi.fn();
    const zurueck = vi.fn();
    leisten.mic = {
      status: "Schritt 2 von 3",
      aufnahme: true,
      primaer: { label: "Einfügen", hinweis: "↵", ausfuehren: primaer, deaktiviert },
      sekundaer: { label: "Kopieren", ausfuehren: sekundaer },
      zuruecksetzen: { label: "Zurücksetzen", ausfuehren: zurueck },
    };
    return { primaer, sekundaer, zurueck };
  }

  it("shows the view's bar and withdraws it with the view", async () => {
    const { sekundaer, zurueck } = leiste();
    await zeigen({ sitzung: true });
    await gezeigt();
    const fuss = screen.getByRole("contentinfo");
    expect(fuss.querySelector(".punkt--aufnahme")).not.toBeNull();
    expect(screen.getByRole("status").textContent).toBe("Schritt 2 von 3");
    expect(screen.getByRole("button", { name: /Einfügen/ }).textContent).toBe("Einfügen↵");
    fireEvent.click(screen.getByRole("button", { name: "Kopieren" }));
    const reset = screen.getByRole("button", { name: "Zurücksetzen" });
    expect(reset.getAttribute("title")).toBe("Zurücksetzen");
    fireEvent.click(reset);
    expect([sekundaer.mock.calls.length, zurueck.mock.calls.length]).toEqual([1, 1]);

    // The text view publishes nothing here.
    fireEvent.click(screen.getByRole("tab", { name: "Text" }));
    expect(screen.getByRole("status").textContent).toBe("bereit");
    expect(fuss.querySelector(".punkt--aufnahme")).toBeNull();
    expect(fuss.querySelectorAll("button")).toHaveLength(0);
  });

  it.each([
    ["Enter on the page", "body", {}, false, 1],
    ["Enter with the primary disabled", "body", {}, true, 0],
    ["Shift+Enter", "body", { shiftKey: true }, false, 0],
    ["Ctrl+Enter", "body", { ctrlKey: true }, false, 0],
    ["Enter in a text area", "textarea", {}, false, 0],
    ["Enter on a button, which runs that button", "button", {}, false, 0],
  ])("%s", async (_fall, wo, modifikatoren, deaktiviert, laeufe) => {
    const { primaer } = leiste(deaktiviert);
    await zeigen();
    await gezeigt();
    const ziel =
      wo === "textarea" ? screen.getByLabelText("Notiz") : wo === "button" ? screen.getByRole("button", { name: "Kopieren" }) : document.body;
    ziel.focus();
    fireEvent.keyDown(ziel, { key: "Enter", ...modifikatoren });
    expect(primaer).toHaveBeenCalledTimes(laeufe);
  });

  it("hides the window on Escape, even from a text area", async () => {
    await zeigen();
    await gezeigt();
    const feld = screen.getByLabelText("Notiz");
    feld.focus();
    fireEvent.keyDown(feld, { key: "Escape" });
    expect(bruecke.aufrufe.at(-1)).toEqual({ name: "window.hide" });
  });
});

describe("navigation from the core", () => {
  it("opens a settings tab and leaves the view as it is", async () => {
    await zeigen();
    await gezeigt();
    act(() => bruecke.senden("navigate-view", "settings:hotkeys"));
    expect(bruecke.aufrufe.at(-1)).toEqual({ name: "open_settings_window", args: { tab: "hotkeys" } });
    expect(screen.getByRole("region", { name: "mic" })).toBeTruthy();
  });

  it("switches to a named view and ignores unknown names", async () => {
    await zeigen();
    await gezeigt();
    act(() => bruecke.senden("navigate-view", "screenshot"));
    expect(screen.getByRole("region", { name: "screenshot" })).toBeTruthy();
    act(() => bruecke.senden("navigate-view", "nirgends"));
    expect(screen.getByRole("region", { name: "screenshot" })).toBeTruthy();
    act(() => bruecke.senden("navigate-view", "text"));
    expect(await screen.findByRole("region", { name: "text" })).toBeTruthy();
  });

  it("takes a cropped screenshot to the screenshot view and brings the window up", async () => {
    await zeigen();
    await gezeigt();
    act(() => bruecke.senden("screenshot-crop-ready", "iVBORw0KGgo="));
    expect(screen.getByRole("region", { name: "screenshot" })).toBeTruthy();
    expect(screen.getByTestId("bild").textContent).toBe("iVBORw0KGgo=");
    expect(bruecke.aufrufe.at(-1)).toEqual({ name: "focus_main_window" });
  });

  // Closed before its page stood, the introduction never noted itself as seen: without the
  // panel noting it, the reload would open it again at once. Closed later, what it saved stays.
  it.each([
    ["before its page stood", {}, { einfuehrungStand: 1 }],
    ["after it saved a choice", { einfuehrungStand: 1, language: "en-US" }, { einfuehrungStand: 1, language: "en-US" }],
  ])("the introduction closed %s is not due after the reload", async (_, gespeichert, erwartet) => {
    const { store, zuletzt, neuLaden } = await zeigen({ datei: {} });
    await waitFor(() => expect(bruecke.namen()).toContain("einfuehrung_oeffnen"));
    await new Promise((r) => setTimeout(r, 0));
    if (Object.keys(gespeichert).length > 0) await store.save({ ...store.read(), ...gespeichert });
    bruecke.senden("erststart-fertig");
    await waitFor(() => expect(neuLaden).toHaveBeenCalledTimes(1));
    expect(zuletzt()).toMatchObject(erwartet);
  });

  it("reloads once the first-start window is done", async () => {
    const { neuLaden } = await zeigen();
    await gezeigt();
    bruecke.senden("erststart-fertig");
    expect(neuLaden).toHaveBeenCalledTimes(1);
    expect(logZeilen(meldungen)).toContain("[STARTUP] Einrichtung abgeschlossen — Panel lädt neu");
  });
});

describe("clipboard hand-over", () => {
  it("reads the clipboard at start and whenever the window gains the focus", async () => {
    let inhalt: string | null = "erster Text";
    await zeigen({ zwischenablage: () => inhalt });
    await gezeigt();
    expect(screen.getByTestId("ablage").textContent).toBe("erster Text");
    inhalt = null;
    window.dispatchEvent(new Event("focus"));
    await waitFor(() => expect(screen.getByTestId("ablage").textContent).toBe(""));
  });

  // The text shortcut while the text view is open, or while the window already has the focus:
  // the clipboard is read anew and the view made anew on it, whatever it showed before.
  it("reads the clipboard anew each time the core opens the text view, and makes the view anew on it", async () => {
    let inhalt: string | null = "alte Mail";
    await zeigen({ zwischenablage: () => inhalt });
    await gezeigt();
    const ansicht = () => screen.queryByRole("region", { name: "text" });
    for (const [kopiert, gezeigt] of [
      ["erste Mail", "erste Mail"],
      ["zweite Mail", "zweite Mail"],
      ["", "zweite Mail"],
    ]) {
      inhalt = kopiert;
      const vorher = ansicht();
      act(() => bruecke.senden("navigate-view", "text"));
      await waitFor(() => expect(ansicht()).not.toBeNull());
      await waitFor(() => expect(screen.getByTestId("ablage").textContent).toBe(gezeigt));
      // Nothing copied: the open view stays as it is.
      expect(ansicht() === vorher).toBe(kopiert === "");
    }
  });

  it("logs a failed read", async () => {
    await zeigen({
      zwischenablage: () => {
        throw new Error("kein Besitzer");
      },
    });
    await gezeigt();
    expect(logZeilen(fehler)).toContain("[CLIPBOARD] read failed:");
  });
});
