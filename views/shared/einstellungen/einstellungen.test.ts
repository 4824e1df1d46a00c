import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import * as modul from "./einstellungen";
import { CACHE_SCHLUESSEL, createEinstellungenStore, migrieren, vorgaben, type Einstellungen, type EinstellungenStore } from "./einstellungen";
import { installiereTestBruecke, type TestBruecke } from "../testing/bruecke";
import { Speicher } from "../testing/speicher";
import { aufStandardwerte, importPruefen, zurueckgeholt } from "./uebertragung";

// The core's side of the settings commands, with a file and a policy file.
interface Kern {
  datei: string | null;
  dateiFehler: string | null;
  schreibFehler: string | null;
  richtlinie: string | null;
  richtlinieFehler: string | null;
  geschrieben: string[];
}

let kern: Kern;
let speicher: Speicher;
let store: EinstellungenStore;
let bruecke: TestBruecke;
let konsole: { log: ReturnType<typeof vi.spyOn>; warn: ReturnType<typeof vi.spyOn>; error: ReturnType<typeof vi.spyOn> };

function zeilen(spy: ReturnType<typeof vi.spyOn>): string[] {
  return spy.mock.calls.map((c: unknown[]) => c.map(String).join(" "));
}
const alleZeilen = () => [...zeilen(konsole.log), ...zeilen(konsole.warn), ...zeilen(konsole.error)];

const cache = () => JSON.parse(speicher.getItem(CACHE_SCHLUESSEL)!) as Record<string, unknown>;
const dateiObjekt = () => JSON.parse(kern.datei!) as Record<string, unknown>;

beforeEach(() => {
  kern = { datei: null, dateiFehler: null, schreibFehler: null, richtlinie: null, richtlinieFehler: null, geschrieben: [] };
  speicher = new Speicher();
  vi.stubGlobal("localStorage", speicher);
  store = createEinstellungenStore();
  bruecke = installiereTestBruecke(
    {
      einstellungen_lesen: () => {
        if (kern.dateiFehler) throw kern.dateiFehler;
        return kern.datei;
      },
      einstellungen_schreiben: (a) => {
        if (kern.schreibFehler) throw kern.schreibFehler;
        const inhalt = String(a?.inhalt);
        kern.geschrieben.push(inhalt);
        kern.datei = inhalt;
        return null;
      },
      richtlinie_lesen: () => {
        if (kern.richtlinieFehler) throw kern.richtlinieFehler;
        return kern.richtlinie;
      },
    },
    { label: "settings" },
  );
  konsole = {
    log: vi.spyOn(console, "log").mockImplementation(() => {}),
    warn: vi.spyOn(console, "warn").mockImplementation(() => {}),
    error: vi.spyOn(console, "error").mockImplementation(() => {}),
  };
});

afterEach(() => {
  bruecke.entfernen();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("record migration", () => {
  it.each<[string, Record<string, unknown>, Record<string, unknown>]>([
    [
      "empty record: not in use, so no recognition route is chosen",
      {},
      { nachDerTranskription: "einfuegen", signaltonLautstaerke: 50, einstellungenStand: 5 },
    ],
    [
      "old model word and silenced beep",
      { sttModel: "speed", dictationBeep: false },
      { sttModel: "ggml-base.bin", transcriptionMode: "local", nachDerTranskription: "einfuegen", signaltonLautstaerke: 0, einstellungenStand: 5 },
    ],
    [
      "quality model",
      { sttModel: "quality", einstellungenStand: 4 },
      { sttModel: "ggml-small-q5_1.bin", signaltonLautstaerke: 50, einstellungenStand: 5 },
    ],
    [
      "clipboard restore off wins over minimising",
      { zwischenablageWiederherstellen: false, minimizeAfterTranscription: false, einstellungenStand: 3 },
      { minimizeAfterTranscription: false, nachDerTranskription: "beides", signaltonLautstaerke: 50, einstellungenStand: 5 },
    ],
    [
      "not minimising means copy only",
      { minimizeAfterTranscription: false, einstellungenStand: 3 },
      { minimizeAfterTranscription: false, nachDerTranskription: "kopieren", signaltonLautstaerke: 50, einstellungenStand: 5 },
    ],
    [
      "streaming becomes local",
      { transcriptionMode: "streaming", einstellungenStand: 4 },
      { transcriptionMode: "local", signaltonLautstaerke: 50, einstellungenStand: 5 },
    ],
    [
      "api below level 2 is dropped, then the installation in use keeps local",
      { transcriptionMode: "api", einstellungenStand: 1 },
      { transcriptionMode: "local", nachDerTranskription: "einfuegen", signaltonLautstaerke: 50, einstellungenStand: 5 },
    ],
    [
      "api from level 2 on is a real choice",
      { transcriptionMode: "api", einstellungenStand: 2 },
      { transcriptionMode: "api", nachDerTranskription: "einfuegen", signaltonLautstaerke: 50, einstellungenStand: 5 },
    ],
    [
      "a record holding only its level is not in use",
      { einstellungenStand: 2 },
      { nachDerTranskription: "einfuegen", signaltonLautstaerke: 50, einstellungenStand: 5 },
    ],
    [
      "only legacy keys: not in use once they are gone",
      { whisperBinaryPath: "C:/w.exe", openaiApiKey: "sk-alt", dictationBeep: true },
      { nachDerTranskription: "einfuegen", signaltonLautstaerke: 50, einstellungenStand: 5 },
    ],
    [
      "current level changes nothing",
      { language: "en-US", einstellungenStand: 5, foo: [1] },
      { language: "en-US", einstellungenStand: 5, foo: [1] },
    ],
  ])("%s", (_name, alt, neu) => {
    const kopie = structuredClone(alt);
    expect(migrieren(alt)).toStrictEqual(neu);
    expect(alt).toStrictEqual(kopie);
  });
});

describe("normalisation on read", () => {
  const mitCache = (o: unknown) => speicher.setItem(CACHE_SCHLUESSEL, JSON.stringify(o));

  it.each<[string, Record<string, unknown>]>([
    ["gain above range", { mikrofonVerstaerkung: 301 }],
    ["gain below range", { mikrofonVerstaerkung: -1 }],
    ["tone volume below range", { signaltonLautstaerke: -5 }],
    ["value outside the set", { overlayStil: "matt" }],
    ["number as text", { aufbewahrungTage: "7" }],
    ["boolean as text", { cloudVerlauf: "false" }],
    ["the trailing space switched off as text", { leerzeichenDanach: "nein" }],
    ["string as number", { language: 5 }],
    ["null", { globalShortcut: null }],
    ["action without id", { customActions: [{ id: "", name: "x" }] }],
    ["actions not a list", { customActions: { id: "a" } }],
  ])("%s reads as the default", (_name, gespeichert) => {
    mitCache(gespeichert);
    expect(store.read()).toStrictEqual(vorgaben());
  });

  it("keeps values at the edges of their range", () => {
    mitCache({ mikrofonVerstaerkung: 300, signaltonLautstaerke: 0, overlayStil: "glas", hoechstdauerMinuten: 0 });
    expect(store.read()).toMatchObject({ mikrofonVerstaerkung: 300, signaltonLautstaerke: 0, overlayStil: "glas", hoechstdauerMinuten: 0 });
  });

  it("rebuilds actions entry by entry", () => {
    mitCache({
      customActions: [5, null, ["a"], { id: "a", name: 3, prompt: "p", extra: 1 }, { id: 7, name: "n" }, { id: "b" }],
    });
    expect(store.read().customActions).toStrictEqual([
      { id: "a", name: "", prompt: "p" },
      { id: "b", name: "", prompt: "" },
    ]);
  });

  it("returns every known key in table order, no unknown key, and transcriptionMode only when valid", () => {
    mitCache({ foo: 1, transcriptionMode: "streaming", language: "fr-FR" });
    const r = store.read();
    expect(Object.keys(r)).toEqual(modul.SCHLUESSEL.filter((k) => k !== "transcriptionMode"));
    expect(r.language).toBe("fr-FR");
    mitCache({ transcriptionMode: "api" });
    expect(store.read().transcriptionMode).toBe("api");
  });

  it("rejects numbers that are not finite", () => {
    expect(modul.normalisieren({ aufbewahrungTage: Infinity, stillesMikrofonSekunden: NaN }).aufbewahrungTage).toBe(30);
    expect(modul.normalisieren({ stillesMikrofonSekunden: NaN }).stillesMikrofonSekunden).toBe(0);
  });

  it.each([["missing", null], ["not JSON", "{"], ["a list", "[1]"]])("a cache that is %s reads as all defaults", (_n, roh) => {
    if (roh !== null) speicher.setItem(CACHE_SCHLUESSEL, roh);
    expect(store.read()).toStrictEqual(vorgaben());
  });

  it("hands out fresh lists, so a view cannot change the defaults", () => {
    store.read().customActions.push({ id: "x", name: "", prompt: "" });
    expect(store.read().customActions).toEqual([]);
    expect(vorgaben().customActions).toEqual([]);
  });
});

describe("load", () => {
  it("first start with nothing stored: migrated empty record in the cache, no file, all defaults", async () => {
    const r = await store.load();
    expect(cache()).toStrictEqual({ nachDerTranskription: "einfuegen", signaltonLautstaerke: 50, einstellungenStand: 5 });
    expect(kern.geschrieben).toEqual([]);
    expect(r).toStrictEqual({ ...vorgaben(), einstellungenStand: 5 });
    expect(store.lockedKeys()).toEqual([]);
    expect(alleZeilen()).toEqual([]);

    await store.save({ ...r, language: "en-US" });
    expect(kern.geschrieben).toEqual(['{\n  "einstellungenStand": 5,\n  "language": "en-US"\n}']);
  });

  it("moves settings kept only in the cache into the file once, migrated in place first", async () => {
    speicher.setItem(CACHE_SCHLUESSEL, JSON.stringify({ language: "en-US", dictationBeep: false }));
    await store.load();
    const erwartet = { language: "en-US", transcriptionMode: "local", nachDerTranskription: "einfuegen", signaltonLautstaerke: 0, einstellungenStand: 5 };
    expect(kern.geschrieben).toEqual([JSON.stringify(erwartet, null, 2)]);
    expect(cache()).toStrictEqual(erwartet);
    expect(zeilen(konsole.log).filter((z) => z.startsWith("[EINSTELLUNGEN] Umzug aus dem"))).toHaveLength(1);

    await store.load();
    expect(kern.geschrieben).toHaveLength(1);
    expect(store.read().transcriptionMode).toBe("local");
  });

  it("keeps the moved settings in the cache when the file cannot be written", async () => {
    speicher.setItem(CACHE_SCHLUESSEL, JSON.stringify({ language: "en-US", einstellungenStand: 5 }));
    kern.schreibFehler = "/daten/einstellungen.json.tmp nicht schreibbar: Keine Berechtigung";
    await store.load();
    expect(zeilen(konsole.error)).toEqual(["[EINSTELLUNGEN] Datei nicht schreibbar: /daten/einstellungen.json.tmp nicht schreibbar: Keine Berechtigung"]);
    expect(store.read().language).toBe("en-US");
  });

  it("reads a file that begins with a byte-order mark", async () => {
    kern.datei = '\uFEFF{"language": "it-IT", "einstellungenStand": 5}';
    expect((await store.load()).language).toBe("it-IT");
    expect(alleZeilen()).toEqual([]);
  });

  it.each<[string, Partial<Kern>]>([
    ["the command fails", { dateiFehler: "/daten/einstellungen.json nicht lesbar: E/A-Fehler" }],
    ["the file is not JSON", { datei: '{"language": ' }],
    ["the file holds no object", { datei: "[1,2]" }],
  ])("falls back to the cache when %s", async (_name, k) => {
    Object.assign(kern, k);
    speicher.setItem(CACHE_SCHLUESSEL, JSON.stringify({ language: "nl-NL", einstellungenStand: 5 }));
    expect((await store.load()).language).toBe("nl-NL");
    const fehler = zeilen(konsole.error);
    expect(fehler).toHaveLength(1);
    expect(fehler[0]).toMatch(/^\[EINSTELLUNGEN\] Datei nicht lesbar, nutze den Zwischenspeicher: \S/);
    expect(kern.geschrieben).toEqual([]);
  });

  it("falls back to defaults when neither the file nor the cache is usable", async () => {
    kern.datei = "kaputt";
    speicher.setItem(CACHE_SCHLUESSEL, "auch kaputt");
    expect(await store.load()).toStrictEqual({ ...vorgaben(), einstellungenStand: 5 });
  });

  it("runs without the core (plain browser) from the cache and does not reject", async () => {
    bruecke.entfernen();
    speicher.setItem(CACHE_SCHLUESSEL, JSON.stringify({ language: "en-US", einstellungenStand: 5 }));
    expect((await store.load()).language).toBe("en-US");
  });

  it("keeps unknown keys in the file though read never returns them", async () => {
    kern.datei = JSON.stringify({ language: "en-US", zukunft: { a: 1 }, einstellungenStand: 5 });
    const r = await store.load();
    expect(r).not.toHaveProperty("zukunft");
    await store.save({ ...r, telemetrie: true });
    expect(kern.geschrieben.at(-1)).toBe(
      JSON.stringify({ zukunft: { a: 1 }, einstellungenStand: 5, language: "en-US", telemetrie: true }, null, 2),
    );
  });
});

describe("policy", () => {
  it("sets and locks the non-null members; the file never holds a locked key", async () => {
    kern.datei = JSON.stringify({ telemetrie: false, cloudVerlauf: false, language: "en-US", einstellungenStand: 5 });
    kern.richtlinie = '\uFEFF{"telemetrie": true, "cloudVerlauf": null, "aufbewahrungTage": 7}';
    const r = await store.load();
    expect(r).toMatchObject({ telemetrie: true, cloudVerlauf: false, aufbewahrungTage: 7 });
    expect(store.lockedKeys()).toEqual(["telemetrie", "aufbewahrungTage"]);
    expect(store.isLocked("telemetrie")).toBe(true);
    expect(store.isLocked("cloudVerlauf")).toBe(false);
    expect(zeilen(konsole.log)).toEqual(["[RICHTLINIE] festgesetzt: telemetrie, aufbewahrungTage"]);

    await store.save({ ...r, language: "fr-FR" });
    expect(dateiObjekt()).toStrictEqual({ einstellungenStand: 5, cloudVerlauf: false, language: "fr-FR" });
    // Other windows still read the effective value from the cache.
    expect(cache()).toMatchObject({ telemetrie: true, aufbewahrungTage: 7 });

    // The administrator removes the policy; the window restarts.
    kern.richtlinie = null;
    const danach = await store.load();
    expect(danach).toMatchObject({ telemetrie: false, aufbewahrungTage: 30, language: "fr-FR" });
    expect(store.lockedKeys()).toEqual([]);
  });

  it("is not moved into the file together with settings kept only in the cache", async () => {
    // First start: the merged record goes to the cache only.
    kern.richtlinie = '{"telemetrie": true}';
    await store.load();
    expect(kern.geschrieben).toEqual([]);
    // Next start, still without a file: the cache moves, without the policy's value.
    await store.load();
    expect(dateiObjekt()).toStrictEqual({ nachDerTranskription: "einfuegen", signaltonLautstaerke: 50, einstellungenStand: 5 });
    kern.richtlinie = null;
    expect((await store.load()).telemetrie).toBe(false);
  });

  it("storeRaw leaves locked keys out of the file and keeps the policy's values in the cache", async () => {
    kern.richtlinie = '{"shellBefehleErlauben": false}';
    await store.load();
    await store.storeRaw({ shellBefehleErlauben: true, kiAktionen: true });
    expect(dateiObjekt()).toStrictEqual({ kiAktionen: true });
    expect(cache()).toStrictEqual({ shellBefehleErlauben: false, kiAktionen: true });
  });

  it.each<[string, Partial<Kern>, string[]]>([
    ["unreadable", { richtlinieFehler: "C:/ProgramData/WortFang/richtlinie.json nicht lesbar: x" }, ["[RICHTLINIE] nicht lesbar: C:/ProgramData/WortFang/richtlinie.json nicht lesbar: x"]],
    ["not JSON", { richtlinie: "{telemetrie: true}" }, ["[RICHTLINIE] Datei ist kein gültiges JSON — wird ignoriert"]],
    ["a list", { richtlinie: '["telemetrie"]' }, []],
    ["null", { richtlinie: "null" }, []],
  ])("is ignored when %s, and nothing stays locked from before", async (_name, k, meldungen) => {
    kern.datei = '{"einstellungenStand": 5}';
    kern.richtlinie = '{"telemetrie": true}';
    await store.load();
    expect(store.lockedKeys()).toEqual(["telemetrie"]);
    konsole.log.mockClear();

    Object.assign(kern, k);
    const r = await store.load();
    expect(store.lockedKeys()).toEqual([]);
    expect(r.telemetrie).toBe(false);
    expect(alleZeilen()).toEqual(meldungen);
  });
});

// Whole new records built by the settings window: none may carry a value of its own for a
// key the administrator fixed, neither in the window nor in the cache every window reads.
describe("locked keys through import, reset and restore", () => {
  beforeEach(async () => {
    kern.datei = JSON.stringify({ language: "en-US", einstellungenStand: 5 });
    kern.richtlinie = JSON.stringify({ shellBefehleErlauben: false, aufbewahrungTage: 7, firmenSchluessel: "x" });
    await store.load();
  });
  const exportDatei = (einstellungen: Record<string, unknown>) =>
    JSON.stringify({ art: "wortfang-einstellungen", fassung: 1, einstellungen });

  it("an import takes over only what is not locked and names what it left", async () => {
    const r = importPruefen(
      exportDatei({ shellBefehleErlauben: true, aufbewahrungTage: 365, firmenSchluessel: "y", telemetrie: true }),
      store.read(),
      store,
    );
    expect(r).toMatchObject({ ok: true, uebernommen: 1, gesperrt: ["shellBefehleErlauben", "aufbewahrungTage", "firmenSchluessel"] });
    if (!r.ok) return;
    expect(r.werte).toMatchObject({ shellBefehleErlauben: false, aufbewahrungTage: 7, telemetrie: true, language: "en-US" });

    await store.save(r.werte);
    expect(store.read()).toMatchObject({ shellBefehleErlauben: false, aufbewahrungTage: 7, telemetrie: true });
    expect(dateiObjekt()).toStrictEqual({ einstellungenStand: 5, language: "en-US", telemetrie: true });
  });

  it("an import naming only locked keys has nothing to take over", () => {
    expect(importPruefen(exportDatei({ shellBefehleErlauben: true }), store.read(), store)).toMatchObject({ ok: false, grund: "leer" });
  });

  it.each<[string, () => Einstellungen]>([
    ["back to defaults", () => aufStandardwerte(store.read(), store)],
    ["a restored backup", () => zurueckgeholt('{"shellBefehleErlauben": true, "aufbewahrungTage": 0, "language": "fr-FR"}', store)],
  ])("%s keeps the policy's values", async (_name, erzeugen) => {
    const r = erzeugen();
    expect(r).toMatchObject({ shellBefehleErlauben: false, aufbewahrungTage: 7 });
    await store.save(r);
    expect(cache()).toMatchObject({ shellBefehleErlauben: false, aufbewahrungTage: 7 });
    expect(dateiObjekt()).not.toHaveProperty("aufbewahrungTage");
  });
});

describe("the OpenAI key", () => {
  const KEY = "sk-geheim-1234";

  it("is dropped from the user's file and from an old cache", async () => {
    kern.datei = JSON.stringify({ openaiApiKey: KEY, language: "en-US", einstellungenStand: 5 });
    speicher.setItem(CACHE_SCHLUESSEL, JSON.stringify({ openaiApiKey: KEY, einstellungenStand: 5 }));
    const r = await store.load();
    expect(r.openaiApiKey).toBe("");
    expect(store.isLocked("openaiApiKey")).toBe(false);
    expect(speicher.alles()).not.toContain(KEY);
  });

  it("comes from the policy, locked, and is never written into localStorage or the file", async () => {
    kern.richtlinie = JSON.stringify({ openaiApiKey: KEY });
    speicher.setItem("theme", "dark");
    const r = await store.load();
    expect(r.openaiApiKey).toBe(KEY);
    expect(store.isLocked("openaiApiKey")).toBe(true);
    expect(speicher.alles()).not.toContain(KEY);

    await store.save({ ...r, language: "en-US" });
    await store.storeRaw({ ...cache(), openaiApiKey: KEY });
    expect(speicher.alles()).not.toContain(KEY);
    expect(kern.geschrieben.join("\n")).not.toContain(KEY);
    // This view still works with it after its own saves.
    expect(store.read()).toMatchObject({ openaiApiKey: KEY, language: "en-US" });
  });

  it("reaches another view only through that view's own load", async () => {
    kern.richtlinie = JSON.stringify({ openaiApiKey: KEY });
    await store.load();

    const andereAnsicht = createEinstellungenStore();
    expect(andereAnsicht.read().openaiApiKey).toBe("");
    expect((await andereAnsicht.load()).openaiApiKey).toBe(KEY);
    expect(andereAnsicht.isLocked("openaiApiKey")).toBe(true);
  });
});

describe("save", () => {
  const voll = (o: Partial<Einstellungen> = {}): Einstellungen => ({ ...vorgaben(), einstellungenStand: 5, ...o });

  it("writes only the level when every value is at its default", async () => {
    speicher.setItem(CACHE_SCHLUESSEL, JSON.stringify({ alt: true, language: "en-US" }));
    await store.save(voll({ customActions: [] }));
    expect(kern.geschrieben).toEqual([JSON.stringify({ alt: true, einstellungenStand: 5 }, null, 2)]);
    expect(cache()).toStrictEqual({ alt: true, einstellungenStand: 5 });
  });

  it("writes changed values in table order, lists by content, and an explicit route", async () => {
    const aktion = { id: "a1", name: "Kürzen", prompt: "Kürze" };
    await store.save(voll({ telemetrie: true, customActions: [aktion], transcriptionMode: "local", mikrofonVerstaerkung: 150 }));
    expect(Object.entries(dateiObjekt())).toEqual([
      ["einstellungenStand", 5],
      ["mikrofonVerstaerkung", 150],
      ["transcriptionMode", "local"],
      ["customActions", [aktion]],
      ["telemetrie", true],
    ]);
  });

  it("keeps the new values in the cache when the file cannot be written", async () => {
    kern.schreibFehler = "Einstellungen sind kein gueltiges JSON: x";
    await store.save(voll({ language: "sv-SE" }));
    expect(zeilen(konsole.error)).toEqual(["[EINSTELLUNGEN] Datei nicht schreibbar: Einstellungen sind kein gueltiges JSON: x"]);
    expect(store.read().language).toBe("sv-SE");
  });
});

describe("theme", () => {
  it.each([["dark", "dark"], ["light", "light"], ["blau", "light"], [null, "light"]])("stored %s reads as %s", (gespeichert, erwartet) => {
    if (gespeichert !== null) speicher.setItem("theme", gespeichert);
    expect(modul.theme()).toBe(erwartet);
  });

  it("is stored, put on the root, sent to every view and to the core; a core failure is only logged", async () => {
    const setAttribute = vi.fn();
    vi.stubGlobal("document", { documentElement: { setAttribute } });
    bruecke.antwort("sync_theme", () => {
      throw "Fenster weg";
    });
    await expect(modul.setTheme("dark")).resolves.toBeUndefined();
    expect(speicher.getItem("theme")).toBe("dark");
    expect(setAttribute).toHaveBeenCalledWith("data-theme", "dark");
    expect(bruecke.aufrufe).toEqual([
      { name: "emit", args: { event: "theme-changed", payload: "dark" } },
      { name: "sync_theme", args: { theme: "dark" } },
    ]);
    expect(zeilen(konsole.error)).toHaveLength(1);
    expect(zeilen(konsole.error)[0]).toContain("Fenster weg");
  });

  it("reports changes from other views as a theme name", () => {
    const handler = vi.fn();
    const aufhoeren = modul.onThemeChange(handler);
    bruecke.senden("theme-changed", "dark");
    bruecke.senden("theme-changed", "grün");
    aufhoeren();
    bruecke.senden("theme-changed", "dark");
    expect(handler.mock.calls).toEqual([["dark"], ["light"]]);
  });
});
