import { describe, expect, it } from "vitest";
import { createEinstellungenStore, vorgaben, type Einstellungen } from "./einstellungen";
import {
  AUSGESCHLOSSEN,
  IMPORT_MELDUNGEN,
  alterText,
  aufStandardwerte,
  exportObjekt,
  exportText,
  importPruefen,
  platzLabel,
  werksresetBestaetigt,
  werksresetFehlschlag,
  werksresetSchluss,
  werksresetZeilen,
  zurueckgeholt,
} from "./uebertragung";

// A store that never loaded knows no policy.
const OHNE_RICHTLINIE = createEinstellungenStore();

const record = (o: Partial<Einstellungen> = {}): Einstellungen => ({ ...vorgaben(), einstellungenStand: 5, ...o });

// What only this computer knows, set to non-defaults so that leaving it out shows.
const ORTSGEBUNDEN: Partial<Einstellungen> = {
  selectedDeviceName: "USB-Mikrofon",
  outputDirectory: "D:/Aufnahmen",
  schwebeknopfOrt: "2400,80",
  einfuehrungStand: 1,
  ohneKonto: true,
  kuerzelHinweisWeg: "Ctrl+Shift+Space",
  openaiApiKey: "sk-aus-der-richtlinie",
};

const JETZT = new Date(Date.UTC(2025, 2, 7, 8, 5, 0, 0));

describe("export", () => {
  it("of default settings has an empty einstellungen object", () => {
    expect(exportText(record(), JETZT)).toBe(
      '{\n  "art": "wortfang-einstellungen",\n  "fassung": 1,\n  "erzeugt": "2025-03-07T08:05:00.000Z",\n  "einstellungen": {}\n}',
    );
  });

  it("carries what differs from the defaults and nothing bound to this computer", () => {
    const datei = exportObjekt(
      record({ ...ORTSGEBUNDEN, language: "en-US", customActions: [{ id: "a", name: "A", prompt: "p" }], transcriptionMode: "api" }),
      JETZT,
    );
    expect(datei.einstellungen).toStrictEqual({
      language: "en-US",
      transcriptionMode: "api",
      customActions: [{ id: "a", name: "A", prompt: "p" }],
    });
  });

  it("names every excluded key once, with its reason", () => {
    expect(AUSGESCHLOSSEN.map((a) => a.schluessel)).toEqual([
      "selectedDeviceName", "outputDirectory", "schwebeknopfOrt", "einfuehrungStand",
      "ohneKonto", "kuerzelHinweisWeg", "einstellungenStand", "openaiApiKey",
    ]);
    expect(AUSGESCHLOSSEN.find((a) => a.schluessel === "kuerzelHinweisWeg")?.grund).toContain("**diesem**");
  });
});

describe("import check", () => {
  const datei = (einstellungen: unknown) => JSON.stringify({ art: "wortfang-einstellungen", einstellungen });

  it.each<[string, string, keyof typeof IMPORT_MELDUNGEN]>([
    ["broken JSON", '{"art": ', "kein-json"],
    ["empty text", "", "kein-json"],
    ["a list", "[1]", "keine-wortfang-datei"],
    ["another kind of file", JSON.stringify({ art: "andere", einstellungen: { language: "en-US" } }), "keine-wortfang-datei"],
    ["no einstellungen", JSON.stringify({ art: "wortfang-einstellungen" }), "leer"],
    ["einstellungen a list", datei(["language"]), "leer"],
    ["only excluded keys", datei({ outputDirectory: "C:/x", openaiApiKey: "sk-x" }), "leer"],
    ["the export of defaults", exportText(record(), JETZT), "leer"],
  ])("%s: %s", (_name, text, grund) => {
    expect(importPruefen(text, record(), OHNE_RICHTLINIE)).toStrictEqual({ ok: false, grund, meldung: IMPORT_MELDUNGEN[grund] });
  });

  it("has the messages the window shows", () => {
    expect(IMPORT_MELDUNGEN).toStrictEqual({
      "kein-json": "Die Datei ist nicht lesbar — sie enthält kein gültiges JSON.",
      "keine-wortfang-datei": 'Das ist keine WortFang-Einstellungsdatei. Erwartet wird eine Datei, die mit „Exportieren“ erzeugt wurde.',
      leer: "Die Datei enthält keine übertragbaren Einstellungen.",
    });
  });

  it("counts unknown keys as taken over but does not keep them", () => {
    const r = importPruefen(datei({ language: "en-US", foo: 1 }), record(), OHNE_RICHTLINIE);
    expect(r).toMatchObject({ ok: true, uebernommen: 2 });
    if (!r.ok) return;
    expect(r.werte).toStrictEqual(record({ language: "en-US" }));
  });

  it("overlays the file on the current values; local-only keys keep this computer's values", () => {
    const aktuell = record({ ...ORTSGEBUNDEN, telemetrie: true, language: "fr-FR" });
    const r = importPruefen(
      datei({ selectedDeviceName: "Fremdes Mikrofon", einstellungenStand: 1, openaiApiKey: "sk-eingeschleust", signaltonLautstaerke: 10, language: "en-US" }),
      aktuell,
      OHNE_RICHTLINIE,
    );
    expect(r).toMatchObject({ ok: true, uebernommen: 2 });
    if (!r.ok) return;
    expect(r.werte).toStrictEqual({ ...aktuell, signaltonLautstaerke: 10, language: "en-US" });
  });

  it("accepts a file that starts with a byte-order mark, as the core does", () => {
    const r = importPruefen(`\uFEFF${datei({ language: "en-US" })}`, record(), OHNE_RICHTLINIE);
    expect(r).toMatchObject({ ok: true, uebernommen: 1 });
  });

  it("normalises the values it takes over", () => {
    const r = importPruefen(datei({ mikrofonVerstaerkung: 999, overlayStil: "matt", transcriptionMode: "streaming" }), record({ transcriptionMode: "local" }), OHNE_RICHTLINIE);
    expect(r).toMatchObject({ ok: true, uebernommen: 3 });
    if (!r.ok) return;
    expect(r.werte).toStrictEqual(record());
  });

  it("reads back what another computer exported, except what is bound to that computer", () => {
    const mitgenommen: Partial<Einstellungen> = {
      nachDerTranskription: "beides",
      customActions: [{ id: "k", name: "Kürzen", prompt: "" }],
      hoechstdauerMinuten: 0,
    };
    const dort = record({ ...ORTSGEBUNDEN, ...mitgenommen });
    const hier = record({ selectedDeviceName: "Eingebautes Mikrofon", language: "en-GB" });
    const r = importPruefen(exportText(dort), hier, OHNE_RICHTLINIE);
    expect(r).toMatchObject({ ok: true, uebernommen: 3 });
    if (!r.ok) return;
    expect(r.werte).toStrictEqual({ ...hier, ...mitgenommen });
  });
});

describe("backup slots", () => {
  it.each([
    ["sicherung-kurz", "Kurz zuvor"],
    ["sicherung-tag", "Vom Tag davor"],
    ["sicherung-woche", "Aus der Woche davor"],
    ["sicherung-alt", "sicherung-alt"],
  ])("%s is shown as %s", (endung, label) => {
    expect(platzLabel(endung)).toBe(label);
  });

  it("a restored backup is read like a stored record, also behind a byte-order mark", () => {
    const text = `\uFEFF${JSON.stringify({ einstellungenStand: 5, language: "en-US", mikrofonVerstaerkung: 999, fremd: 1 })}`;
    expect(zurueckgeholt(text, OHNE_RICHTLINIE)).toStrictEqual(record({ language: "en-US" }));
    expect(() => zurueckgeholt("{kaputt", OHNE_RICHTLINIE)).toThrow(SyntaxError);
  });

  it.each<[number, string]>([
    [-30, "gerade eben"],
    [0, "gerade eben"],
    [59, "gerade eben"],
    [60, "vor 1 Minute"],
    [119, "vor 1 Minute"],
    [120, "vor 2 Minuten"],
    [3599, "vor 59 Minuten"],
    [3600, "vor 1 Stunde"],
    [7200, "vor 2 Stunden"],
    [86399, "vor 23 Stunden"],
    [86400, "vor 1 Tag"],
    [172799, "vor 1 Tag"],
    [172800, "vor 2 Tagen"],
    [604800, "vor 7 Tagen"],
  ])("age %i s reads %s", (alter, text) => {
    expect(alterText(alter)).toBe(text);
  });
});

describe("resets", () => {
  it("back to defaults keeps the migration level", () => {
    const r = aufStandardwerte(record({ language: "en-US", transcriptionMode: "local", customActions: [{ id: "a", name: "", prompt: "" }] }), OHNE_RICHTLINIE);
    expect(r).toStrictEqual({ ...vorgaben(), einstellungenStand: 5 });
  });

  it.each<[string | null, boolean]>([
    ["LÖSCHEN", true],
    ["  löschen  ", true],
    ["Löschen\n", true],
    ["Löschen!", false],
    ["LOESCHEN", false],
    ["", false],
    [null, false],
  ])("confirmation %j proceeds: %s", (antwort, weiter) => {
    expect(werksresetBestaetigt(antwort)).toBe(weiter);
  });

  it("shows each phase and the closing text", () => {
    const ergebnis = {
      phasen: [
        { titel: "Spracherkennung beendet", erledigt: true, fehler: null },
        { titel: "Aufnahmen gelöscht", erledigt: false, fehler: "D:/Aufnahmen: Zugriff verweigert" },
      ],
      vollstaendig: false,
    };
    expect(werksresetZeilen(ergebnis)).toEqual(["✓ Spracherkennung beendet", "✗ Aufnahmen gelöscht — D:/Aufnahmen: Zugriff verweigert"]);
    expect(werksresetSchluss(ergebnis)).toBe("Werksreset unvollständig. Bitte die App neu starten und erneut versuchen.");
    expect(werksresetSchluss({ phasen: [], vollstaendig: true })).toBe("Werksreset abgeschlossen. Bitte die App neu starten.");
  });

  it("turns a failed command into a single failed phase", () => {
    const ergebnis = werksresetFehlschlag("Datenordner nicht ermittelbar: x");
    expect(werksresetZeilen(ergebnis)).toEqual(["✗ Werksreset — Datenordner nicht ermittelbar: x"]);
    expect(werksresetSchluss(ergebnis)).toMatch(/^Werksreset unvollständig/);
  });
});
