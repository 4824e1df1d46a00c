// @vitest-environment happy-dom
// The cards "Spracherkennung", "Transkript-Nachbearbeitung", "Audio" and "Tastenkürzel".
import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import { fensterZeigen } from "../testfenster";
import { ABGLEICH_MS } from "../zustand";

// The usage events the cards report, instead of the backend.
const gemeldet = vi.hoisted(() => [] as [string, unknown][]);
vi.mock("../../shared/backend/telemetrie", async (original) => ({
  ...(await original<typeof import("../../shared/backend/telemetrie")>()),
  ereignisSenden: (name: string, daten?: unknown) => void gemeldet.push([name, daten]),
}));

afterEach(() => {
  gemeldet.length = 0;
  vi.useRealTimers();
});

/** A record of the current level, so no migration changes what the test stored. */
function zeigen(datei: Record<string, unknown>, o: Parameters<typeof fensterZeigen>[1]) {
  return fensterZeigen({ einstellungenStand: 5, ...datei }, o);
}

/** What a screen reader reads with the control besides its name. */
function beschreibung(element: HTMLElement): string {
  return (element.getAttribute("aria-describedby") ?? "")
    .split(" ")
    .map((id) => document.getElementById(id)?.textContent ?? "")
    .join(" ");
}

const auswahl = (name: string) => screen.getByRole("combobox", { name }) as HTMLSelectElement;
const optionen = (name: string) => [...auswahl(name).options].map((o) => o.textContent);
const gewaehlt = (name: string) => auswahl(name).selectedOptions[0]?.textContent;
const waehlen = (name: string, wert: string) => fireEvent.change(auswahl(name), { target: { value: wert } });

describe("Spracherkennung", () => {
  const lokal = { transcriptionMode: "local" };

  it("via the relay: the relay's help and, only under a policy key, the key note; switching shows the local groups", async () => {
    const t = await zeigen(
      { transcriptionMode: "api" },
      { karte: "spracherkennung", richtlinie: { openaiApiKey: "sk-firma" }, angemeldet: "ich@beispiel.de" },
    );
    expect((screen.getByRole("radio", { name: "Über WortFang-Cloud" }) as HTMLInputElement).checked).toBe(true);
    expect(screen.getByText("Die Aufnahme wird dafür an Norvano übertragen und von dort an OpenAI weitergegeben.")).toBeTruthy();
    expect(screen.getByText(/^🔒 Eigener OpenAI-Zugang, von Ihrer IT-Abteilung festgelegt\./)).toBeTruthy();
    expect(screen.queryByRole("combobox", { name: "Erkennung" })).toBeNull();

    fireEvent.click(screen.getByRole("radio", { name: "Auf diesem Gerät" }));
    await waitFor(() => expect(t.datei()).toMatchObject({ transcriptionMode: "local" }));
    expect(screen.getByRole("combobox", { name: "Erkennung" })).toBeTruthy();
    expect(screen.queryByText(/Norvano übertragen/)).toBeNull();
    expect(screen.queryByText(/Eigener OpenAI-Zugang/)).toBeNull();

    cleanup();
    await zeigen({ transcriptionMode: "api" }, { karte: "spracherkennung", angemeldet: "ich@beispiel.de" });
    expect(screen.queryByText(/Eigener OpenAI-Zugang/)).toBeNull();
  });

  it("without an account the relay cannot be reached: the model choice stays, with a word why", async () => {
    await zeigen({}, { karte: "spracherkennung" });
    expect((screen.getByRole("radio", { name: "Über WortFang-Cloud" }) as HTMLInputElement).checked).toBe(true);
    expect(screen.getByText(/Solange Sie nicht angemeldet sind, wird auf diesem Gerät erkannt/)).toBeTruthy();
    expect(screen.getByRole("combobox", { name: "Erkennung" })).toBeTruthy();
  });

  it("reports the language as language", async () => {
    const t = await zeigen({}, { karte: "spracherkennung" });
    expect(optionen("Erkennungssprache")).toEqual(["Deutsch", "English (US)", "English (UK)", "Español", "Français"]);
    waehlen("Erkennungssprache", "fr-FR");
    await waitFor(() => expect(gemeldet).toContainEqual(["settings_changed", { setting: "language" }]));
    expect(t.datei()).toMatchObject({ language: "fr-FR" });
  });

  it("offers Standard while no model is stored, then the folder's files, and reports the choice as stt_model", async () => {
    const t = await zeigen(lokal, { karte: "spracherkennung", antworten: { stt_available_models: () => ["ggml-base.bin", "ggml-small-q5_1.bin"] } });
    expect(optionen("Erkennung")).toEqual(["Standard", "ggml-base.bin", "ggml-small-q5_1.bin"]);
    expect(gewaehlt("Erkennung")).toBe("Standard");
    waehlen("Erkennung", "ggml-base.bin");
    await waitFor(() => expect(gemeldet).toContainEqual(["settings_changed", { setting: "stt_model" }]));
    expect(t.datei()).toMatchObject({ sttModel: "ggml-base.bin" });
    expect(optionen("Erkennung")).toEqual(["ggml-base.bin", "ggml-small-q5_1.bin"]);
  });

  it("keeps a stored model that is not in the folder selected, named as missing, with the panel's notice", async () => {
    await zeigen({ ...lokal, sttModel: "ggml-large.bin" }, { karte: "spracherkennung", antworten: { stt_available_models: () => ["ggml-base.bin"] } });
    expect(optionen("Erkennung")).toEqual(["ggml-large.bin — fehlt im models-Ordner", "ggml-base.bin"]);
    expect(gewaehlt("Erkennung")).toBe("ggml-large.bin — fehlt im models-Ordner");
    expect(beschreibung(auswahl("Erkennung"))).toContain(
      "ggml-large.bin — fehlt im models-Ordner. Erkannt wird stattdessen mit „ggml-base.bin“",
    );
  });

  it.each([
    ["a stored name in other case is the file the core finds", { sttModel: "GGML-Base.bin" }, ["ggml-base.bin"], "ggml-base.bin", null],
    ["an empty folder says there is no model", {}, [], "Standard", "Kein Sprachmodell gefunden."],
  ])("%s", async (_, datei, modelle, erwartet, meldung) => {
    await zeigen({ ...lokal, ...datei }, { karte: "spracherkennung", antworten: { stt_available_models: () => modelle } });
    expect(gewaehlt("Erkennung")).toBe(erwartet);
    if (meldung) expect(beschreibung(auswahl("Erkennung"))).toContain(meldung);
    else expect(beschreibung(auswahl("Erkennung"))).not.toContain("fehlt");
  });

  it("greys out Satzzeichen anregen while a vocabulary is set, and says why", async () => {
    const t = await zeigen({ ...lokal, fachwortschatz: "  " }, { karte: "spracherkennung" });
    const kaestchen = () => screen.getByRole("checkbox", { name: "Satzzeichen anregen" }) as HTMLInputElement;
    expect(kaestchen().disabled).toBe(false);
    expect(beschreibung(kaestchen())).not.toContain("Zurzeit ohne Wirkung");

    fireEvent.input(screen.getByRole("textbox", { name: "Fachwortschatz" }), { target: { value: "Ibuprofen" } });
    await waitFor(() => expect(kaestchen().disabled).toBe(true));
    expect(beschreibung(kaestchen())).toMatch(
      /im selben Stil weiter\. Zurzeit ohne Wirkung: Es gibt nur einen Anlauftext, und Ihr Fachwortschatz belegt ihn — er ist die ausdrücklichere Angabe\.$/,
    );
    expect(t.datei()).toMatchObject({ fachwortschatz: "Ibuprofen" });
  });

  describe("speed measurement", () => {
    const ergebnis = {
      cpu: "AMD Ryzen 5 5600U",
      threads: 6,
      capabilities: "AVX2 = 1",
      audio_seconds: 10.6,
      entries: [
        { model_file: "ggml-base.bin", elapsed_ms: 3456, realtime_factor: 0.33, error: null },
        { model_file: "kaputt.bin", elapsed_ms: 0, realtime_factor: 0, error: "Modell nicht ladbar" },
      ],
    };

    it("shows each model's time, or its error, and the processor", async () => {
      let antworten: (e: unknown) => void = () => {};
      await zeigen(lokal, {
        karte: "spracherkennung",
        antworten: { stt_benchmark: () => new Promise((r) => (antworten = r)) },
      });
      fireEvent.click(screen.getByRole("button", { name: "Messen" }));
      const knopf = await screen.findByRole("button", { name: "Messe…" });
      expect((knopf as HTMLButtonElement).disabled).toBe(true);

      antworten(ergebnis);
      const tabelle = await screen.findByRole("table", { name: "Geschwindigkeit auf diesem Rechner" });
      expect(within(tabelle).getAllByRole("row").map((z) => [...z.children].map((c) => c.textContent))).toEqual([
        ["ggml-base.bin", "3,5 s für 11 s Audio"],
        ["kaputt.bin", "Modell nicht ladbar"],
      ]);
      expect(screen.getByText("AMD Ryzen 5 5600U · 6 Kerne")).toBeTruthy();
      expect((screen.getByRole("button", { name: "Messen" }) as HTMLButtonElement).disabled).toBe(false);
    });

    it("says why it failed, and a new run clears that", async () => {
      const log = vi.spyOn(console, "error").mockImplementation(() => {});
      const t = await zeigen(lokal, {
        karte: "spracherkennung",
        antworten: {
          stt_benchmark: () => {
            throw "Kein Modell im models-Ordner gefunden";
          },
        },
      });
      fireEvent.click(screen.getByRole("button", { name: "Messen" }));
      expect((await screen.findByRole("alert")).textContent).toBe("Messung fehlgeschlagen: Kein Modell im models-Ordner gefunden");
      expect(log).toHaveBeenCalledWith("[SETTINGS] Messung fehlgeschlagen:", "Kein Modell im models-Ordner gefunden");
      expect(screen.queryByRole("table")).toBeNull();

      t.bruecke.antwort("stt_benchmark", () => ergebnis);
      fireEvent.click(screen.getByRole("button", { name: "Messen" }));
      await screen.findByRole("table");
      expect(screen.queryByRole("alert")).toBeNull();
    });
  });
});

describe("Transkript-Nachbearbeitung", () => {
  const SATZ = "Das Aktenzeichen lautet: vier acht fünfzehn.";
  const ZAHLEN = "vier acht fünfzehn";

  // Each row: the two switches, then what the sentence and the bare numbers become.
  it.each([
    [false, false, "unverändert", "unverändert"],
    [false, true, "unverändert", "4 8 15"],
    [true, false, "Das Aktenzeichen lautet vier acht fünfzehn", "unverändert"],
    [true, true, "Das Aktenzeichen lautet vier acht fünfzehn", "4 8 15"],
  ])("Satzzeichen entfernen %s, Nur Zahlen %s: the sample gives %j and %j", async (satzzeichen, zahlen, satz, nummer) => {
    await zeigen({ satzzeichenEntfernen: satzzeichen, nurZahlen: zahlen }, { karte: "nachbearbeitung" });
    const zeilen = screen.getAllByRole("definition").map((d) => d.textContent);
    expect(zeilen).toEqual([SATZ, satz, ZAHLEN, nummer]);
    expect(screen.getAllByRole("term").map((d) => d.textContent)).toEqual(["gesprochen", "ergibt", "gesprochen", "ergibt"]);
  });

  it("follows a switch at once, and stores the space after the dictation", async () => {
    const t = await zeigen({}, { karte: "nachbearbeitung" });
    fireEvent.click(screen.getByRole("checkbox", { name: "Nur Zahlen" }));
    await waitFor(() => expect(screen.getAllByRole("definition")[3]!.textContent).toBe("4 8 15"));
    const leerzeichen = screen.getByRole("checkbox", { name: "Leerzeichen nach dem Diktat" }) as HTMLInputElement;
    expect(leerzeichen.checked).toBe(true);
    fireEvent.click(leerzeichen);
    await waitFor(() => expect(t.datei()).toMatchObject({ nurZahlen: true, leerzeichenDanach: false }));
  });
});

describe("Audio", () => {
  const geraete = [
    { name: "Eingebautes Mikrofon", is_default: true },
    { name: "USB-Headset", is_default: false },
  ];

  it("lists the default first and marks the system's default device; the choice is reported as selected_device", async () => {
    const t = await zeigen({}, { karte: "audio", antworten: { get_audio_devices: () => geraete } });
    expect(optionen("Mikrofon")).toEqual(["Standard-Mikrofon", "Eingebautes Mikrofon (Standard)", "USB-Headset"]);
    waehlen("Mikrofon", "USB-Headset");
    await waitFor(() => expect(gemeldet).toContainEqual(["settings_changed", { setting: "selected_device" }]));
    expect(t.datei()).toMatchObject({ selectedDeviceName: "USB-Headset" });
  });

  it.each([
    [100, "100 % — unverändert", false],
    [150, "150 %", true],
    [80, "80 %", true],
  ])("gain %i shows as %j, with the note about the next recording: %s", async (wert, text, hinweis) => {
    await zeigen({ mikrofonVerstaerkung: wert }, { karte: "audio" });
    expect(gewaehlt("Eingangsverstärkung")).toBe(text);
    expect(beschreibung(auswahl("Eingangsverstärkung")).endsWith(" Wirkt ab der nächsten Aufnahme.")).toBe(hinweis);
  });

  it("stores the gain as a number", async () => {
    const t = await zeigen({}, { karte: "audio" });
    expect(optionen("Eingangsverstärkung")).toEqual(["50 %", "75 %", "100 % — unverändert", "125 %", "150 %", "200 %", "300 %"]);
    waehlen("Eingangsverstärkung", "200");
    await waitFor(() => expect(t.datei()).toMatchObject({ mikrofonVerstaerkung: 200 }));
  });
});

describe("Tastenkürzel", () => {
  const TITEL = [
    "Stoppen ohne Transkription",
    "Starten und Stoppen mit Transkription",
    "Aufnahme starten/stoppen (Global)",
    "App in den Vordergrund holen (Global)",
    "Aufnahme/Transkription abbrechen (Global)",
    "Screenshot starten (Global)",
    "Text starten (Global)",
  ];
  const feld = (name: string) => screen.getByRole("textbox", { name }) as HTMLInputElement;
  const ABGELEHNT = "⚠️ Diese Kombination ließ sich nicht registrieren — sie ist vermutlich vom System oder einer anderen Anwendung belegt.";

  it("has one field per shortcut in order, the window keys taking a key and the others a combination", async () => {
    const t = await zeigen({}, { karte: "tastenkuerzel" });
    expect(screen.getAllByRole("textbox").map((f) => f.getAttribute("placeholder"))).toEqual([
      "Taste drücken…",
      "Taste drücken…",
      ...Array(5).fill("Tastenkombination drücken…"),
    ]);
    expect(TITEL.map((titel) => feld(titel).value)).toEqual(["Escape", "Enter", "Ctrl+Shift+Space", "Ctrl+Shift+F", "Ctrl+Shift+X", "Ctrl+Shift+S", "Ctrl+Shift+T"]);

    fireEvent.keyDown(feld("Stoppen ohne Transkription"), { key: "q" });
    fireEvent.keyDown(feld("Text starten (Global)"), { key: "k", ctrlKey: true, altKey: true });
    await waitFor(() => expect(t.datei()).toMatchObject({ keyStopWithoutTranscription: "q", textAnalyseShortcut: "Ctrl+Alt+K" }));
  });

  it("warns at both fields of a pair, each naming the other, and never between a window key and a global one", async () => {
    await zeigen(
      { globalShortcut: "Ctrl+Shift+F", focusShortcut: "ctrl+shift+f ", keyStopWithTranscription: "F" },
      { karte: "tastenkuerzel" },
    );
    const warnung = (titel: string) => within(feld(titel).closest(".gruppe") as HTMLElement).queryByRole("alert")?.textContent ?? null;
    expect(warnung("Aufnahme starten/stoppen (Global)")).toBe(
      '⚠️ Diese Kombination ist schon für „App in den Vordergrund holen (Global)" vergeben. Eines von beiden gewinnt — welches, ist nicht festgelegt.',
    );
    expect(warnung("App in den Vordergrund holen (Global)")).toContain("für „Aufnahme starten/stoppen (Global)\" vergeben");
    expect(beschreibung(feld("App in den Vordergrund holen (Global)"))).toContain("Aufnahme starten/stoppen (Global)");
    expect(feld("App in den Vordergrund holen (Global)").getAttribute("aria-invalid")).toBe("true");
    expect(TITEL.filter((t) => warnung(t) !== null)).toEqual(["Aufnahme starten/stoppen (Global)", "App in den Vordergrund holen (Global)"]);
  });

  it("shows the core's refusal with its reason on a line of its own, unless the field also has a conflict", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const t = await zeigen(
      { screenshotShortcut: "Ctrl+Shift+T" },
      {
        karte: "tastenkuerzel",
        antworten: {
          update_global_shortcut: () => [
            { feld: "cancelShortcut", kuerzel: "Ctrl+Alt+Delete", grund: "vom System belegt" },
            { feld: "screenshotShortcut", kuerzel: "Ctrl+Shift+T", grund: "belegt" },
          ],
        },
      },
    );
    await act(() => t.fenster.aendern({ cancelShortcut: "Ctrl+Alt+Delete" }));
    await act(async () => void vi.advanceTimersByTime(ABGLEICH_MS));
    await waitFor(() => expect(t.fenster.stand().abgelehnt).toHaveLength(2));

    const abbrechen = within(feld("Aufnahme/Transkription abbrechen (Global)").closest(".gruppe") as HTMLElement).getByRole("alert");
    expect(abbrechen.textContent).toBe(
      `${ABGELEHNT} Dieses Kürzel ist derzeit nicht aktiv; die übrigen funktionieren.vom System belegt`,
    );
    expect(abbrechen.querySelector("br")).not.toBeNull();
    // The screenshot field shares Ctrl+Shift+T with the text field: the conflict is what it shows.
    expect(beschreibung(feld("Screenshot starten (Global)"))).toContain("ist schon für „Text starten (Global)\" vergeben");
    expect(beschreibung(feld("Screenshot starten (Global)"))).not.toContain("nicht registrieren");
  });

  it("explains holding, and warns that holding needs the dictation mode", async () => {
    const t = await zeigen({ aufnahmeModus: "halten" }, { karte: "tastenkuerzel" });
    const modus = auswahl("Wie die Taste wirkt");
    expect(beschreibung(modus)).toContain("Ein kurzes Antippen unter 0,3 Sekunden beendet die Aufnahme nicht");
    const ohneDiktiermodus = /^⚠️ Ohne Diktiermodus nimmt die Taste nicht im Hintergrund auf/;
    expect(screen.getByText(ohneDiktiermodus)).toBeTruthy();

    await act(() => t.fenster.aendern({ dictationMode: true }));
    expect(screen.queryByText(ohneDiktiermodus)).toBeNull();

    waehlen("Wie die Taste wirkt", "umschalten");
    await waitFor(() => expect(t.store.read().aufnahmeModus).toBe("umschalten"));
    expect(beschreibung(modus)).not.toContain("Antippen");
    expect(beschreibung(modus)).toContain("Gilt für „Aufnahme starten/stoppen (Global)“.");
  });

  it("leaves a shortcut the policy sets editable", async () => {
    await zeigen({}, { karte: "tastenkuerzel", richtlinie: { globalShortcut: "Ctrl+Alt+R" } });
    expect(feld("Aufnahme starten/stoppen (Global)").disabled).toBe(false);
    expect(feld("Aufnahme starten/stoppen (Global)").value).toBe("Ctrl+Alt+R");
  });
});
