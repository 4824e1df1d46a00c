import { describe, expect, it } from "vitest";
import type { VerlaufEintrag, VerlaufStatistik } from "../../shared/kern/commands";
import {
  diagrammZeitraum,
  minutenText,
  skalaOben,
  tageswerte,
  zusammenfassung,
  type Messgroesse,
} from "./diagramm";
import { dateiname, dauerText, groesseText, listeBilden, postenFiltern, zeileText, zeitText } from "./liste";
import { dauerLang, seitFuer, statistikAnsicht, tausender, type Zeitraum } from "./statistik";
import { letzteTage, tagKurz } from "./zeit";

// A zone with daylight saving time: 2025-03-30 has 23 hours there, 2025-10-26 has 25.
process.env.TZ = "Europe/Berlin";

/** Local time in Berlin. */
const ortszeit = (j: number, mo: number, t: number, h = 12, mi = 0) => new Date(j, mo - 1, t, h, mi);

function eintrag(id: number, datei: string, text: string | null = null): VerlaufEintrag {
  return {
    id,
    datei,
    aufgenommen_am: "2025-03-07T09:05:00",
    dauer_sekunden: 65,
    groesse_bytes: 1536,
    text,
    sprache: text === null ? null : "de",
    zeichen: text === null ? null : text.length,
    woerter: null,
  };
}

describe("history items", () => {
  it.each([
    ["C:\\Users\\ich\\Aufnahmen\\recording_1.wav", "recording_1.wav"],
    ["/home/ich/Aufnahmen/recording_2.wav", "recording_2.wav"],
    ["D:/gemischt\\ordner/recording_3.wav", "recording_3.wav"],
    ["recording_4.wav", "recording_4.wav"],
  ])("the file name of %s is %s", (pfad, name) => {
    expect(dateiname(pfad)).toBe(name);
  });

  it.each<[string, Date, string]>([
    ["2025-03-07T09:05:00", ortszeit(2025, 3, 7, 23, 59), "Heute 09:05"],
    ["2025-03-06T23:59:59", ortszeit(2025, 3, 7, 0, 1), "Gestern 23:59"],
    ["2025-03-05T00:00:00", ortszeit(2025, 3, 7), "05.03.2025 00:00"],
    ["2024-03-07T09:05:00", ortszeit(2025, 3, 7), "07.03.2024 09:05"],
    ["2025-02-28T22:00:00", ortszeit(2025, 3, 1, 0, 10), "Gestern 22:00"],
    ["2024-12-31T18:30:00", ortszeit(2025, 1, 1, 8), "Gestern 18:30"],
    // Half an hour after a 23-hour day: 24 hours back would be the day before it.
    ["2025-03-30T03:30:00", ortszeit(2025, 3, 31, 0, 30), "Gestern 03:30"],
    ["2025-03-08T09:05:00", ortszeit(2025, 3, 7), "08.03.2025 09:05"],
    ["kaputt", ortszeit(2025, 3, 7), "kaputt"],
  ])("%s seen at %s reads %s", (aufgenommen, jetzt, text) => {
    expect(zeitText(aufgenommen, jetzt)).toBe(text);
  });

  it.each([
    [0, "0:00"],
    [5, "0:05"],
    [65, "1:05"],
    [59.6, "1:00"],
    [600, "10:00"],
    [3725, "62:05"],
    [Number.NaN, "0:00"],
  ])("a length of %s s is %s", (s, text) => {
    expect(dauerText(s)).toBe(text);
  });

  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [1048575, "1024.0 KB"],
    [1048576, "1.0 MB"],
    [5_452_595, "5.2 MB"],
  ])("%s bytes are %s", (bytes, text) => {
    expect(groesseText(bytes)).toBe(text);
  });

  it("gives one item per row with a unique key; the transcript of an id is the last one listed", () => {
    const { posten, transkripte } = listeBilden([
      eintrag(9, "/a/recording_9.wav"),
      eintrag(5, "/a/recording_5.wav", "erster Text"),
      eintrag(5, "/a/recording_5.wav", "zweiter Text"),
      eintrag(3, "C:\\a\\Recording_3.WAV", "dritter"),
    ]);
    expect(posten.map((p) => [p.schluessel, p.id, p.name])).toEqual([
      ["9-0", 9, "recording_9.wav"],
      ["5-0", 5, "recording_5.wav"],
      ["5-1", 5, "recording_5.wav"],
      ["3-0", 3, "Recording_3.WAV"],
    ]);
    expect([...transkripte]).toEqual([
      [5, { text: "zweiter Text", sprache: "de" }],
      [3, { text: "dritter", sprache: "de" }],
    ]);
    expect(zeileText(posten[1], true, ortszeit(2025, 3, 7))).toBe("Heute 09:05 • 1:05 • 1.5 KB • 📝 Transkribiert");
    expect(zeileText(posten[0], false, ortszeit(2025, 3, 8))).toBe("Gestern 09:05 • 1:05 • 1.5 KB");

    expect(postenFiltern(posten, "RECORDING_3").map((p) => p.schluessel)).toEqual(["3-0"]);
    expect(postenFiltern(posten, "ording_5").map((p) => p.schluessel)).toEqual(["5-0", "5-1"]);
    expect(postenFiltern(posten, "")).toHaveLength(4);
    // The path is not searched, only the name.
    expect(postenFiltern(posten, "/a/")).toEqual([]);
  });
});

describe("statistics", () => {
  it.each<[Date, Zeitraum, string]>([
    [ortszeit(2025, 3, 7, 15), "today", "2025-03-07T00:00:00"],
    [ortszeit(2025, 3, 7, 15), "week", "2025-03-01T00:00:00"],
    [ortszeit(2025, 3, 7, 15), "month", "2025-02-06T00:00:00"],
    // Monday: the last seven days start on the Tuesday before.
    [ortszeit(2025, 3, 10, 8), "week", "2025-03-04T00:00:00"],
    [ortszeit(2025, 3, 10, 0, 0), "today", "2025-03-10T00:00:00"],
    [ortszeit(2025, 1, 3), "month", "2024-12-05T00:00:00"],
    // Across both changes of daylight saving time.
    [ortszeit(2025, 3, 31, 0, 30), "week", "2025-03-25T00:00:00"],
    [ortszeit(2025, 10, 26, 23, 30), "today", "2025-10-26T00:00:00"],
    [ortszeit(2025, 10, 27, 0, 30), "week", "2025-10-21T00:00:00"],
  ])("at %s the period %s starts %s", (jetzt, zeitraum, seit) => {
    expect(seitFuer(zeitraum, jetzt)).toBe(seit);
  });

  it.each([
    [0, "0"],
    [999, "999"],
    [1000, "1.000"],
    [1234567, "1.234.567"],
    [-1234, "-1.234"],
  ])("%s with thousands separators is %s", (n, text) => {
    expect(tausender(n)).toBe(text);
  });

  it.each([
    [0, "0s"],
    [59.4, "59s"],
    [59.5, "1m 0s"],
    [3599, "59m 59s"],
    [3600, "1h 0m 0s"],
    [3723, "1h 2m 3s"],
    [90061, "25h 1m 1s"],
  ])("%s s of recording are %s", (s, text) => {
    expect(dauerLang(s)).toBe(text);
  });

  const stat = (t: Partial<VerlaufStatistik>): VerlaufStatistik => ({ aufnahmen: 0, transkripte: 0, sekunden: 0, zeichen: 0, woerter: 0, ...t });

  it.each<[string, Partial<VerlaufStatistik>, string[], [string, string][] | null]>([
    ["nothing recorded: no averages", {}, ["0", "0s", "0", "0"], null],
    ["recordings without transcripts: the time only", { aufnahmen: 3, sekunden: 200.4 }, ["3", "3m 20s", "0", "0"], [["Pro Aufnahme", "1m 6s"]]],
    [
      "both averages, rounded down",
      { aufnahmen: 4, transkripte: 3, sekunden: 3725.5, zeichen: 12345, woerter: 2000 },
      ["4", "1h 2m 6s", "3", "12.345"],
      [["Pro Aufnahme", "15m 31s"], ["Zeichen je Transkription", "4.115"]],
    ],
    // The average divides the shown (rounded) time: 11 s / 11, not 10.6 s / 11.
    ["the average of the rounded time", { aufnahmen: 11, transkripte: 2, sekunden: 10.6, zeichen: 3 }, ["11", "11s", "2", "3"], [["Pro Aufnahme", "1s"], ["Zeichen je Transkription", "1"]]],
  ])("%s", (_fall, werte, kennzahlen, durchschnitt) => {
    const a = statistikAnsicht(stat(werte));
    expect(a.kennzahlen.map((k) => k.wert)).toEqual(kennzahlen);
    expect(a.kennzahlen.map((k) => `${k.icon} ${k.text}`)).toEqual(["🎙️ Aufnahmen", "⏱️ Aufnahmezeit", "📝 Transkriptionen", "📊 Zeichen"]);
    expect(a.durchschnitt?.map((d) => [d.text, d.wert]) ?? null).toEqual(durchschnitt);
  });
});

describe("chart", () => {
  it.each<[string, Date, string, string, string]>([
    ["over the 23-hour day", ortszeit(2025, 3, 31, 0, 30), "2025-03-02", "2025-03-31", "2025-04-01"],
    ["over the 25-hour day, late in it", ortszeit(2025, 10, 26, 23, 30), "2025-09-27", "2025-10-26", "2025-10-27"],
    ["over a leap day and the year", ortszeit(2024, 3, 10), "2024-02-10", "2024-03-10", "2024-03-11"],
  ])("the 30 days %s are each day once, in order", (_fall, jetzt, erster, letzter, morgen) => {
    const tage = letzteTage(jetzt, 30);
    expect([tage[0], tage[29]]).toEqual([erster, letzter]);
    expect(new Set(tage).size).toBe(30);
    expect([...tage].sort()).toEqual(tage);
    expect(diagrammZeitraum(jetzt)).toEqual({ seit: `${erster}T00:00:00`, bis: `${morgen}T00:00:00`, tage });
  });

  it.each([
    ["2026-12-14", "Mo 14.12."],
    ["2025-03-30", "So 30.03."],
    ["2025-10-26", "So 26.10."],
    ["2024-02-29", "Do 29.02."],
  ])("%s is labelled %s", (tag, label) => {
    expect(tagKurz(tag)).toBe(label);
  });

  it("takes each day's values from the core's answer and fills what it left out", () => {
    const { tage } = diagrammZeitraum(ortszeit(2025, 3, 31, 0, 30));
    const werte = tageswerte(tage, [
      { tag: "2025-03-30", aufnahmen: 2, sekunden: 90, transkripte: 2, zeichen: 1200 },
      { tag: "2025-03-31", aufnahmen: 1, sekunden: 660, transkripte: 0, zeichen: 0 },
      // Outside the 30 days.
      { tag: "2025-03-01", aufnahmen: 9, sekunden: 9000, transkripte: 9, zeichen: 9000 },
    ]);
    expect(werte).toHaveLength(30);
    expect(werte.slice(-3)).toEqual([
      { tag: "2025-03-29", label: "Sa 29.03.", beschriftet: false, aufnahmen: 0, minuten: 0, zeichen: 0 },
      { tag: "2025-03-30", label: "So 30.03.", beschriftet: false, aufnahmen: 2, minuten: 1.5, zeichen: 1200 },
      { tag: "2025-03-31", label: "Mo 31.03.", beschriftet: true, aufnahmen: 1, minuten: 11, zeichen: 0 },
    ]);
    // Every seventh day back from today carries its label: always the same weekday.
    expect(werte.filter((w) => w.beschriftet).map((w) => w.label)).toEqual(["Mo 03.03.", "Mo 10.03.", "Mo 17.03.", "Mo 24.03.", "Mo 31.03."]);

    expect(zusammenfassung(werte, "minuten")).toBe("In den letzten 30 Tagen: 12,5 Minuten an 2 Tagen");
    expect(zusammenfassung(werte, "zeichen")).toBe("In den letzten 30 Tagen: 1.200 Zeichen an 1 Tag");
  });

  it.each<[string, { sekunden: number; zeichen: number }[], Messgroesse, string]>([
    ["one minute", [{ sekunden: 60, zeichen: 0 }], "minuten", "In den letzten 30 Tagen: 1 Minute an 1 Tag"],
    ["nothing", [], "minuten", "In den letzten 30 Tagen: keine Aufnahmen"],
    ["recordings without text", [{ sekunden: 30, zeichen: 0 }], "zeichen", "In den letzten 30 Tagen: keine Transkriptionen"],
  ])("the summary of %s", (_fall, tage, g, text) => {
    const { tage: alle } = diagrammZeitraum(ortszeit(2025, 3, 7));
    const werte = tageswerte(
      alle,
      tage.map((t, i) => ({ tag: alle[i], aufnahmen: 1, transkripte: 0, ...t })),
    );
    expect(zusammenfassung(werte, g)).toBe(text);
  });

  it.each([
    [0, "0"],
    [0.04, "0"],
    [0.333, "0,3"],
    [3, "3"],
    [12.5, "12,5"],
    [1234.5, "1.234,5"],
  ])("%s minutes read %s", (m, text) => {
    expect(minutenText(m)).toBe(text);
  });

  it.each<[number, Messgroesse, number]>([
    [0, "minuten", 1],
    [0.4, "minuten", 1],
    [1.5, "minuten", 2],
    [7, "minuten", 10],
    [10, "minuten", 10],
    [11, "minuten", 20],
    [0, "zeichen", 10],
    [4321, "zeichen", 5000],
  ])("the scale over a highest value of %s %s ends at %s", (hoechster, g, oben) => {
    expect(skalaOben(hoechster, g)).toBe(oben);
  });
});
