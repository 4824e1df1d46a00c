// Test support: a stand-in for the bridge the core injects into every page. It records every
// operation the page asks for, answers from a table the test can change, and delivers events.
// The window sits on one 1920 × 1080 monitor at scale 1 with a 40 px bar at the top.
//
//   const bruecke = installiereTestBruecke({ transcribe_local: () => "Hallo" });
//   bruecke.antwort("stop_recording", () => { throw "Keine Aufnahme"; });  // a failing command
//   bruecke.senden("stt-progress", 40);                                     // an event of the core
//   expect(bruecke.args("text_einfuegen")).toEqual([...]);
//   bruecke.entfernen();                                                    // after each test

import type { BackendKonfiguration, LogLevel, WortfangBridge } from "../kern/bridge";

export type Antwort = (args: Record<string, unknown> | undefined) => unknown;

export interface Aufruf {
  name: string;
  args?: Record<string, unknown>;
}

/** What a command answers unless the test says otherwise: a dictation that goes through.
 *  Commands not listed answer null. */
const STANDARD: Record<string, Antwort> = {
  stop_recording: () => "/aufnahmen/recording_1.wav",
  is_recording: () => false,
  get_default_recordings_dir: () => "/standard",
  get_file_size: () => 4096,
  get_audio_devices: () => [],
  transcribe_local: () => "Hallo Welt",
  transcribe_audio: () => {
    throw "Der Befehl „transcribe_audio“ ist in dieser Version noch nicht verfügbar.";
  },
  transcribe_endpunkt: () => {
    throw "Der Befehl „transcribe_endpunkt“ ist in dieser Version noch nicht verfügbar.";
  },
  verlauf_aufnahme_speichern: () => 7,
  // An empty history, as the core answers it.
  verlauf_lesen: () => [],
  verlauf_statistik: () => ({ aufnahmen: 0, transkripte: 0, sekunden: 0, zeichen: 0, woerter: 0 }),
  verlauf_tage: () => [],
  verlauf_ordner_oeffnen: () => null,
  text_einfuegen: () => ({ eingefuegt: true, gesperrtDurch: null, gelesen: true }),
  // Every shortcut registers.
  update_global_shortcut: () => [],
  set_shell_befehle_erlaubt: (args) => args?.erlaubt ?? false,
  aufnahmen_aufraeumen: () => 0,
  stt_preload: () => ({ datei: "ggml-base.bin", statt: null }),
  // One model is installed.
  stt_available_models: () => ["ggml-base.bin"],
  // No settings backup yet.
  sicherungen_auflisten: () => [],
  // Nothing to download: a core without a catalogue of models. A download ends at once.
  modelle_katalog: () => ({ modelle: [], empfohlen: "ggml-base.bin", ordner: "/modelle" }),
  modell_herunterladen: (args) => ({ datei: args?.datei }),
  modell_download_abbrechen: () => null,
  modell_loeschen: () => null,
};

export interface TestBruecke {
  /** Everything the page asked for, in order: commands by their name, the other operations as
   *  "window.hide", "clipboard.writeText" ({ text }), "dialog.open" / "dialog.save" (their options;
   *  answer with the chosen path, null by default), "emit" ({ event, payload }) and
   *  "log" ({ level, text, ort }). */
  aufrufe: Aufruf[];
  /** Answers by the names in `aufrufe`; a thrown value becomes the rejection. */
  antworten: Record<string, Antwort>;
  /** Replaces the answer of one operation. */
  antwort(name: string, f: Antwort): void;
  /** What the clipboard holds; a function may throw to fail the read. */
  zwischenablage: () => string | null;
  /** Delivers an event from the core to the page's listeners. */
  senden(event: string, payload?: unknown): void;
  /** Arguments of every call of `name`, in order. */
  args(name: string): (Record<string, unknown> | undefined)[];
  namen(): string[];
  entfernen(): void;
}

export interface BrueckenOptionen {
  /** The window's label; "main" by default. */
  label?: string;
  konfiguration?: BackendKonfiguration;
}

export function installiereTestBruecke(
  antworten: Record<string, Antwort> = {},
  { label = "main", konfiguration = { backendUrl: "", backendKey: "", openaiUrl: "" } }: BrueckenOptionen = {},
): TestBruecke {
  const hoerer = new Map<string, Set<(payload: unknown) => void>>();
  const fenster = { x: 0, y: 0, width: 620, height: 420 };

  const t: TestBruecke = {
    aufrufe: [],
    antworten: { ...STANDARD, ...antworten },
    antwort: (name, f) => void (t.antworten[name] = f),
    zwischenablage: () => "",
    senden(event, payload = null) {
      // A copy: a handler may end its own subscription.
      for (const h of [...(hoerer.get(event) ?? [])]) h(payload);
    },
    args: (name) => t.aufrufe.filter((a) => a.name === name).map((a) => a.args),
    namen: () => t.aufrufe.map((a) => a.name),
    entfernen: () => {
      delete globalThis.__WORTFANG__;
    },
  };

  const antworte = async (name: string, args?: Record<string, unknown>): Promise<unknown> => {
    t.aufrufe.push(args === undefined ? { name } : { name, args });
    const a = t.antworten[name];
    return a ? a(args) : null;
  };

  const op = (name: string) => async (): Promise<void> => {
    await antworte(`window.${name}`);
  };

  const bruecke: WortfangBridge = {
    label,
    konfiguration: Object.freeze({ ...konfiguration }),
    invoke: async (name, args) => {
      const wert = await antworte(name, args as Record<string, unknown> | undefined);
      if (name === "set_window_bounds") Object.assign(fenster, args);
      return wert;
    },
    listen: (event, handler) => {
      const set = hoerer.get(event) ?? new Set();
      set.add(handler);
      hoerer.set(event, set);
      return () => set.delete(handler);
    },
    emit: async (event, payload = null) => {
      await antworte("emit", { event, payload });
    },
    window: {
      hide: op("hide"),
      show: op("show"),
      focus: op("focus"),
      unminimize: op("unminimize"),
      startDragging: op("startDragging"),
      isMinimized: async () => false,
      scaleFactor: async () => 1,
      innerSize: async () => ({ width: fenster.width, height: fenster.height }),
      outerPosition: async () => ({ x: fenster.x, y: fenster.y }),
      currentMonitor: async () => ({
        name: null,
        position: { x: 0, y: 0 },
        size: { width: 1920, height: 1080 },
        workArea: { position: { x: 0, y: 40 }, size: { width: 1920, height: 1040 } },
        scaleFactor: 1,
      }),
    },
    clipboard: {
      writeText: async (text) => {
        await antworte("clipboard.writeText", { text });
      },
      readText: async () => t.zwischenablage(),
    },
    dialog: {
      open: async (opts) => ((await antworte("dialog.open", opts as Record<string, unknown>)) ?? null) as string | null,
      save: async (opts) => ((await antworte("dialog.save", opts as Record<string, unknown>)) ?? null) as string | null,
    },
    log: async (level: LogLevel, text: string, ort?: string) => {
      await antworte("log", { level, text, ort });
    },
  };
  globalThis.__WORTFANG__ = bruecke;
  return t;
}

/** A promise the test settles by hand, e.g. an answer the core holds back. */
export function offen<T>() {
  let erfuellen!: (v: T) => void;
  let ablehnen!: (e: unknown) => void;
  const p = new Promise<T>((a, b) => {
    erfuellen = a;
    ablehnen = b;
  });
  return { p, erfuellen, ablehnen };
}
