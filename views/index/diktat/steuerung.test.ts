import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Session } from "@supabase/supabase-js";
import type { Konto, KontoZustand } from "../../shared/konto/konto";
import { CACHE_SCHLUESSEL, type Einstellungen } from "../../shared/einstellungen/einstellungen";
import {
  AUTOSTART_MERKER,
  createDiktatSteuerung,
  KI_AKTIONEN_GEAENDERT,
  type DiktatOptionen,
  type DiktatSteuerung,
} from "./steuerung";
import { testStore } from "../../shared/testing/einstellungen";
import { installiereTestBruecke, offen, type TestBruecke } from "../../shared/testing/bruecke";
import { Speicher } from "../../shared/testing/speicher";
import { TEXTE } from "./texte";

let bruecke: TestBruecke;
let steuerung: DiktatSteuerung | null = null;

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date(2026, 0, 2, 3, 4, 5));
  bruecke = installiereTestBruecke();
});
afterEach(() => {
  steuerung?.beenden();
  steuerung = null;
  bruecke.entfernen();
  vi.useRealTimers();
});

const ohneSitzung: KontoZustand = { sitzung: false, email: null, zugangsToken: null };

function aufbauen(werte: Partial<Einstellungen> = {}, optionen: Partial<DiktatOptionen> = {}) {
  const { store, storage, ereignisse } = testStore({ einfuehrungStand: 1, ...werte });
  const fenster = new EventTarget();
  const toene = { spielen: vi.fn() };
  const dialog = vi.fn();
  const nutzung = vi.fn();
  const sitzungsspeicher = new Speicher();
  const s = createDiktatSteuerung({
    store,
    fensterZiel: fenster,
    fensterSichtbar: () => true,
    toene,
    dialog,
    nutzung,
    sitzungsspeicher,
    lokalspeicher: new Speicher(),
    konto: async () => ohneSitzung,
    ...optionen,
  });
  steuerung = s;
  return { s, store, storage, ereignisse, fenster, toene, dialog, nutzung, sitzungsspeicher };
}

const warten = (ms = 0) => vi.advanceTimersByTimeAsync(ms);
const anzahl = (name: string) => bruecke.args(name).length;

/** Starts with the button and waits until the core answered. */
async function aufnehmen(s: DiktatSteuerung) {
  s.umschalten();
  await warten();
  expect(s.stand().zustand).toBe("recording");
}

describe("one dictation from the view's button", () => {
  it("records, recognises, keeps history, inserts, and shows the result in the indicator until its time is up", async () => {
    const { s, toene } = aufbauen({ mikrofonVerstaerkung: 120, hoechstdauerMinuten: 2, nachDerTranskription: "einfuegen" });
    await warten();
    bruecke.aufrufe.length = 0;

    await aufnehmen(s);
    expect(bruecke.args("start_recording")).toEqual([
      {
        deviceName: null,
        outputDir: "/standard",
        schutz: { stillesMikrofonS: 0, stilleNachSpracheS: 0, hoechstdauerS: 120 },
        verstaerkung: 120,
        erkennung: expect.objectContaining({ model: null, language: "de" }),
      },
    ]);
    expect(bruecke.args("set_tray_icon").at(-1)).toEqual({ recording: true });
    expect(bruecke.namen()).toContain("aufnahmeanzeige_zeigen");

    await warten(2000);
    expect(s.stand().sekunden).toBe(2);
    s.umschalten();
    await warten();

    expect(bruecke.args("verlauf_aufnahme_speichern")).toEqual([
      {
        datei: "/aufnahmen/recording_1.wav",
        aufgenommenAm: "2026-01-02T03:04:07",
        dauerSekunden: 2,
        groesseBytes: 4096,
      },
    ]);
    expect(bruecke.args("transcribe_local")[0]).toMatchObject({ filePath: "/aufnahmen/recording_1.wav", language: "de", model: null });
    // What the core recognised ahead with must be exactly what the stop asks for, or it is not reused.
    const { filePath: _datei, ...amEnde } = bruecke.args("transcribe_local")[0] as Record<string, unknown>;
    expect((bruecke.args("start_recording")[0] as Record<string, unknown>).erkennung).toEqual(amEnde);
    expect(bruecke.args("verlauf_transkript_speichern")).toEqual([
      { aufnahmeId: 7, text: "Hallo Welt", sprache: "de", erstelltAm: "2026-01-02T03:04:07" },
    ]);
    const ausgabe = bruecke.namen().filter((n) => ["zwischenablage_sichern", "clipboard.writeText", "text_einfuegen"].includes(n));
    expect(ausgabe).toEqual(["zwischenablage_sichern", "clipboard.writeText", "text_einfuegen"]);
    expect(bruecke.args("text_einfuegen")).toEqual([{ wiederherstellen: true, verstecken: true, sperrliste: "" }]);
    expect(s.stand()).toMatchObject({ zustand: "idle", transkript: "Hallo Welt", letzteDauer: 2, transkribiert: false });
    expect(bruecke.args("set_tray_icon").at(-1)).toEqual({ recording: false });
    expect(bruecke.args("aufnahmeanzeige_ergebnis")).toEqual([{ position: "oben", groesse: "normal", text: "Hallo Welt" }]);
    expect(toene.spielen).not.toHaveBeenCalled();

    expect(anzahl("aufnahmeanzeige_verstecken")).toBe(0);
    await warten(2500);
    expect(anzahl("aufnahmeanzeige_verstecken")).toBe(1);
    expect(s.stand().ergebnistext).toBeNull();
  });
});

describe("state guards", () => {
  it("a shortcut start while requesting, recording or in error does nothing", async () => {
    const start = offen<null>();
    bruecke.antwort("start_recording", () => start.p);
    const { s } = aufbauen();
    bruecke.senden("start-background-recording");
    bruecke.senden("start-background-recording");
    await warten();
    expect(s.stand().zustand).toBe("requesting");
    start.erfuellen(null);
    await warten();
    bruecke.senden("start-background-recording");
    await warten();
    expect(anzahl("start_recording")).toBe(1);

    // error: the next start is refused until 3 s have passed
    bruecke.senden("global-shortcut-cancel");
    await warten();
    bruecke.antwort("start_recording", () => {
      throw "Mikrofon belegt";
    });
    bruecke.senden("start-background-recording");
    await warten();
    expect(s.stand().zustand).toBe("error");
    expect(s.stand().meldung).toMatchObject({ text: "Fehler beim Starten: Mikrofon belegt", art: "fehler" });
    bruecke.senden("start-background-recording");
    await warten(2999);
    expect(anzahl("start_recording")).toBe(2);
    await warten(1);
    expect(s.stand().zustand).toBe("idle");
  });

  it("a shortcut stop while idle does nothing", async () => {
    aufbauen();
    await warten();
    bruecke.senden("global-shortcut-stop-recording");
    await warten();
    expect(anzahl("stop_recording")).toBe(0);
  });

  it("one Enter that reaches both the stop key and the panel's primary action stops once and transcribes once", async () => {
    const { s, dialog } = aufbauen();
    await aufnehmen(s);
    const preventDefault = vi.fn();
    s.taste({ key: "Enter", preventDefault });
    s.umschalten();
    await warten();
    expect(preventDefault).toHaveBeenCalled();
    expect(anzahl("stop_recording")).toBe(1);
    expect(anzahl("transcribe_local")).toBe(1);
    expect(anzahl("text_einfuegen")).toBe(1);
    expect(dialog).not.toHaveBeenCalled();
  });
});

describe("stopping and cancelling", () => {
  it("a failing stop shows the dialog for the button but not for the shortcut event", async () => {
    bruecke.antwort("stop_recording", () => {
      throw "No active recording";
    });
    for (const [stoppen, dialogErwartet] of [
      [(s: DiktatSteuerung) => s.umschalten(), true],
      [() => bruecke.senden("global-shortcut-stop-recording"), false],
    ] as const) {
      const { s, dialog } = aufbauen();
      await aufnehmen(s);
      stoppen(s);
      await warten();
      expect(s.stand().zustand).toBe("error");
      expect(dialog.mock.calls).toEqual(dialogErwartet ? [["Fehler beim Stoppen: No active recording"]] : []);
      await warten(3000);
      expect(s.stand().zustand).toBe("idle");
      s.beenden();
    }
  });

  it.each([
    ["cancel shortcut", (_s: DiktatSteuerung) => bruecke.senden("global-shortcut-cancel"), true],
    ["cancel button", (s: DiktatSteuerung) => s.aufnahmeAbbrechen(), false],
  ])("%s while recording keeps the file and writes no history", async (_name, abbrechen, sttCancel) => {
    const { s, toene, nutzung } = aufbauen();
    await aufnehmen(s);
    abbrechen(s);
    await warten();
    expect(anzahl("stop_recording")).toBe(1);
    expect(anzahl("stt_cancel")).toBe(sttCancel ? 1 : 0);
    for (const n of ["verlauf_aufnahme_speichern", "transcribe_local", "clipboard.writeText"]) expect(anzahl(n)).toBe(0);
    expect(toene.spielen).toHaveBeenCalledWith("abbruch", 50);
    expect(nutzung).toHaveBeenCalledWith("recording_canceled", { duration_seconds: 0 });
    expect(s.stand()).toMatchObject({ zustand: "idle", meldung: { text: "Aufnahme abgebrochen", art: "warnung" } });
    await warten(3000);
    expect(s.stand().meldung).toBeNull();
  });

  it("a cancel while the recording is still being stopped drops its transcription", async () => {
    const stopp = offen<string>();
    bruecke.antwort("stop_recording", () => stopp.p);
    const { s } = aufbauen();
    await aufnehmen(s);
    s.umschalten();
    await warten();
    bruecke.senden("global-shortcut-cancel");
    stopp.erfuellen("/aufnahmen/recording_1.wav");
    await warten();
    expect(anzahl("transcribe_local")).toBe(0);
    expect(s.stand()).toMatchObject({ zustand: "idle", transkribiert: false });
  });

  it("the stop key without transcription saves the recording and nothing else", async () => {
    const { s, toene } = aufbauen({ keyStopWithoutTranscription: "F9" });
    await aufnehmen(s);
    s.taste({ key: "F9", preventDefault: () => {} });
    await warten();
    expect(anzahl("stop_recording")).toBe(1);
    expect(anzahl("transcribe_local") + anzahl("verlauf_aufnahme_speichern")).toBe(0);
    expect(toene.spielen).toHaveBeenCalledWith("abbruch", 50);
    expect(s.stand().meldung).toMatchObject({ text: "Aufnahme gespeichert", art: "erfolg" });
  });

  it.each([
    [true, "info", 1],
    [false, "warnung", 0],
  ] as const)("the recording guard with transkribieren %s", async (transkribieren, art, verlauf) => {
    const { s } = aufbauen();
    await aufnehmen(s);
    bruecke.senden("aufnahme-schutz", { grund: "stille", meldung: "Stille erkannt", transkribieren });
    await warten();
    expect(anzahl("stop_recording")).toBe(1);
    expect(anzahl("verlauf_aufnahme_speichern")).toBe(verlauf);
    expect(anzahl("transcribe_local")).toBe(verlauf);
    expect(s.stand().meldung).toMatchObject({ text: "Stille erkannt", art });
  });

  it("'nichts' with dictation mode on still copies, inserts and restores; the event variant writes no history", async () => {
    const { s, toene } = aufbauen({ nachDerTranskription: "nichts", dictationMode: true });
    bruecke.senden("start-background-recording");
    await warten();
    expect(toene.spielen).toHaveBeenCalledWith("start", 50);
    bruecke.senden("global-shortcut-stop-recording");
    await warten();
    expect(toene.spielen).toHaveBeenCalledWith("stopp", 50);
    expect(bruecke.args("clipboard.writeText")).toEqual([{ text: "Hallo Welt " }]);
    expect(bruecke.args("text_einfuegen")).toEqual([{ wiederherstellen: true, verstecken: true, sperrliste: "" }]);
    expect(anzahl("zwischenablage_sichern")).toBe(1);
    expect(anzahl("verlauf_aufnahme_speichern") + anzahl("verlauf_transkript_speichern")).toBe(0);
    expect(s.stand().transkript).toBe("Hallo Welt");
  });

  it("a refused insertion brings the window forward and names the program", async () => {
    bruecke.antwort("text_einfuegen", () => ({ eingefuegt: false, gesperrtDurch: "keepassxc", gelesen: false }));
    const { s } = aufbauen();
    await aufnehmen(s);
    s.umschalten();
    await warten();
    expect(bruecke.namen()).toEqual(expect.arrayContaining(["window.show", "window.focus"]));
    expect(s.stand().meldung).toMatchObject({
      text: "Nicht eingefügt — „keepassxc“ steht auf Ihrer Sperrliste. Der Text liegt in der Zwischenablage.",
      art: "warnung",
    });
  });

  it("a failed recognition is no result: the error stays in the status line until Enter starts the next recording", async () => {
    bruecke.antwort("transcribe_local", () => {
      throw "Kein Modell im models-Ordner gefunden.";
    });
    const { s } = aufbauen();
    await aufnehmen(s);
    s.umschalten();
    await warten();
    const fehler = { text: "Fehler bei der Transkription: Kein Modell im models-Ordner gefunden.", art: "fehler" };
    expect(s.stand()).toMatchObject({ transkript: null, ergebnistext: null, transkribiert: false, meldung: fehler });
    expect(anzahl("clipboard.writeText") + anzahl("text_einfuegen")).toBe(0);
    expect(bruecke.namen()).toContain("window.show");
    await warten(60_000);
    expect(s.stand().meldung).toMatchObject(fehler);

    const enter = { key: "Enter", preventDefault: vi.fn() };
    s.taste(enter);
    await warten();
    expect(enter.preventDefault).toHaveBeenCalled();
    expect(s.stand()).toMatchObject({ zustand: "recording", meldung: null });
    expect(anzahl("start_recording")).toBe(2);
  });

  it("a recognition the user cancelled ends with the cancel's warning, not with the engine's error", async () => {
    const lauf = offen<string>();
    bruecke.antwort("transcribe_local", () => lauf.p);
    const { s } = aufbauen();
    await aufnehmen(s);
    s.umschalten();
    await warten();
    s.transkriptionAbbrechen();
    lauf.ablehnen("ABORTED");
    await warten();
    expect(s.stand()).toMatchObject({ transkript: null, meldung: { text: "Transkription abgebrochen", art: "warnung" } });
  });

  it("post-processing applies to the recognised text before it is stored and inserted", async () => {
    bruecke.antwort("transcribe_local", () => "Drei, vier.");
    const { s } = aufbauen({ nurZahlen: true });
    await aufnehmen(s);
    s.umschalten();
    await warten();
    expect(bruecke.args("verlauf_transkript_speichern")[0]).toMatchObject({ text: "3 4" });
    expect(bruecke.args("clipboard.writeText")).toEqual([{ text: "3 4 " }]);
  });

  it.each<[string, () => unknown, object, { text: string; art: string }]>([
    // Punctuation removal runs first: the name reaches the command without its full stop,
    // so it is looked up as an application instead of becoming a web address.
    ["runs", () => null, { actionType: "open_app", payload: "notepad" }, { text: "App öffnen: Notepad", art: "erfolg" }],
    [
      "fails",
      () => {
        throw "Failed to open app 'notepad': nicht gefunden";
      },
      { actionType: "open_app", payload: "notepad" },
      { text: "Fehler bei Befehl: Failed to open app 'notepad': nicht gefunden", art: "fehler" },
    ],
  ])("a voice command that %s consumes the dictation: kept in history, nothing copied or inserted", async (_fall, antwort, aktion, meldung) => {
    bruecke.antwort("transcribe_local", () => "Öffne Notepad.");
    bruecke.antwort("execute_voice_action", antwort);
    const { s } = aufbauen({ satzzeichenEntfernen: true });
    await aufnehmen(s);
    s.umschalten();
    await warten();
    expect(bruecke.args("execute_voice_action")).toEqual([aktion]);
    expect(bruecke.args("log_voice_cmd")[0]).toEqual({
      message: 'Checking transcript — enabled commands: 3 | text: "Öffne Notepad"',
    });
    expect(bruecke.args("verlauf_transkript_speichern")[0]).toMatchObject({ text: "Öffne Notepad" });
    expect(anzahl("zwischenablage_sichern") + anzahl("clipboard.writeText") + anzahl("text_einfuegen")).toBe(0);
    expect(s.stand()).toMatchObject({ transkript: "Öffne Notepad", ergebnistext: null, transkribiert: false, meldung });
    await warten(4000);
    expect(s.stand().meldung).toBeNull();
  });
});

describe("keys", () => {
  it("Enter while idle starts only while the start action is the primary one", async () => {
    const { s } = aufbauen();
    s.transkriptAendern("schon da");
    const enter = { key: "Enter", preventDefault: vi.fn() };
    s.taste(enter);
    await warten();
    expect(anzahl("start_recording")).toBe(0);
    expect(enter.preventDefault).not.toHaveBeenCalled();

    s.zuruecksetzen();
    s.taste(enter);
    await warten();
    expect(anzahl("start_recording")).toBe(1);
  });

  it("a held Enter starts once and does not stop what it started", async () => {
    const { s } = aufbauen();
    s.taste({ key: "Enter", preventDefault: () => {} });
    await warten();
    for (let i = 0; i < 5; i++) s.taste({ key: "Enter", repeat: true, preventDefault: () => {} });
    await warten();
    expect(anzahl("start_recording")).toBe(1);
    expect(anzahl("stop_recording")).toBe(0);
  });
});

describe("automatic and focus start", () => {
  it.each([
    ["first load starts once per web view", { autoStartRecording: true }, null, true],
    ["flag already set", { autoStartRecording: true }, "true", false],
    ["introduction still due", { autoStartRecording: true, einfuehrungStand: 0 }, null, false],
    ["setting off", { autoStartRecording: false }, null, false],
  ] as const)("%s", async (_name, werte, merker, startet) => {
    const sitzungsspeicher = new Speicher();
    if (merker) sitzungsspeicher.setItem(AUTOSTART_MERKER, merker);
    const { nutzung } = aufbauen(werte, { sitzungsspeicher });
    await warten(499);
    expect(anzahl("start_recording")).toBe(0);
    await warten(1);
    expect(anzahl("start_recording")).toBe(startet ? 1 : 0);
    if (startet) {
      expect(sitzungsspeicher.getItem(AUTOSTART_MERKER)).toBe("true");
      expect(nutzung).toHaveBeenCalledWith("recording_started", { trigger: "AUTO-START" });
    }
  });

  it("a focus within 2000 ms after a stop does not start; a later one does, 800 ms after the focus", async () => {
    const { s, fenster, nutzung } = aufbauen({ autoStartRecording: true }, { sitzungsspeicher: new Speicher() });
    await warten(500);
    expect(s.stand().zustand).toBe("recording");
    s.umschalten();
    await warten();
    expect(s.stand().zustand).toBe("idle");

    await warten(1500);
    fenster.dispatchEvent(new Event("focus"));
    await warten(1000);
    expect(anzahl("start_recording")).toBe(1);
    expect(anzahl("ensure_focus")).toBe(1);

    await warten(1000);
    fenster.dispatchEvent(new Event("focus"));
    await warten(799);
    expect(anzahl("start_recording")).toBe(1);
    await warten(1);
    expect(anzahl("start_recording")).toBe(2);
    expect(nutzung).toHaveBeenLastCalledWith("recording_started", { trigger: "FOCUS-HANDLER" });
  });
});

describe("startup synchronisation and settings", () => {
  it("cleans the recordings folder (the default one when none is set) and leaves the settings sync to others", async () => {
    aufbauen({ focusShortcut: "", aufbewahrungTage: 14, letzteAufnahmenBehalten: true, dictationMode: true });
    await warten();
    expect(bruecke.args("aufnahmen_aufraeumen")).toEqual([{ verzeichnis: "/standard", tage: 14, letzteBehalten: true }]);
    expect(anzahl("get_audio_devices")).toBe(1);
    for (const n of ["update_global_shortcut", "set_dictation_mode", "set_shell_befehle_erlaubt"]) expect(anzahl(n)).toBe(0);
  });

  it.each([
    ["own folder", { outputDirectory: "/eigen", aufbewahrungTage: 30 }, [{ verzeichnis: "/eigen", tage: 30, letzteBehalten: false }]],
    ["keeping forever", { aufbewahrungTage: 0 }, []],
  ])("cleanup with %s", async (_name, werte, erwartet) => {
    aufbauen(werte);
    await warten();
    expect(bruecke.args("aufnahmen_aufraeumen")).toEqual(erwartet);
  });

  it("the page's notice takes the settings anew, also a change the store did not report", async () => {
    const { s, storage, fenster } = aufbauen();
    await warten();
    storage.setItem(CACHE_SCHLUESSEL, JSON.stringify({ einfuehrungStand: 1, mikrofonVerstaerkung: 170 }));
    fenster.dispatchEvent(new Event(KI_AKTIONEN_GEAENDERT));
    await aufnehmen(s);
    expect(bruecke.args("start_recording")[0]).toMatchObject({ verstaerkung: 170 });
  });

  it.each([
    ["local, window visible: preloaded at once", { transcriptionMode: "local", sttModel: "ggml-base.bin" }, true, ["stt_preload"]],
    ["local, window hidden: preloaded on the first focus", { transcriptionMode: "local" }, false, ["focus", "stt_preload"]],
    ["remote: unloaded", { transcriptionMode: "api" }, true, ["stt_unload"]],
    ["unset: neither", {}, true, []],
  ] as const)("model residency, %s", async (_name, werte, sichtbar, erwartet) => {
    const { fenster } = aufbauen(werte, { fensterSichtbar: () => sichtbar });
    await warten();
    const seen: string[] = bruecke.namen().filter((n) => n === "stt_preload" || n === "stt_unload");
    if (erwartet[0] === "focus") {
      expect(seen).toEqual([]);
      fenster.dispatchEvent(new Event("focus"));
      fenster.dispatchEvent(new Event("focus"));
      await warten();
      expect(bruecke.namen().filter((n) => n === "stt_preload")).toEqual(["stt_preload"]);
    } else {
      expect(seen).toEqual(erwartet);
    }
  });

  it("floating button follows the snapshot and its moves are stored", async () => {
    const { store } = aufbauen({ schwebeknopf: true, schwebeknopfOrt: "10.4,20.6" });
    await warten();
    expect(bruecke.args("schwebeknopf_zeigen")).toEqual([{ x: 10, y: 21 }]);
    bruecke.senden("knopf-verschoben", { x: 300.7, y: 40.2 });
    await warten();
    expect(store.read().schwebeknopfOrt).toBe("301,40");
    expect(bruecke.args("schwebeknopf_zeigen").at(-1)).toEqual({ x: 301, y: 40 });
    await store.save({ ...store.read(), schwebeknopf: false });
    expect(anzahl("schwebeknopf_verstecken")).toBe(1);
  });
});

// Faults the first version of this loop had.
describe("mended faults", () => {
  it("the duration sent is the one at the stop, not the counter reset by leaving recording", async () => {
    const { s, nutzung } = aufbauen({ keyStopWithTranscription: "Enter" });
    await aufnehmen(s);
    await warten(3000);
    s.taste({ key: "Enter", preventDefault: () => {} });
    await warten();
    expect(bruecke.args("verlauf_aufnahme_speichern")[0]).toMatchObject({ dauerSekunden: 3 });
    expect(nutzung).toHaveBeenCalledWith("recording_stopped", { duration_seconds: 3, with_transcription: true });
    expect(s.stand()).toMatchObject({ sekunden: 0, letzteDauer: 3 });
  });

  it("the relay gets the session's token of the moment, not the one found when the view started", async () => {
    const tokens = ["beim-start", "erneuert"];
    let gelesen = 0;
    const konto = async (): Promise<KontoZustand> => ({
      sitzung: true,
      email: "ich@beispiel.de",
      zugangsToken: tokens[Math.min(gelesen++, tokens.length - 1)]!,
    });
    bruecke.antwort("transcribe_endpunkt", () => ({ _status: 200, text: "vom Relay" }));
    const { s } = aufbauen({}, { konto, relayAdresse: (n) => `https://backend.test/functions/v1/${n}` });
    await aufnehmen(s);
    s.umschalten();
    await warten();
    expect(bruecke.args("transcribe_endpunkt")).toEqual([
      expect.objectContaining({ endpunkt: "https://backend.test/functions/v1/transcribe", token: "erneuert" }),
    ]);
    expect(s.stand().transkript).toBe("vom Relay");
  });

  it.each([
    ["a sign-out", true],
    ["a sign-in", false],
  ])("%s in another window changes the quick actions at once and the next recording's route", async (_, vorher) => {
    let angemeldet = vorher;
    const konto = async (): Promise<KontoZustand> =>
      angemeldet ? { sitzung: true, email: "ich@beispiel.de", zugangsToken: "tok" } : ohneSitzung;
    let wechsel: Parameters<Konto["beobachten"]>[0] = () => {};
    const kontoBeobachten: Konto["beobachten"] = (r) => {
      wechsel = r;
      return () => {};
    };
    bruecke.antwort("transcribe_endpunkt", () => ({ _status: 200, text: "vom Relay" }));
    const { s } = aufbauen({}, { konto, kontoBeobachten, relayAdresse: (n) => `https://backend.test/functions/v1/${n}` });
    await warten();
    expect(s.stand().schnellaktionen.length > 0).toBe(vorher);

    angemeldet = !vorher;
    wechsel(vorher ? "SIGNED_OUT" : "SIGNED_IN", (angemeldet ? { user: { id: "u" } } : null) as Session | null);
    expect(s.stand().schnellaktionen.length > 0).toBe(!vorher);
    await aufnehmen(s);
    s.umschalten();
    await warten();
    expect([anzahl("transcribe_endpunkt"), anzahl("transcribe_local")]).toEqual(vorher ? [0, 1] : [1, 0]);
    // Only a recording the local engine will recognise is recognised ahead at its pauses.
    expect((bruecke.args("start_recording")[0] as { erkennung: unknown }).erkennung === null).toBe(!vorher);
    // No detour through the relay that is no longer there.
    expect(s.stand().meldung?.text).not.toBe(TEXTE.lokalWeiter);
  });

  it("overlapping tails keep their own history id: a failed entry does not inherit the earlier one", async () => {
    const texte = [offen<string>(), offen<string>()];
    let t = 0;
    bruecke.antwort("transcribe_local", () => texte[t++]!.p);
    let h = 0;
    bruecke.antwort("verlauf_aufnahme_speichern", () => {
      if (h++ === 0) return 1;
      throw "Datenbank gesperrt";
    });
    const { s } = aufbauen();
    await aufnehmen(s);
    s.umschalten();
    await warten();
    await aufnehmen(s);
    s.umschalten();
    await warten();
    texte[1]!.erfuellen("zweiter Text");
    await warten();
    texte[0]!.erfuellen("erster Text");
    await warten();
    expect(bruecke.args("verlauf_transkript_speichern")).toEqual([
      expect.objectContaining({ aufnahmeId: 1, text: "erster Text" }),
    ]);
    expect(bruecke.args("clipboard.writeText")).toEqual([{ text: "zweiter Text " }, { text: "erster Text " }]);
  });

  it("a cancelled transcription stays cancelled when the next tail starts, and its late result is dropped", async () => {
    const erster = offen<string>();
    bruecke.antwort("transcribe_local", () => erster.p);
    const { s } = aufbauen();
    await aufnehmen(s);
    s.umschalten();
    await warten();
    expect(s.stand().transkribiert).toBe(true);

    s.transkriptionAbbrechen();
    expect(anzahl("stt_cancel")).toBe(1);
    expect(s.stand().meldung).toMatchObject({ text: "Transkription abgebrochen", art: "warnung" });

    bruecke.antwort("transcribe_local", () => "neuer Text");
    await aufnehmen(s);
    s.umschalten();
    await warten();
    erster.erfuellen("später Text");
    await warten();
    expect(bruecke.args("clipboard.writeText")).toEqual([{ text: "neuer Text " }]);
    expect(bruecke.args("verlauf_transkript_speichern").map((a) => a?.text)).toEqual(["neuer Text"]);
  });

  it("the cancel shortcut during a transcription drops its result too", async () => {
    const text = offen<string>();
    bruecke.antwort("transcribe_local", () => text.p);
    const { s } = aufbauen();
    await aufnehmen(s);
    s.umschalten();
    await warten();
    bruecke.senden("global-shortcut-cancel");
    await warten();
    expect(s.stand()).toMatchObject({ transkribiert: false, fortschritt: null });
    text.erfuellen("zu spät");
    await warten();
    expect(anzahl("clipboard.writeText")).toBe(0);
  });

  it("a view that ends while its start is pending stops the recording once the start resolves", async () => {
    const start = offen<null>();
    bruecke.antwort("start_recording", () => start.p);
    const { s } = aufbauen();
    s.umschalten();
    await warten();
    s.beenden();
    expect(anzahl("stop_recording")).toBe(0);
    start.erfuellen(null);
    await warten();
    expect(anzahl("stop_recording")).toBe(1);
  });

  it.each([
    [true, 1],
    [false, 0],
  ])("a new controller finding a recording running (%s) stops it", async (laeuft, stopps) => {
    bruecke.antwort("is_recording", () => laeuft);
    aufbauen();
    await warten();
    expect(anzahl("stop_recording")).toBe(stopps);
    expect(bruecke.args("set_tray_icon")).toEqual(laeuft ? [{ recording: false }] : []);
  });

  it("ending while recording stops without transcription and hides the indicator", async () => {
    const { s } = aufbauen();
    await aufnehmen(s);
    s.beenden();
    await warten();
    expect(anzahl("stop_recording")).toBe(1);
    expect(anzahl("transcribe_local")).toBe(0);
    expect(bruecke.args("set_tray_icon").at(-1)).toEqual({ recording: false });
    expect(anzahl("aufnahmeanzeige_verstecken")).toBe(1);
  });

  it("a settings change after the controller started reaches the next button start, from this window or another", async () => {
    const { s, store, storage, ereignisse } = aufbauen();
    await warten();
    await store.save({ ...store.read(), mikrofonVerstaerkung: 180 });
    await aufnehmen(s);
    expect(bruecke.args("start_recording")[0]).toMatchObject({ verstaerkung: 180 });
    s.aufnahmeAbbrechen();
    await warten();

    storage.setItem(CACHE_SCHLUESSEL, JSON.stringify({ einfuehrungStand: 1, selectedDeviceName: "USB-Mikrofon" }));
    ereignisse.dispatchEvent(Object.assign(new Event("storage"), { key: CACHE_SCHLUESSEL }));
    await aufnehmen(s);
    expect(bruecke.args("start_recording")[1]).toMatchObject({ deviceName: "USB-Mikrofon", verstaerkung: 100 });
  });

  it.each([
    ["fractions rounded", { mikrofonVerstaerkung: 150.6, stillesMikrofonSekunden: 2.4, stilleNachSpracheSekunden: 2.5, hoechstdauerMinuten: 1.01 }, 151, [2, 3, 61]],
    ["negatives raised to 0", { stillesMikrofonSekunden: -3, stilleNachSpracheSekunden: -0.4, hoechstdauerMinuten: -1 }, 100, [0, 0, 0]],
  ])("gain and guard limits are whole numbers in range: %s", async (_name, werte, gain, [still, nachSprache, hoechst]) => {
    const { s } = aufbauen(werte);
    await aufnehmen(s);
    expect(bruecke.args("start_recording")[0]).toMatchObject({
      verstaerkung: gain,
      schutz: { stillesMikrofonS: still, stilleNachSpracheS: nachSprache, hoechstdauerS: hoechst },
    });
  });
});

// The indicator and the status line say what became of the text, and only once the core has answered.
describe("what became of the inserted text", () => {
  const IN_ZWISCHENABLAGE = "In der Zwischenablage — mit Strg+V einfügen";

  it.each([
    ["read by the program", { eingefuegt: true, gesperrtDurch: null, gelesen: true }, false],
    ["a desktop that cannot tell", { eingefuegt: true, gesperrtDurch: null }, false],
    ["typed but never read", { eingefuegt: true, gesperrtDurch: null, gelesen: false }, true],
    ["not typed (the panel still in front)", { eingefuegt: false, gesperrtDurch: null, gelesen: false }, true],
  ])("after a dictation: %s", async (_name, antwort, liegtDort) => {
    const einfuegen = offen<unknown>();
    bruecke.antwort("text_einfuegen", () => einfuegen.p);
    const { s } = aufbauen();
    await aufnehmen(s);
    s.umschalten();
    await warten();
    expect(anzahl("text_einfuegen")).toBe(1);
    expect(anzahl("aufnahmeanzeige_ergebnis")).toBe(0);

    einfuegen.erfuellen(antwort);
    await warten();
    const ergebnis = { position: "oben", groesse: "normal", text: "Hallo Welt" };
    expect(bruecke.args("aufnahmeanzeige_ergebnis")).toEqual([liegtDort ? { ...ergebnis, zwischenablage: true } : ergebnis]);
    if (liegtDort) expect(s.stand().meldung).toMatchObject({ text: IN_ZWISCHENABLAGE, art: "warnung" });
    else expect(s.stand().meldung).toBeNull();

    // Both for the indicator's display time; the next result starts without the clipboard mark.
    await warten(2500);
    expect(s.stand()).toMatchObject({ meldung: null, ergebnistext: null, ergebnisInZwischenablage: false });
    expect(anzahl("aufnahmeanzeige_verstecken")).toBe(1);
  });

  it("a program that reads after the answer turns the clipboard notice into the check mark", async () => {
    bruecke.antwort("text_einfuegen", () => ({ eingefuegt: true, gesperrtDurch: null, gelesen: false }));
    const { s } = aufbauen();
    await aufnehmen(s);
    s.umschalten();
    await warten();
    expect(s.stand().meldung).toMatchObject({ text: IN_ZWISCHENABLAGE });

    bruecke.senden("einfuegen-gelesen");
    await warten();
    expect(s.stand()).toMatchObject({ meldung: null, ergebnisInZwischenablage: false, ergebnistext: "Hallo Welt" });
    expect(bruecke.args("aufnahmeanzeige_ergebnis").at(-1)).toEqual({ position: "oben", groesse: "normal", text: "Hallo Welt" });
  });

  it("the view's Einfügen that did not land says so in the status line and the indicator", async () => {
    bruecke.antwort("text_einfuegen", () => ({ eingefuegt: true, gesperrtDurch: null, gelesen: false }));
    const { s } = aufbauen();
    await aufnehmen(s);
    s.umschalten();
    await warten(3000);
    expect(bruecke.args("aufnahmeanzeige_ergebnis")).toHaveLength(1);

    await s.einfuegen();
    await warten();
    expect(s.stand().meldung).toMatchObject({ text: IN_ZWISCHENABLAGE, art: "warnung" });
    expect(bruecke.args("aufnahmeanzeige_ergebnis").at(-1)).toMatchObject({ text: "Hallo Welt", zwischenablage: true });
  });
});
