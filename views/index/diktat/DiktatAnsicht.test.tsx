// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen, within } from "@testing-library/preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Leiste } from "../aktionsleiste";
import { KI_SYSTEMTEXTE } from "../../shared/ki/texte";
import { KiFehler, type KiTextAnfrage } from "../../shared/ki/anfrage";
import type { KontoZustand } from "../../shared/konto/konto";
import {
  AKTUELLER_STAND,
  CACHE_SCHLUESSEL,
  createEinstellungenStore,
  type Einstellungen,
  type EinstellungenStore,
} from "../../shared/einstellungen/einstellungen";
import { EinstellungenProvider } from "../../shared/einstellungen/einstellungen-context";
import { DiktatAnsicht } from "./DiktatAnsicht";
import { testStore } from "../../shared/testing/einstellungen";
import { installiereTestBruecke, offen, type TestBruecke } from "../../shared/testing/bruecke";
import { Speicher } from "../../shared/testing/speicher";

let bruecke: TestBruecke;

beforeEach(() => {
  vi.useFakeTimers();
  bruecke = installiereTestBruecke();
  sessionStorage.clear();
});
afterEach(() => {
  cleanup();
  bruecke.entfernen();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function zeigen(werte: Partial<Einstellungen> = {}) {
  const { store } = testStore({ einfuehrungStand: 1, ...werte });
  const setzeLeiste = vi.fn<(l: Leiste | null) => void>();
  const ansicht = render(
    <EinstellungenProvider store={store}>
      <DiktatAnsicht setzeLeiste={setzeLeiste} />
    </EinstellungenProvider>,
  );
  const leiste = () => setzeLeiste.mock.lastCall![0];
  return { ansicht, setzeLeiste, leiste };
}

const warten = (ms = 0) =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
const klick = (l: Leiste | null, welche: "primaer" | "sekundaer" | "zuruecksetzen") => act(() => l![welche]!.ausfuehren());

describe("dictation view", () => {
  it("publishes its footer and shows its steps through one dictation", async () => {
    const { leiste, ansicht } = zeigen({ globalShortcut: "Ctrl+Alt+D" });
    await warten();
    expect(leiste()).toMatchObject({
      status: null,
      aufnahme: false,
      primaer: { label: "Aufnahme starten", hinweis: "Ctrl Alt D", deaktiviert: false },
      sekundaer: null,
      zuruecksetzen: null,
    });
    expect(screen.getByText("Klicken oder Ctrl Alt D drücken")).toBeTruthy();

    await klick(leiste(), "primaer");
    await warten(2000);
    expect(leiste()).toMatchObject({
      status: "Aufnahme",
      aufnahme: true,
      primaer: { label: "Beenden und einfügen", hinweis: "Ctrl Alt D" },
      sekundaer: { label: "Abbrechen" },
    });
    expect(screen.getByText("Aufnahme läuft")).toBeTruthy();
    expect(screen.getByText("0:02")).toBeTruthy();
    expect(screen.getByText("Ctrl Alt D beendet und fügt an der Cursorposition ein")).toBeTruthy();
    const balken = ansicht.container.querySelectorAll<HTMLElement>(".diktat-balken");
    expect([...balken].map((b) => b.style.animationDelay)).toEqual(Array.from({ length: 9 }, (_, i) => `${i * 90}ms`));

    await klick(leiste(), "primaer");
    await warten();
    expect(leiste()).toMatchObject({
      status: "Schritt 2 von 3",
      aufnahme: false,
      primaer: { label: "Einfügen", hinweis: "↵" },
      sekundaer: { label: "Kopieren" },
      zuruecksetzen: { label: "Zurücksetzen" },
    });
    expect(screen.getByText("Aufnahme")).toBeTruthy();
    expect(screen.getByText("0:02")).toBeTruthy();
    const feld = screen.getByLabelText<HTMLTextAreaElement>("Transkript");
    expect(feld.value).toBe("Hallo Welt");

    // The user's edit is what "Einfügen" inserts.
    bruecke.aufrufe.length = 0;
    fireEvent.input(feld, { target: { value: "Hallo schöne Welt" } });
    await klick(leiste(), "primaer");
    await warten();
    expect(bruecke.args("clipboard.writeText")).toEqual([{ text: "Hallo schöne Welt " }]);
    expect(bruecke.args("text_einfuegen")).toEqual([{ wiederherstellen: true, verstecken: true, sperrliste: "" }]);

    await klick(leiste(), "sekundaer");
    await warten();
    expect(screen.getByRole("status").textContent).toBe("✓ Text in Zwischenablage kopiert!");

    await klick(leiste(), "zuruecksetzen");
    expect(screen.queryByLabelText("Transkript")).toBeNull();
    expect(leiste()).toMatchObject({ primaer: { label: "Aufnahme starten" } });
  });

  it("while transcribing offers the cancel and shows the progress", async () => {
    const text = offen<string>();
    bruecke.antwort("transcribe_local", () => text.p);
    const { leiste } = zeigen({ aufnahmeModus: "halten" });
    await warten();
    await klick(leiste(), "primaer");
    await warten();
    expect(screen.getByText("Ctrl ⇧ Space loslassen beendet und fügt an der Cursorposition ein")).toBeTruthy();
    await klick(leiste(), "primaer");
    await act(() => bruecke.senden("stt-progress", 40));
    expect(leiste()).toMatchObject({
      status: "transkribiere 40 %",
      primaer: { label: "Aufnahme starten", deaktiviert: true },
      sekundaer: { label: "Abbrechen" },
    });
    expect(screen.getByText("Transkribiere… 40 %")).toBeTruthy();

    await klick(leiste(), "sekundaer");
    expect(bruecke.args("stt_cancel")).toHaveLength(1);
    expect(screen.getByRole("status").textContent).toBe("⚠ Transkription abgebrochen");
  });

  it("shows a failed recognition as an error in the status line, with nothing to insert or copy", async () => {
    bruecke.antwort("transcribe_local", () => {
      throw "Kein Modell im models-Ordner gefunden.";
    });
    const { leiste, ansicht } = zeigen();
    await warten();
    await klick(leiste(), "primaer");
    await warten();
    await klick(leiste(), "primaer");
    await warten();
    const zeile = screen.getByRole("status");
    expect(zeile.textContent).toBe("✕ Fehler bei der Transkription: Kein Modell im models-Ordner gefunden.");
    expect(zeile.classList.contains("diktat-meldung-fehler")).toBe(true);
    expect(screen.queryByLabelText("Transkript")).toBeNull();
    expect(ansicht.container.textContent).not.toContain("Einfügen");
    expect(leiste()).toMatchObject({ primaer: { label: "Aufnahme starten" }, sekundaer: null, zuruecksetzen: null });
  });

  it("takes the stop keys from anywhere in the window", async () => {
    const { leiste } = zeigen();
    await warten();
    await klick(leiste(), "primaer");
    await warten();
    fireEvent.keyDown(window, { key: "Escape" });
    await warten();
    expect(bruecke.args("stop_recording")).toHaveLength(1);
    expect(bruecke.args("transcribe_local")).toHaveLength(0);
    expect(screen.getByRole("status").textContent).toBe("✓ Aufnahme gespeichert");
  });

  it("going away while recording stops the recording untranscribed and withdraws the footer", async () => {
    const { leiste, ansicht, setzeLeiste } = zeigen();
    await warten();
    await klick(leiste(), "primaer");
    await warten();
    ansicht.unmount();
    await warten();
    expect(setzeLeiste).toHaveBeenLastCalledWith(null);
    expect(bruecke.args("stop_recording")).toHaveLength(1);
    expect(bruecke.args("transcribe_local")).toHaveLength(0);
    bruecke.senden("start-background-recording");
    await warten();
    expect(bruecke.args("start_recording")).toHaveLength(1);
  });
});

// The quick actions on a transcript, with a real settings store and the fake core; the chat
// model's answers are promises the test settles.

const MIT_SITZUNG: KontoZustand = { sitzung: true, email: "anna@example.org", zugangsToken: "tok" };
const OHNE_SITZUNG: KontoZustand = { sitzung: false, email: null, zugangsToken: null };

/** A loaded store holding `werte`, with the administrator's policy when one is given. */
async function storeMit(werte: Partial<Einstellungen>, richtlinie: object | null = null): Promise<EinstellungenStore> {
  const storage = new Speicher();
  storage.setItem(CACHE_SCHLUESSEL, JSON.stringify(werte));
  const store = createEinstellungenStore({
    storage,
    ereignisse: new EventTarget(),
    commands: {
      einstellungenLesen: async () => null,
      einstellungenSchreiben: async () => null,
      richtlinieLesen: async () => (richtlinie ? JSON.stringify(richtlinie) : null),
    },
  });
  await store.load();
  return store;
}

interface Aufbau {
  werte?: Partial<Einstellungen>;
  richtlinie?: object | null;
  konto?: KontoZustand;
}

/** The view after one dictation that gave "Hallo Welt"; every AI request waits for the test. */
async function nachDiktat({ werte = {}, richtlinie = null, konto = MIT_SITZUNG }: Aufbau = {}) {
  vi.spyOn(console, "log").mockImplementation(() => {});
  // With the policy's key the recording goes to OpenAI through the core.
  bruecke.antwort("transcribe_audio", () => "Hallo Welt");
  const store = await storeMit({ einfuehrungStand: 1, einstellungenStand: AKTUELLER_STAND, ...werte }, richtlinie);
  const anfragen: { anfrage: KiTextAnfrage; antwort: ReturnType<typeof offen<string>> }[] = [];
  const ki = vi.fn((anfrage: KiTextAnfrage) => {
    const antwort = offen<string>();
    anfragen.push({ anfrage, antwort });
    return antwort.p;
  });
  const setzeLeiste = vi.fn<(l: Leiste | null) => void>();
  render(
    <EinstellungenProvider store={store}>
      <DiktatAnsicht setzeLeiste={setzeLeiste} umgebung={{ konto: async () => konto, ki }} />
    </EinstellungenProvider>,
  );
  const leiste = () => setzeLeiste.mock.lastCall![0]!;
  await warten();
  await act(() => leiste().primaer!.ausfuehren());
  await warten();
  await act(() => leiste().primaer!.ausfuehren());
  await warten();
  return { store, anfragen, ki, leiste };
}

const chips = () => {
  const gruppe = screen.queryByRole("group", { name: "Aktionen auf dem Transkript" });
  return gruppe ? within(gruppe).getAllByRole<HTMLButtonElement>("button") : [];
};
const chip = (name: string) => screen.getByRole<HTMLButtonElement>("button", { name });
const drueck = async (el: HTMLElement) => {
  fireEvent.click(el);
  await warten();
};

describe("quick actions on the transcript", () => {
  it("runs an action, shows its result as the third step, and inserts and copies that result", async () => {
    const { anfragen, leiste } = await nachDiktat({
      werte: { customActions: [{ id: "c1", name: "Formell", prompt: "Formuliere formell." }, { id: "c2", name: "", prompt: " " }] },
    });
    expect(chips().map((c) => [c.textContent, c.disabled])).toEqual([
      ["Rechtschreibung", false],
      ["Nachschlagen", false],
      ["Formell", false],
      ["Unbenannt", true],
    ]);

    fireEvent.input(screen.getByLabelText("Transkript"), { target: { value: "  Hallo  Welt \n" } });
    await drueck(chip("Rechtschreibung"));
    expect(anfragen.map((a) => a.anfrage)).toEqual([
      { text: "Hallo  Welt", systemtext: KI_SYSTEMTEXTE.korrektur, modell: "gpt-4o-mini", schluessel: null },
    ]);
    // Running: one request at a time, nothing final to insert yet.
    expect(screen.getByText("Wird verarbeitet…")).toBeTruthy();
    expect(chips().map((c) => c.disabled)).toEqual([true, true, true, true]);
    expect(leiste()).toMatchObject({
      status: "verarbeite",
      primaer: { label: "Einfügen", deaktiviert: true },
      sekundaer: { label: "Kopieren" },
    });
    await drueck(chip("Nachschlagen"));
    expect(anfragen).toHaveLength(1);

    await act(() => anfragen[0]!.antwort.erfuellen("Hallo Welt."));
    await warten();
    expect(screen.queryByText("Wird verarbeitet…")).toBeNull();
    expect(screen.queryByLabelText("Transkript")).toBeNull();
    expect(screen.getByText("11 Zeichen")).toBeTruthy();
    expect(screen.getByText("Aktion")).toBeTruthy();
    expect(screen.getByText("Rechtschreibung")).toBeTruthy();
    const ergebnis = screen.getByLabelText<HTMLTextAreaElement>("Ergebnis der Aktion");
    expect(ergebnis.value).toBe("Hallo Welt.");
    expect(leiste()).toMatchObject({ status: "Schritt 3 von 3", primaer: { label: "Einfügen", hinweis: "↵" } });

    fireEvent.input(ergebnis, { target: { value: "Hallo, Welt." } });
    bruecke.aufrufe.length = 0;
    await act(() => leiste().primaer!.ausfuehren());
    await warten();
    expect(bruecke.namen()).toEqual(["zwischenablage_sichern", "clipboard.writeText", "text_einfuegen"]);
    expect(bruecke.args("clipboard.writeText")).toEqual([{ text: "Hallo, Welt. " }]);
    await act(() => leiste().sekundaer!.ausfuehren());
    await warten();
    expect(bruecke.args("clipboard.writeText").at(-1)).toEqual({ text: "Hallo, Welt." });
    expect(screen.getByRole("status").textContent).toBe("✓ In Zwischenablage kopiert");

    // "ändern" drops the result and opens the transcript with its chips again.
    await drueck(screen.getByRole("button", { name: "ändern" }));
    expect(screen.queryByLabelText("Ergebnis der Aktion")).toBeNull();
    expect(screen.getByLabelText<HTMLTextAreaElement>("Transkript").value).toBe("  Hallo  Welt \n");
    expect(leiste()).toMatchObject({ status: "Schritt 2 von 3" });
    await act(() => leiste().sekundaer!.ausfuehren());
    await warten();
    expect(bruecke.args("clipboard.writeText").at(-1)).toEqual({ text: "  Hallo  Welt \n" });
    expect(screen.getByRole("status").textContent).toBe("✓ Text in Zwischenablage kopiert!");

    // "ansehen" on the transcript's summary does the same from the other end.
    await drueck(chip("Formell"));
    await act(() => anfragen[1]!.antwort.erfuellen("Sehr geehrte Welt"));
    await warten();
    expect(screen.getByText("Formell")).toBeTruthy();
    await drueck(screen.getByRole("button", { name: "ansehen" }));
    expect(screen.queryByLabelText("Ergebnis der Aktion")).toBeNull();
    expect(screen.getByLabelText("Transkript")).toBeTruthy();
  });

  it.each<[string, Aufbau, string, Partial<KiTextAnfrage>]>([
    ["the stored correction prompt, trimmed", { werte: { spellcheckPrompt: "  Nur Tippfehler.  " } }, "Rechtschreibung", { systemtext: "Nur Tippfehler." }],
    ["a blank look-up prompt falls back", { werte: { lookupPrompt: "   " } }, "Nachschlagen", { systemtext: KI_SYSTEMTEXTE.nachschlagen }],
    [
      "a custom action's own prompt and the chosen model",
      { werte: { textAnalyseModel: "gpt-4.1", customActions: [{ id: "k", name: "Kürzen", prompt: "Kürze." }] } },
      "Kürzen",
      { systemtext: "Kürze.", modell: "gpt-4.1" },
    ],
    ["the policy's key, trimmed", { richtlinie: { openaiApiKey: " sk-firma " } }, "Nachschlagen", { schluessel: "sk-firma" }],
  ])("asks with %s", async (_, aufbau, label, erwartet) => {
    const { anfragen } = await nachDiktat(aufbau);
    await drueck(chip(label));
    expect(anfragen[0]!.anfrage).toMatchObject({ text: "Hallo Welt", ...erwartet });
  });

  it.each<[string, unknown, string]>([
    ["an AI error shows its message", new KiFehler("netz"), "Keine Verbindung. Text und Screenshot brauchen Internet; das Diktat läuft weiter."],
    ["anything else is unknown", new TypeError("kaputt"), "Unbekannter Fehler"],
  ])("a failure: %s, and the transcript stays for another try", async (_, fehler, zeile) => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    const { anfragen, leiste } = await nachDiktat();
    await drueck(chip("Nachschlagen"));
    await act(() => anfragen[0]!.antwort.ablehnen(fehler));
    await warten();
    expect(screen.getByRole("alert").textContent).toBe(zeile);
    expect(log).toHaveBeenCalledWith("[ACTION] nachschlagen failed:", fehler);
    expect(screen.queryByLabelText("Ergebnis der Aktion")).toBeNull();
    expect(screen.getByLabelText<HTMLTextAreaElement>("Transkript").value).toBe("Hallo Welt");
    expect(leiste()).toMatchObject({ status: "Schritt 2 von 3", primaer: { label: "Einfügen" } });

    // The next run clears the error line.
    await drueck(chip("Nachschlagen"));
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("warns about an emptied transcript instead of asking", async () => {
    const { ki } = await nachDiktat();
    fireEvent.input(screen.getByLabelText("Transkript"), { target: { value: " \n " } });
    await drueck(chip("Rechtschreibung"));
    expect(ki).not.toHaveBeenCalled();
    expect(screen.getByRole("status").textContent).toBe("⚠ Kein Text vorhanden.");
  });

  it("drops an answer that arrives after the reset", async () => {
    const { anfragen, leiste } = await nachDiktat();
    await drueck(chip("Rechtschreibung"));
    await act(() => leiste().zuruecksetzen!.ausfuehren());
    await act(() => anfragen[0]!.antwort.erfuellen("zu spät"));
    await warten();
    expect(screen.queryByText("zu spät")).toBeNull();
    expect(screen.queryByLabelText("Ergebnis der Aktion")).toBeNull();
    expect(leiste()).toMatchObject({ status: null, primaer: { label: "Aufnahme starten" } });
  });

  it.each<[string, Aufbau, boolean]>([
    ["without a session", { konto: OHNE_SITZUNG }, false],
    ["with local recognition and no consent", { werte: { transcriptionMode: "local" } }, false],
    ["with local recognition and consent", { werte: { transcriptionMode: "local", kiAktionen: true } }, true],
    ["with remote recognition", { werte: { transcriptionMode: "api" } }, true],
  ])("are offered %s: %s", async (_, aufbau, gezeigt) => {
    await nachDiktat(aufbau);
    expect(chips().length > 0).toBe(gezeigt);
  });

  it("appear once consent is given, without a restart", async () => {
    const { store } = await nachDiktat({ werte: { transcriptionMode: "local" } });
    expect(chips()).toEqual([]);
    await act(async () => {
      await store.save({ ...store.read(), kiAktionen: true });
    });
    expect(chips().map((c) => c.textContent)).toEqual(["Rechtschreibung", "Nachschlagen"]);
  });
});
