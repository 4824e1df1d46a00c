import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BRIDGE_FEHLT, currentWindow } from "./bridge";
import * as commands from "./commands";
import { emitToAll, listen } from "./events";
import { installiereTestBruecke, type TestBruecke } from "../testing/bruecke";

// Which commands, keys and events exist is checked against the core's own catalogue in
// catalogue-contract.test.ts; here: what a wrapper call puts on the bridge.
describe("command wrappers", () => {
  let bruecke: TestBruecke;

  beforeEach(() => {
    bruecke = installiereTestBruecke();
  });
  afterEach(() => {
    bruecke.entfernen();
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
    bruecke.antwort(name, () => "ok");
    await expect(call()).resolves.toBe("ok");
    expect(bruecke.aufrufe).toStrictEqual([args === undefined ? { name } : { name, args }]);
  });

  it("pass the core's error string through as the rejection", async () => {
    bruecke.antwort("transcribe_local", () => {
      throw "Modell nicht gefunden: /m/x.bin";
    });
    await expect(commands.transcribeLocal({ filePath: "/a.wav" })).rejects.toBe("Modell nicht gefunden: /m/x.bin");
  });

  it("events use the bridge's listen and emit", async () => {
    const handler = vi.fn();
    const aufhoeren = listen("knopf-zustand", handler);
    bruecke.senden("knopf-zustand", { nimmtAuf: true });
    aufhoeren();
    bruecke.senden("knopf-zustand", { nimmtAuf: false });
    expect(handler.mock.calls).toEqual([[{ nimmtAuf: true }]]);
    await emitToAll("theme-changed", "dark");
    await emitToAll("erststart-fertig");
    expect(bruecke.aufrufe).toEqual([
      { name: "emit", args: { event: "theme-changed", payload: "dark" } },
      { name: "emit", args: { event: "erststart-fertig", payload: null } },
    ]);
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
