import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { einstellungenAbgleichen } from "./abgleich";
import { vorgaben, type Einstellungen } from "./einstellungen";
import { installiereTestBruecke, type TestBruecke } from "../testing/bruecke";

let bruecke: TestBruecke;
let warnung: ReturnType<typeof vi.spyOn>;
let fehler: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  bruecke = installiereTestBruecke();
  warnung = vi.spyOn(console, "warn").mockImplementation(() => {});
  fehler = vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  bruecke.entfernen();
  vi.restoreAllMocks();
});

const einstellungen = (werte: Partial<Einstellungen> = {}): Einstellungen => ({ ...vorgaben(), ...werte });
const SYNC = ["update_global_shortcut", "set_dictation_mode", "set_shell_befehle_erlaubt"];
const gesendet = () => bruecke.aufrufe.filter((a) => SYNC.includes(a.name));
const zeilen = (spy: ReturnType<typeof vi.spyOn>) => spy.mock.calls.map((c: unknown[]) => c.join(" "));

describe("the whole sync", () => {
  it("sends the shortcuts (empty ones as none), dictation mode and shell permission, and answers the refusals", async () => {
    const abgelehnt = [{ feld: "cancelShortcut", kuerzel: "Ctrl+Shift+X", grund: "belegt" }];
    bruecke.antwort("update_global_shortcut", () => abgelehnt);
    const e = einstellungen({ focusShortcut: "", dictationMode: true, aufnahmeModus: "halten" });
    await expect(einstellungenAbgleichen(e)).resolves.toEqual(abgelehnt);
    expect(gesendet()).toEqual([
      {
        name: "update_global_shortcut",
        args: {
          shortcut: "Ctrl+Shift+Space",
          focusShortcut: null,
          cancelShortcut: "Ctrl+Shift+X",
          screenshotShortcut: "Ctrl+Shift+S",
          textAnalyseShortcut: "Ctrl+Shift+T",
          aufnahmeModus: "halten",
        },
      },
      { name: "set_dictation_mode", args: { enabled: true } },
      { name: "set_shell_befehle_erlaubt", args: { erlaubt: false } },
    ]);
    expect(zeilen(warnung)).toEqual(["[SETTINGS] vom System abgelehnt: cancelShortcut (Ctrl+Shift+X): belegt"]);
  });

  it("rejects when the shortcuts cannot be registered, after the other two went out; their failures are only logged", async () => {
    bruecke.antwort("update_global_shortcut", () => {
      throw "Failed to unregister shortcuts: x";
    });
    bruecke.antwort("set_dictation_mode", () => {
      throw "weg";
    });
    await expect(einstellungenAbgleichen(einstellungen())).rejects.toBe("Failed to unregister shortcuts: x");
    expect(gesendet().map((a) => a.name)).toEqual(SYNC);
    expect(zeilen(fehler)).toEqual(["[SETTINGS] Diktatmodus nicht setzbar: weg"]);
  });

  it.each([
    ["the core follows the setting", true, true, false],
    ["the administrator's policy keeps it off", true, false, true],
    ["the setting is off", false, false, false],
  ])("shell commands: %s", async (_name, erlauben, gilt, gewarnt) => {
    bruecke.antwort("set_shell_befehle_erlaubt", () => gilt);
    await einstellungenAbgleichen(einstellungen({ shellBefehleErlauben: erlauben }));
    expect(bruecke.args("set_shell_befehle_erlaubt")).toEqual([{ erlaubt: erlauben }]);
    expect(zeilen(warnung).filter((z) => z.includes("Programmstart per Sprachbefehl"))).toEqual(
      gewarnt ? ["[SETTINGS] Programmstart per Sprachbefehl bleibt gesperrt: die Richtlinie der IT lässt ihn nicht zu"] : [],
    );
  });
});

describe("after a change: only what differs", () => {
  it.each<[string, Partial<Einstellungen>, string[]]>([
    ["nothing the core acts on", { language: "en-US", nachDerTranskription: "kopieren" }, []],
    ["the main shortcut", { globalShortcut: "Ctrl+Alt+D" }, ["update_global_shortcut"]],
    ["the recording mode", { aufnahmeModus: "halten" }, ["update_global_shortcut"]],
    ["a second shortcut emptied", { screenshotShortcut: "" }, ["update_global_shortcut"]],
    ["dictation mode", { dictationMode: true }, ["set_dictation_mode"]],
    ["shell permission and a shortcut", { shellBefehleErlauben: true, cancelShortcut: "F8" }, ["update_global_shortcut", "set_shell_befehle_erlaubt"]],
  ])("%s", async (_fall, aenderung, erwartet) => {
    const vorher = einstellungen();
    await expect(einstellungenAbgleichen({ ...vorher, ...aenderung }, vorher)).resolves.toEqual([]);
    expect(gesendet().map((a) => a.name)).toEqual(erwartet);
  });
});
