import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installiereTestBruecke, type TestBruecke } from "../testing/bruecke";
import { aufnahmeSpeichern, eintraegeLesen, eintragLoeschen, statistik, tageLesen, transkriptSpeichern, zeitstempel } from "./verlauf";

describe("zeitstempel", () => {
  it.each<[Date, string]>([
    [new Date(2025, 2, 7, 9, 5, 0), "2025-03-07T09:05:00"],
    [new Date(2024, 11, 31, 23, 59, 59, 999), "2024-12-31T23:59:59"],
    [new Date(2026, 0, 1, 0, 0, 0), "2026-01-01T00:00:00"],
    [new Date(987, 5, 9, 7, 8, 9), "0987-06-09T07:08:09"],
  ])("%s is written as %s in local time", (d, text) => {
    expect(zeitstempel(d)).toBe(text);
  });

  it("orders as text the way the times order", () => {
    const frueh = zeitstempel(new Date(2025, 8, 30, 23, 0, 0));
    const spaet = zeitstempel(new Date(2025, 9, 1, 1, 0, 0));
    expect(frueh < spaet).toBe(true);
  });
});

describe("history client", () => {
  let bruecke: TestBruecke;
  let fehler: ReturnType<typeof vi.spyOn>;

  beforeEach(() => {
    bruecke = installiereTestBruecke();
    fehler = vi.spyOn(console, "error").mockImplementation(() => {});
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date(2025, 2, 7, 9, 5, 0));
  });
  afterEach(() => {
    bruecke.entfernen();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it.each<[string, () => Promise<unknown>, unknown, string, object]>([
    ["save recording", () => aufnahmeSpeichern("C:/a/recording_1.wav", 3.5, 112044), 17, "verlauf_aufnahme_speichern",
      { datei: "C:/a/recording_1.wav", aufgenommenAm: "2025-03-07T09:05:00", dauerSekunden: 3.5, groesseBytes: 112044 }],
    ["save transcript", () => transkriptSpeichern(17, "Hallo Welt", "de"), undefined, "verlauf_transkript_speichern",
      { aufnahmeId: 17, text: "Hallo Welt", sprache: "de", erstelltAm: "2025-03-07T09:05:00" }],
    ["save transcript without language", () => transkriptSpeichern(17, "x"), undefined, "verlauf_transkript_speichern",
      { aufnahmeId: 17, text: "x", sprache: null, erstelltAm: "2025-03-07T09:05:00" }],
    ["read with the default limit", () => eintraegeLesen(), [], "verlauf_lesen", { limit: 100 }],
    ["read with a limit", () => eintraegeLesen(5), [], "verlauf_lesen", { limit: 5 }],
    ["statistics since midnight", () => statistik("2025-03-07T00:00:00"), {}, "verlauf_statistik", { seit: "2025-03-07T00:00:00" }],
    ["statistics of everything", () => statistik(), {}, "verlauf_statistik", { seit: null }],
    ["day sums", () => tageLesen("2025-02-06T00:00:00", "2025-03-08T00:00:00"), [], "verlauf_tage",
      { seit: "2025-02-06T00:00:00", bis: "2025-03-08T00:00:00" }],
  ])("%s sends its command", async (_name, aufruf, antwort, befehl, args) => {
    bruecke.antwort(befehl, () => antwort);
    const ergebnis = await aufruf();
    expect(bruecke.aufrufe).toEqual([{ name: befehl, args }]);
    expect(ergebnis).toEqual(antwort);
    expect(fehler).not.toHaveBeenCalled();
  });

  it("delete answers true when the row is gone", async () => {
    await expect(eintragLoeschen(4)).resolves.toBe(true);
    expect(bruecke.aufrufe).toEqual([{ name: "verlauf_loeschen", args: { id: 4 } }]);
  });

  it.each<[string, () => Promise<unknown>, unknown, string]>([
    ["save recording", () => aufnahmeSpeichern("a.wav", 1, 2), null, "[VERLAUF] Aufnahme nicht speicherbar:"],
    ["save transcript", () => transkriptSpeichern(99, "x", null), undefined, "[VERLAUF] Transkript nicht speicherbar:"],
    ["read", () => eintraegeLesen(), [], "[VERLAUF] nicht lesbar:"],
    ["delete", () => eintragLoeschen(4), false, "[VERLAUF] Eintrag nicht löschbar:"],
    ["statistics", () => statistik(null), { aufnahmen: 0, transkripte: 0, sekunden: 0, zeichen: 0, woerter: 0 }, "[VERLAUF] Statistik nicht lesbar:"],
    ["day sums", () => tageLesen("2025-02-06T00:00:00", "2025-03-08T00:00:00"), null, "[VERLAUF] Tagessummen nicht lesbar:"],
  ])("%s: a failure is logged and gives a harmless result", async (_name, aufruf, ersatz, zeile) => {
    for (const befehl of ["verlauf_aufnahme_speichern", "verlauf_transkript_speichern", "verlauf_lesen", "verlauf_loeschen", "verlauf_statistik", "verlauf_tage"]) {
      bruecke.antwort(befehl, () => {
        throw "C:/daten/database/verlauf.db nicht zu öffnen: file is not a database";
      });
    }
    await expect(aufruf()).resolves.toStrictEqual(ersatz);
    expect(fehler.mock.calls).toEqual([[zeile, "C:/daten/database/verlauf.db nicht zu öffnen: file is not a database"]]);
  });

  it("keeps working without the core", async () => {
    bruecke.entfernen();
    await expect(aufnahmeSpeichern("a.wav", 1, 2)).resolves.toBeNull();
    await expect(eintraegeLesen()).resolves.toEqual([]);
    expect(fehler).toHaveBeenCalledTimes(2);
  });
});
