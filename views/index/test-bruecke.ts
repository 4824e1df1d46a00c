// Test support: a stand-in for the bridge the core injects, recording what the page asks for.
// The window sits on one 1920 × 1080 monitor at scale 1 with a 40 px bar at the top.

import type { WortfangBridge } from "../shared/bridge";

export type Antwort = (args: Record<string, unknown> | undefined) => unknown;

export interface TestBruecke {
  /** Commands, window operations and clipboard writes in the order they came, e.g.
   *  "show_main_window", "window.hide", "clipboard.writeText". */
  aufrufe: Array<{ name: string; args?: Record<string, unknown> }>;
  /** Answers per command; a thrown value becomes the rejection. Unlisted commands answer null,
   *  except that every shortcut registers and one model is installed. */
  antworten: Record<string, Antwort>;
  /** What the clipboard holds; a function may throw to fail the read. */
  zwischenablage: () => string | null;
  /** Delivers an event from the core to the page's listeners. */
  senden(event: string, payload?: unknown): void;
  namen(): string[];
  entfernen(): void;
}

export function installiereTestBruecke(antworten: Record<string, Antwort> = {}): TestBruecke {
  const hoerer = new Map<string, Set<(payload: unknown) => void>>();
  const fenster = { x: 0, y: 0, width: 620, height: 420 };

  const t: TestBruecke = {
    aufrufe: [],
    antworten: { update_global_shortcut: () => [], stt_available_models: () => ["ggml-base.bin"], ...antworten },
    zwischenablage: () => "",
    senden(event, payload = null) {
      for (const h of hoerer.get(event) ?? []) h(payload);
    },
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
    label: "main",
    konfiguration: Object.freeze({ backendUrl: "", backendKey: "", openaiUrl: "" }),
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
    emit: async () => {},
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
    dialog: { open: async () => null, save: async () => null },
    log: async () => {},
  };
  globalThis.__WORTFANG__ = bruecke;
  return t;
}
