// A stand-in for the core behind the page's bridge, for tests: records every command
// with its arguments, answers from a table the test can change, and delivers events.

import { Speicher } from "../../shared/test-speicher";
import type { WortfangBridge } from "../../shared/bridge";
import { CACHE_SCHLUESSEL, createSettingsStore, type Einstellungen } from "../../shared/settings";

export interface Aufruf {
  name: string;
  args: Record<string, unknown> | undefined;
}

type Antwort = (args: Record<string, unknown> | undefined) => unknown;

const STANDARD: Record<string, Antwort> = {
  stop_recording: () => "/aufnahmen/recording_1.wav",
  is_recording: () => false,
  get_default_recordings_dir: () => "/standard",
  get_file_size: () => 4096,
  transcribe_local: () => "Hallo Welt",
  transcribe_audio: () => {
    throw "Der Befehl „transcribe_audio“ ist in dieser Version noch nicht verfügbar.";
  },
  transcribe_endpunkt: () => {
    throw "Der Befehl „transcribe_endpunkt“ ist in dieser Version noch nicht verfügbar.";
  },
  verlauf_aufnahme_speichern: () => 7,
  text_einfuegen: () => ({ eingefuegt: true, gesperrtDurch: null, gelesen: true }),
  update_global_shortcut: () => [],
  set_shell_befehle_erlaubt: (args) => args?.erlaubt ?? false,
  aufnahmen_aufraeumen: () => 0,
  stt_preload: () => ({ datei: "ggml-base.bin", statt: null }),
  get_audio_devices: () => [],
};

export interface Testkern {
  aufrufe: Aufruf[];
  /** Replaces the answer of one command; throw in it to make the command fail. */
  antwort(name: string, f: Antwort): void;
  senden(event: string, payload?: unknown): void;
  /** Arguments of every call of `name`, in order. */
  args(name: string): (Record<string, unknown> | undefined)[];
  namen(): string[];
  entfernen(): void;
}

export function testkernEinsetzen(): Testkern {
  const aufrufe: Aufruf[] = [];
  const antworten = new Map<string, Antwort>();
  const hoerer = new Map<string, Set<(p: unknown) => void>>();
  const merken = (name: string, args?: Record<string, unknown>) => aufrufe.push({ name, args });
  const fensterOp = (name: string) => async () => void merken(`fenster.${name}`);

  const bruecke = {
    label: "main",
    async invoke(name: string, args?: object) {
      merken(name, args as Record<string, unknown> | undefined);
      const f = antworten.get(name) ?? STANDARD[name];
      return f ? f(args as Record<string, unknown> | undefined) : null;
    },
    listen(event: string, handler: (p: unknown) => void) {
      const set = hoerer.get(event) ?? new Set();
      set.add(handler);
      hoerer.set(event, set);
      return () => set.delete(handler);
    },
    async emit() {},
    window: {
      hide: fensterOp("hide"),
      show: fensterOp("show"),
      focus: fensterOp("focus"),
      unminimize: fensterOp("unminimize"),
      isMinimized: async () => false,
    },
    clipboard: {
      async writeText(text: string) {
        merken("zwischenablage.schreiben", { text });
      },
      async readText() {
        return null;
      },
    },
    async log() {},
  };
  globalThis.__WORTFANG__ = bruecke as unknown as WortfangBridge;

  return {
    aufrufe,
    antwort: (name, f) => void antworten.set(name, f),
    senden(event, payload = null) {
      for (const h of [...(hoerer.get(event) ?? [])]) h(payload);
    },
    args: (name) => aufrufe.filter((a) => a.name === name).map((a) => a.args),
    namen: () => aufrufe.map((a) => a.name),
    entfernen: () => void delete globalThis.__WORTFANG__,
  };
}

export { Speicher };

/** A real settings store over memory, holding `werte`; file and policy are empty. */
export function testStore(werte: Partial<Einstellungen> = {}, ereignisse: EventTarget = new EventTarget()) {
  const storage = new Speicher();
  storage.setItem(CACHE_SCHLUESSEL, JSON.stringify(werte));
  const store = createSettingsStore({
    storage,
    ereignisse,
    commands: {
      einstellungenLesen: async () => null,
      einstellungenSchreiben: async () => null,
      richtlinieLesen: async () => null,
    },
  });
  return { store, storage, ereignisse };
}

/** A promise the test settles by hand. */
export function offen<T>() {
  let erfuellen!: (v: T) => void;
  let ablehnen!: (e: unknown) => void;
  const p = new Promise<T>((a, b) => {
    erfuellen = a;
    ablehnen = b;
  });
  return { p, erfuellen, ablehnen };
}
