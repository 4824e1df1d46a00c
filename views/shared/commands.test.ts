import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BRIDGE_FEHLT, currentWindow, type WortfangBridge } from "./bridge";
import * as commands from "./commands";
import { emitToAll, listen } from "./events";

// Which commands, keys and events exist is checked against the core's own catalogue in
// catalogue-contract.test.ts; here: what a wrapper call puts on the bridge.
describe("command wrappers", () => {
  const invoke = vi.fn<WortfangBridge["invoke"]>();
  const listenFn = vi.fn<WortfangBridge["listen"]>();
  const emit = vi.fn<WortfangBridge["emit"]>();

  beforeEach(() => {
    invoke.mockReset().mockResolvedValue("ok");
    listenFn.mockReset();
    emit.mockReset().mockResolvedValue(undefined);
    globalThis.__WORTFANG__ = { label: "main", invoke, listen: listenFn, emit } as unknown as WortfangBridge;
  });
  afterEach(() => {
    delete globalThis.__WORTFANG__;
  });

  it.each<[string, () => Promise<unknown>, string, object | undefined]>([
    [
      "startRecording",
      () => commands.startRecording({
        deviceName: null,
        outputDir: "/tmp/a",
        schutz: { stillesMikrofonS: 10, stilleNachSpracheS: 3, hoechstdauerS: 600 },
        verstaerkung: 150,
      }),
      "start_recording",
      {
        deviceName: null,
        outputDir: "/tmp/a",
        schutz: { stillesMikrofonS: 10, stilleNachSpracheS: 3, hoechstdauerS: 600 },
        verstaerkung: 150,
      },
    ],
    ["schwebeknopfZeigen", () => commands.schwebeknopfZeigen({ x: null, y: 5 }), "schwebeknopf_zeigen", { x: null, y: 5 }],
    ["schwebeknopfZeigen without args", () => commands.schwebeknopfZeigen(), "schwebeknopf_zeigen", {}],
    ["cropAndFinish", () => commands.cropAndFinish({ x: 1, y: 2, w: 30, h: 40 }), "crop_and_finish", { x: 1, y: 2, w: 30, h: 40 }],
    [
      "verlaufTranskriptSpeichern",
      () => commands.verlaufTranskriptSpeichern({ aufnahmeId: 7, text: "Hallo", sprache: "de", erstelltAm: "2024-01-02T03:04:05" }),
      "verlauf_transkript_speichern",
      { aufnahmeId: 7, text: "Hallo", sprache: "de", erstelltAm: "2024-01-02T03:04:05" },
    ],
    ["showMainWindow", () => commands.showMainWindow({ minimized: false }), "show_main_window", { minimized: false }],
    ["stopRecording sends no arguments", () => commands.stopRecording(), "stop_recording", undefined],
  ])("%s sends name and argument keys unchanged", async (_label, call, name, args) => {
    await expect(call()).resolves.toBe("ok");
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(invoke.mock.calls[0]).toEqual(args === undefined ? [name] : [name, args]);
  });

  it("pass the core's error string through as the rejection", async () => {
    invoke.mockRejectedValueOnce("Modell nicht gefunden: /m/x.bin");
    await expect(commands.transcribeLocal({ filePath: "/a.wav" })).rejects.toBe("Modell nicht gefunden: /m/x.bin");
  });

  it("events use the bridge's listen and emit", async () => {
    const unlisten = vi.fn();
    listenFn.mockReturnValue(unlisten);
    const handler = vi.fn();
    expect(listen("knopf-zustand", handler)).toBe(unlisten);
    expect(listenFn).toHaveBeenCalledWith("knopf-zustand", handler);
    await emitToAll("theme-changed", "dark");
    await emitToAll("erststart-fertig");
    expect(emit.mock.calls).toEqual([["theme-changed", "dark"], ["erststart-fertig", null]]);
  });
});

describe("without the injected bridge", () => {
  it("rejects with a German message instead of crashing", async () => {
    expect(globalThis.__WORTFANG__).toBeUndefined();
    await expect(commands.getPendingSettingsTab()).rejects.toBe(BRIDGE_FEHLT);
    await expect(currentWindow.hide()).rejects.toBe(BRIDGE_FEHLT);
    expect(() => listen("stt-progress", () => {})).toThrow(BRIDGE_FEHLT);
  });
});
