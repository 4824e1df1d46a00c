// @vitest-environment happy-dom
// The quick actions on a transcript, through the dictation view with a real settings store and
// the fake core; the chat model's answers are promises the test settles.

import { cleanup, fireEvent, render, screen, within } from "@testing-library/preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Leiste } from "../aktionsleiste";
import { KI_SYSTEMTEXTE } from "../../shared/ki-texte";
import { KiFehler, type KiTextAnfrage } from "../../shared/ki-anfrage";
import type { KontoZustand } from "../../shared/konto";
import { AKTUELLER_STAND, CACHE_SCHLUESSEL, createSettingsStore, type Einstellungen, type SettingsStore } from "../../shared/settings";
import { SettingsProvider } from "../../shared/settings-context";
import { DiktatAnsicht } from "./DiktatAnsicht";
import { offen, Speicher, testkernEinsetzen, type Testkern } from "./testkern";

let kern: Testkern;

beforeEach(() => {
  vi.useFakeTimers();
  kern = testkernEinsetzen();
  sessionStorage.clear();
});
afterEach(() => {
  cleanup();
  kern.entfernen();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const MIT_SITZUNG: KontoZustand = { sitzung: true, email: "anna@example.org", zugangsToken: "tok" };
const OHNE_SITZUNG: KontoZustand = { sitzung: false, email: null, zugangsToken: null };

/** A loaded store holding `werte`, with the administrator's policy when one is given. */
async function storeMit(werte: Partial<Einstellungen>, richtlinie: object | null = null): Promise<SettingsStore> {
  const storage = new Speicher();
  storage.setItem(CACHE_SCHLUESSEL, JSON.stringify(werte));
  const store = createSettingsStore({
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
  kern.antwort("transcribe_audio", () => "Hallo Welt");
  const store = await storeMit({ einfuehrungStand: 1, einstellungenStand: AKTUELLER_STAND, ...werte }, richtlinie);
  const anfragen: { anfrage: KiTextAnfrage; antwort: ReturnType<typeof offen<string>> }[] = [];
  const ki = vi.fn((anfrage: KiTextAnfrage) => {
    const antwort = offen<string>();
    anfragen.push({ anfrage, antwort });
    return antwort.p;
  });
  const setzeLeiste = vi.fn<(l: Leiste | null) => void>();
  render(
    <SettingsProvider store={store}>
      <DiktatAnsicht setzeLeiste={setzeLeiste} umgebung={{ konto: async () => konto, ki }} />
    </SettingsProvider>,
  );
  const leiste = () => setzeLeiste.mock.lastCall![0]!;
  await warten();
  await act(() => leiste().primaer!.ausfuehren());
  await warten();
  await act(() => leiste().primaer!.ausfuehren());
  await warten();
  return { store, anfragen, ki, leiste };
}

const warten = (ms = 0) =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
const chips = () => {
  const gruppe = screen.queryByRole("group", { name: "Aktionen auf dem Transkript" });
  return gruppe ? within(gruppe).getAllByRole<HTMLButtonElement>("button") : [];
};
const chip = (name: string) => screen.getByRole<HTMLButtonElement>("button", { name });
const klick = async (el: HTMLElement) => {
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
    await klick(chip("Rechtschreibung"));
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
    await klick(chip("Nachschlagen"));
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
    expect(leiste()).toMatchObject({ status: "schritt 3 von 3", primaer: { label: "Einfügen", hinweis: "↵" } });

    fireEvent.input(ergebnis, { target: { value: "Hallo, Welt." } });
    kern.aufrufe.length = 0;
    await act(() => leiste().primaer!.ausfuehren());
    await warten();
    expect(kern.namen()).toEqual(["zwischenablage_sichern", "zwischenablage.schreiben", "text_einfuegen"]);
    expect(kern.args("zwischenablage.schreiben")).toEqual([{ text: "Hallo, Welt." }]);
    await act(() => leiste().sekundaer!.ausfuehren());
    await warten();
    expect(kern.args("zwischenablage.schreiben").at(-1)).toEqual({ text: "Hallo, Welt." });
    expect(screen.getByRole("status").textContent).toBe("✓ In Zwischenablage kopiert");

    // "ändern" drops the result and opens the transcript with its chips again.
    await klick(screen.getByRole("button", { name: "ändern" }));
    expect(screen.queryByLabelText("Ergebnis der Aktion")).toBeNull();
    expect(screen.getByLabelText<HTMLTextAreaElement>("Transkript").value).toBe("  Hallo  Welt \n");
    expect(leiste()).toMatchObject({ status: "schritt 2 von 3" });
    await act(() => leiste().sekundaer!.ausfuehren());
    await warten();
    expect(kern.args("zwischenablage.schreiben").at(-1)).toEqual({ text: "  Hallo  Welt \n" });
    expect(screen.getByRole("status").textContent).toBe("✓ Text in Zwischenablage kopiert!");

    // "ansehen" on the transcript's summary does the same from the other end.
    await klick(chip("Formell"));
    await act(() => anfragen[1]!.antwort.erfuellen("Sehr geehrte Welt"));
    await warten();
    expect(screen.getByText("Formell")).toBeTruthy();
    await klick(screen.getByRole("button", { name: "ansehen" }));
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
    await klick(chip(label));
    expect(anfragen[0]!.anfrage).toMatchObject({ text: "Hallo Welt", ...erwartet });
  });

  it.each<[string, unknown, string]>([
    ["an AI error shows its message", new KiFehler("netz"), "Keine Verbindung. Text und Screenshot brauchen Internet; das Diktat läuft weiter."],
    ["anything else is unknown", new TypeError("kaputt"), "Unbekannter Fehler"],
  ])("a failure: %s, and the transcript stays for another try", async (_, fehler, zeile) => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    const { anfragen, leiste } = await nachDiktat();
    await klick(chip("Nachschlagen"));
    await act(() => anfragen[0]!.antwort.ablehnen(fehler));
    await warten();
    expect(screen.getByRole("alert").textContent).toBe(zeile);
    expect(log).toHaveBeenCalledWith("[ACTION] nachschlagen failed:", fehler);
    expect(screen.queryByLabelText("Ergebnis der Aktion")).toBeNull();
    expect(screen.getByLabelText<HTMLTextAreaElement>("Transkript").value).toBe("Hallo Welt");
    expect(leiste()).toMatchObject({ status: "schritt 2 von 3", primaer: { label: "Einfügen" } });

    // The next run clears the error line.
    await klick(chip("Nachschlagen"));
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("warns about an emptied transcript instead of asking", async () => {
    const { ki } = await nachDiktat();
    fireEvent.input(screen.getByLabelText("Transkript"), { target: { value: " \n " } });
    await klick(chip("Rechtschreibung"));
    expect(ki).not.toHaveBeenCalled();
    expect(screen.getByRole("status").textContent).toBe("⚠ Kein Text vorhanden.");
  });

  it("drops an answer that arrives after the reset", async () => {
    const { anfragen, leiste } = await nachDiktat();
    await klick(chip("Rechtschreibung"));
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
    await act(() => store.save({ ...store.read(), kiAktionen: true }));
    expect(chips().map((c) => c.textContent)).toEqual(["Rechtschreibung", "Nachschlagen"]);
  });
});
