import { describe, expect, it } from "vitest";
import {
  type Catalogue,
  catalogueFile,
  compareCommands,
  compareEvents,
  loadCatalogue,
  readText,
  readViews,
  type ViewSide,
} from "./catalogue-contract";

const root = decodeURIComponent(new URL("../../../", import.meta.url).pathname);
const files = { commands: `${root}views/shared/kern/commands.ts`, events: `${root}views/shared/kern/events.ts` };

function load(): { catalogue: Catalogue | null; missing: string | null } {
  try {
    return { catalogue: loadCatalogue(catalogueFile(root)), missing: null };
  } catch (e) {
    return { catalogue: null, missing: e instanceof Error ? e.message : String(e) };
  }
}
const { catalogue, missing } = load();

function disagreements(core: Catalogue, views: ViewSide): string[] {
  return [
    ...views.problems,
    ...compareCommands(core, views.wrappers),
    ...compareEvents(core, views.eventConstants, "EVENTS"),
    ...compareEvents(core, views.eventPayloads, "EventPayloads"),
  ];
}

it("the core's generated catalogue is there", () => {
  // Without it nothing below can run; the message says how to make it.
  if (missing) throw new Error(missing);
  expect(catalogue!.commands.length).toBeGreaterThan(0);
});

describe.skipIf(!catalogue)("views against the core's catalogue", () => {
  const core = catalogue!;
  const views = readViews(files);

  it("agree on every command, argument key, optionality and event", () => {
    expect(disagreements(core, views)).toEqual([]);
    expect(views.wrappers.length).toBe(core.commands.length);
  });

  it("the recording guard's three limits are required by the views, though the core lets them out", () => {
    const schutz = views.wrappers.find((w) => w.command === "start_recording")?.args.find((a) => a.key === "schutz");
    expect(schutz?.fields.map((f) => [f.key, f.optional])).toEqual([
      ["stillesMikrofonS", false],
      ["stilleNachSpracheS", false],
      ["hoechstdauerS", false],
    ]);
    const coreSchutz = core.commands.find((c) => c.name === "start_recording")?.args.find((a) => a.key === "schutz");
    expect(coreSchutz?.fields?.every((f) => f.optional)).toBe(true);
  });

  // Each case edits one side the way a careless change would and names what the check must report.
  const edit = (text: string, from: string, to: string) => {
    if (!text.includes(from)) throw new Error(`fixture out of date: ${JSON.stringify(from)} not found`);
    return text.replace(from, to);
  };

  it.each<[string, (commands: string) => string, string[]]>([
    [
      "a renamed key",
      (t) => edit(t, "outputDir: string;", "outputDirectory: string;"),
      ["start_recording: the wrapper lacks 'outputDir'", "start_recording: the wrapper sends 'outputDirectory', which the core does not know"],
    ],
    [
      "a renamed key inside an object",
      (t) => edit(t, "hoechstdauerS: number;", "hoechstDauerS: number;"),
      ["start_recording: the wrapper lacks 'schutz.hoechstdauerS'", "start_recording: the wrapper sends 'schutz.hoechstDauerS', which the core does not know"],
    ],
    ["a key the wrapper lacks", (t) => edit(t, "verstaerkung?: number | null;", ""), ["start_recording: the wrapper lacks 'verstaerkung'"]],
    [
      "a key only the wrapper has",
      (t) => edit(t, "getFileSize(args: { path: string })", "getFileSize(args: { path: string; folgen: boolean })"),
      ["get_file_size: the wrapper sends 'folgen', which the core does not know"],
    ],
    [
      "a required key made optional",
      (t) => edit(t, "outputDir: string;", "outputDir?: string;"),
      ["start_recording: 'outputDir' may be left out in the wrapper, but the core requires it"],
    ],
    [
      "a required key made nullable",
      (t) => edit(t, "export function setDictationMode(args: { enabled: boolean })", "export function setDictationMode(args: { enabled: boolean | null })"),
      ["set_dictation_mode: 'enabled' may be left out in the wrapper, but the core requires it"],
    ],
    [
      "a wrapper that may be called without the arguments the core requires",
      (t) => edit(t, "getFileSize(args: { path: string })", "getFileSize(args: { path: string } = { path: \"\" })"),
      ["get_file_size: the wrapper may be called without arguments, but the core requires 'path'"],
    ],
    [
      "a key of another type",
      (t) => edit(t, "getFileSize(args: { path: string })", "getFileSize(args: { path: number })"),
      ["get_file_size: 'path' is number in the wrapper, string in the core"],
    ],
    [
      "a command without wrapper",
      (t) => edit(t, 'export function isRecording(): Promise<boolean> {\n  return invoke("is_recording");\n}', ""),
      ["is_recording: no wrapper in commands.ts"],
    ],
    [
      "a wrapper for a command the core does not have",
      (t) => `${t}\nexport function gibtEsNicht(): Promise<null> {\n  return invoke("gibt_es_nicht");\n}\n`,
      ["gibt_es_nicht: gibtEsNicht calls a command the core does not have"],
    ],
    [
      "a wrapper that does not pass its own arguments",
      (t) => edit(t, 'return invoke("get_file_size", args);', 'return invoke("get_file_size", { path: args.path });'),
      ["getFileSize: a wrapper must be `return invoke(\"command\")` or `return invoke(\"command\", args)`", "get_file_size: no wrapper in commands.ts"],
    ],
  ])("the check reports %s", (_what, change, expected) => {
    const changed = readViews(files, { [files.commands]: change(readText(files.commands)) });
    expect(disagreements(core, changed)).toEqual(expected);
  });

  it("the check accepts a wrapper that requires what the core lets out", () => {
    const text = edit(readText(files.commands), "deviceName?: string | null;", "deviceName: string;");
    expect(disagreements(core, readViews(files, { [files.commands]: text }))).toEqual([]);
  });

  it.each<[string, (c: Catalogue) => void, string[]]>([
    [
      "a key renamed in the core",
      (c) => (arg(c, "start_recording", "outputDir").key = "ausgabeOrdner"),
      ["start_recording: the wrapper lacks 'ausgabeOrdner'", "start_recording: the wrapper sends 'outputDir', which the core does not know"],
    ],
    [
      "a key the core now requires",
      (c) => (arg(c, "start_recording", "deviceName").optional = false),
      ["start_recording: 'deviceName' may be left out in the wrapper, but the core requires it"],
    ],
    [
      "a command the core dropped",
      (c) => (c.commands = c.commands.filter((x) => x.name !== "stt_cancel")),
      ["stt_cancel: sttCancel calls a command the core does not have"],
    ],
    [
      "an event the core renamed",
      (c) => (c.events = c.events.map((e) => (e === "knopf-zustand" ? "knopf-status" : e))),
      [
        '"knopf-status": missing in EVENTS',
        '"knopf-zustand": in EVENTS, but the core does not know it',
        '"knopf-status": missing in EventPayloads',
        '"knopf-zustand": in EventPayloads, but the core does not know it',
      ],
    ],
  ])("the check reports %s", (_what, change, expected) => {
    const changed = structuredClone(core);
    change(changed);
    expect(disagreements(changed, views)).toEqual(expected);
  });

  it("the check reports an event only one of the views' lists has", () => {
    const text = readText(files.events);
    const changed = readViews(files, { [files.events]: edit(text, '  "theme-changed": Theme;\n', "") });
    expect(disagreements(core, changed)).toEqual(['"theme-changed": missing in EventPayloads']);
  });
});

function arg(c: Catalogue, command: string, key: string) {
  const found = c.commands.find((x) => x.name === command)?.args.find((a) => a.key === key);
  if (!found) throw new Error(`fixture out of date: ${command}.${key}`);
  return found;
}
