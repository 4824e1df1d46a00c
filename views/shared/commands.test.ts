import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BRIDGE_FEHLT, currentWindow, type WortfangBridge } from "./bridge";
import * as commands from "./commands";
import { emitToAll, listen } from "./events";

// Every core command; the wrapper is the camelCase form of the name.
const CATALOGUE = [
  "start_recording", "stop_recording", "is_recording", "get_audio_devices",
  "get_default_recordings_dir", "get_file_size", "text_einfuegen", "zwischenablage_sichern",
  "transcribe_local", "stt_unload", "stt_cancel", "stt_available_models", "stt_preload",
  "stt_benchmark", "transcribe_audio", "transcribe_endpunkt", "update_global_shortcut",
  "set_dictation_mode", "get_dictation_mode", "save_foreground_window", "execute_voice_action",
  "log_voice_cmd", "set_shell_befehle_erlaubt", "einstellungen_lesen", "einstellungen_schreiben",
  "richtlinie_lesen", "sicherungen_auflisten", "sicherung_wiederherstellen", "export_schreiben",
  "import_lesen", "werksreset", "verlauf_aufnahme_speichern", "verlauf_transkript_speichern",
  "verlauf_lesen", "verlauf_loeschen", "verlauf_statistik", "datenordner_pfad",
  "aufnahmen_aufraeumen", "schwebeknopf_zeigen", "schwebeknopf_verstecken",
  "schwebeknopf_zustand", "schwebeknopf_geklickt", "schwebeknopf_abgelegt",
  "schwebeknopf_position", "aufnahmeanzeige_zeigen", "aufnahmeanzeige_arbeit",
  "aufnahmeanzeige_ergebnis", "aufnahmeanzeige_verstecken", "start_screenshot_flow",
  "get_screenshot_base64", "crop_and_finish", "cancel_screenshot", "show_main_window",
  "focus_main_window", "ensure_focus", "set_window_bounds", "set_tray_icon", "sync_theme",
  "open_settings_window", "close_settings_window", "get_pending_settings_tab",
  "erststart_oeffnen", "erststart_fertig", "einfuehrung_oeffnen", "einfuehrung_fertig",
  "open_log_dir", "oeffne_extern",
];

const camel = (s: string) => s.replace(/_([a-z0-9])/g, (_m, c: string) => c.toUpperCase());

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

  it("exist exactly for the catalogue and each sends its own command name", async () => {
    const exported = Object.entries(commands).filter(([, v]) => typeof v === "function");
    expect(exported.map(([k]) => k).sort()).toEqual(CATALOGUE.map(camel).sort());
    for (const name of CATALOGUE) {
      invoke.mockClear();
      const fn = (commands as unknown as Record<string, (a?: object) => Promise<unknown>>)[camel(name)]!;
      await fn({});
      expect(invoke.mock.calls[0]?.[0], camel(name)).toBe(name);
    }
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
