// @vitest-environment happy-dom
import { act, fireEvent, screen, waitFor, within } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { VerlaufEintrag, VerlaufStatistik, VerlaufTag } from "../../shared/kern/commands";
import { offen, type Antwort } from "../../shared/testing/bruecke";
import { fensterZeigen } from "../testfenster";

const gemeldet = vi.hoisted(() => [] as [string, unknown][]);
vi.mock("../../shared/backend/telemetrie", async (original) => ({
  ...(await original<typeof import("../../shared/backend/telemetrie")>()),
  ereignisSenden: (name: string, daten?: unknown) => void gemeldet.push([name, daten]),
}));

// Friday, 7 March 2025, 15:00 local time.
const JETZT = new Date(2025, 2, 7, 15, 0);

function eintrag(id: number, datei: string, aufgenommen_am: string, dauer_sekunden: number, groesse_bytes: number, text: string | null): VerlaufEintrag {
  return { id, datei, aufgenommen_am, dauer_sekunden, groesse_bytes, text, sprache: text ? "de" : null, zeichen: text?.length ?? null, woerter: null };
}

/** Newest first, as the core lists them; recording 12 has two transcripts. */
const VERLAUF = [
  eintrag(12, "/home/ich/Aufnahmen/recording_12.wav", "2025-03-07T14:05:00", 65.2, 2_097_152, "Erster Text"),
  eintrag(12, "/home/ich/Aufnahmen/recording_12.wav", "2025-03-07T14:05:00", 65.2, 2_097_152, "Zweiter Text"),
  eintrag(11, "C:\\Users\\ich\\notiz_11.wav", "2025-03-06T09:00:00", 5, 900, null),
  eintrag(10, "/home/ich/Aufnahmen/Besprechung.wav", "2025-02-28T23:59:00", 600, 1536, "Protokoll der Sitzung"),
];

const STATISTIK: VerlaufStatistik = { aufnahmen: 4, transkripte: 3, sekunden: 3725.5, zeichen: 12345, woerter: 1800 };

const TAGE: VerlaufTag[] = [
  { tag: "2025-03-06", aufnahmen: 2, sekunden: 90, transkripte: 2, zeichen: 1200 },
  { tag: "2025-03-07", aufnahmen: 1, sekunden: 660, transkripte: 0, zeichen: 0 },
];

/** A history the core keeps: deleting takes a recording's rows out. */
function kern(zeilen: VerlaufEintrag[] = VERLAUF): Record<string, Antwort> {
  let verlauf = [...zeilen];
  return {
    verlauf_lesen: () => verlauf,
    verlauf_loeschen: (a) => {
      verlauf = verlauf.filter((z) => z.id !== a?.id);
      return null;
    },
    verlauf_statistik: () => STATISTIK,
    verlauf_tage: () => TAGE,
  };
}

/** The window on "Daten", once the list is there. */
async function zeigen(antworten: Record<string, Antwort> = kern()) {
  const t = await fensterZeigen({}, { tab: "history", antworten });
  await screen.findByRole("list", { name: "📚 Aufnahme-Historie" });
  return t;
}

const liste = () => screen.getByRole("list", { name: "📚 Aufnahme-Historie" });
const posten = () => within(liste()).getAllByRole("listitem");
const namen = () => posten().map((p) => p.querySelector(".verlauf-name")!.textContent);
const meldung = () => document.querySelector(".verlauf .meldungszeile")!;
const statistikKarte = () => screen.getByRole("region", { name: "📊 Statistiken" });
const diagramm = () => screen.getByRole("region", { name: "Letzte 30 Tage" });

beforeEach(() => {
  gemeldet.length = 0;
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(JETZT);
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("history list", () => {
  it("says it is loading, then shows one item per row with time, length, size and the transcript mark", async () => {
    const antwort = offen<VerlaufEintrag[]>();
    const t = await fensterZeigen({}, { tab: "history", antworten: { ...kern(), verlauf_lesen: () => antwort.p } });
    expect(screen.getByRole("heading", { name: "📚 Aufnahme-Historie" })).toBeTruthy();
    expect(screen.getByText("Lade Aufnahmen...")).toBeTruthy();
    act(() => antwort.erfuellen(VERLAUF));
    await screen.findByRole("list", { name: "📚 Aufnahme-Historie" });

    expect(t.bruecke.args("verlauf_lesen")).toEqual([{ limit: 200 }]);
    expect(namen()).toEqual(["recording_12.wav", "recording_12.wav", "notiz_11.wav", "Besprechung.wav"]);
    expect(posten().map((p) => p.querySelector(".verlauf-details")!.textContent)).toEqual([
      "Heute 14:05 • 1:05 • 2.0 MB • 📝 Transkribiert",
      "Heute 14:05 • 1:05 • 2.0 MB • 📝 Transkribiert",
      "Gestern 09:00 • 0:05 • 900 B",
      "28.02.2025 23:59 • 10:00 • 1.5 KB • 📝 Transkribiert",
    ]);
    expect(within(posten()[2]).queryByRole("button", { name: "Text anzeigen" })).toBeNull();
    expect(within(posten()[2]).getByRole("button", { name: "Löschen" }).title).toBe("Löschen");
  });

  it("reads the history again with the refresh button and each time the area is shown", async () => {
    const t = await zeigen();
    fireEvent.click(screen.getByRole("button", { name: "Aktualisieren" }));
    await waitFor(() => expect(t.bruecke.args("verlauf_lesen")).toHaveLength(2));
    await screen.findByRole("list", { name: "📚 Aufnahme-Historie" });

    fireEvent.click(screen.getByRole("button", { name: "Konto" }));
    fireEvent.click(screen.getByRole("button", { name: "Daten" }));
    await screen.findByRole("list", { name: "📚 Aufnahme-Historie" });
    expect(t.bruecke.args("verlauf_lesen")).toHaveLength(3);
    expect(t.bruecke.args("verlauf_statistik")).toHaveLength(2);
    expect(t.bruecke.args("verlauf_tage")).toHaveLength(2);
  });

  it("says so when there is nothing yet, without a search field", async () => {
    await fensterZeigen({}, { tab: "history", antworten: kern([]) });
    expect(await screen.findByText("Noch keine Aufnahmen vorhanden")).toBeTruthy();
    expect(screen.queryByRole("searchbox")).toBeNull();
  });
});

describe("search", () => {
  it("narrows by file name in any case, names a search without result, and clears back to all", async () => {
    await zeigen();
    const suche = screen.getByRole("searchbox", { name: "Suche nach Dateinamen" }) as HTMLInputElement;
    expect(suche.placeholder).toBe("Suche nach Dateinamen...");
    expect(screen.queryByRole("button", { name: "Suche löschen" })).toBeNull();

    fireEvent.input(suche, { target: { value: "BESPRECH" } });
    expect(namen()).toEqual(["Besprechung.wav"]);
    // The folder is not searched.
    fireEvent.input(suche, { target: { value: "Aufnahmen" } });
    expect(screen.getByText('Keine Aufnahmen gefunden für "Aufnahmen"')).toBeTruthy();

    const weg = screen.getByRole("button", { name: "Suche löschen" });
    expect([weg.title, weg.textContent]).toEqual(["Suche löschen", "✕"]);
    fireEvent.click(weg);
    expect(namen()).toHaveLength(4);
    expect(suche.value).toBe("");
    expect(document.activeElement).toBe(suche);
  });
});

describe("transcript panel", () => {
  it("opens one panel at a time, shows the recording's transcript and copies it", async () => {
    const t = await zeigen();
    const [erster, zweiter, , vierter] = posten();
    const umschalter = (p: HTMLElement) => within(p).getByRole("button", { name: "Text anzeigen" });

    fireEvent.click(umschalter(erster));
    expect(umschalter(erster).getAttribute("aria-expanded")).toBe("true");
    expect(umschalter(erster).title).toBe("Ausblenden");
    const panel = screen.getByRole("region", { name: "📝 Transkription recording_12.wav" });
    // Of two transcripts of one recording, the last one listed.
    expect(within(panel).getByText("Zweiter Text")).toBeTruthy();

    fireEvent.click(within(panel).getByRole("button", { name: "In Zwischenablage kopieren" }));
    await waitFor(() => expect(meldung().textContent).toBe("Text in Zwischenablage kopiert!"));
    expect(t.bruecke.args("clipboard.writeText")).toEqual([{ text: "Zweiter Text" }]);

    // The second row of the same recording is a row of its own.
    fireEvent.click(umschalter(zweiter));
    expect(umschalter(erster).getAttribute("aria-expanded")).toBe("false");
    expect(umschalter(zweiter).getAttribute("aria-expanded")).toBe("true");
    fireEvent.click(umschalter(vierter));
    expect(screen.getAllByRole("region", { name: /📝 Transkription/ }).map((r) => r.textContent)).toEqual([
      "📝 TranskriptionProtokoll der Sitzung",
    ]);
    fireEvent.click(umschalter(vierter));
    expect(screen.queryByRole("region", { name: /📝 Transkription/ })).toBeNull();
    expect(umschalter(vierter).title).toBe("Text anzeigen");
  });
});

describe("playing and finding a recording", () => {
  it("plays the recording fetched by its entry's id, one player at a time, and says when it cannot", async () => {
    const geholt: string[] = [];
    vi.stubGlobal(
      "fetch",
      vi.fn(async (adresse: string) => {
        geholt.push(adresse);
        return adresse === "/aufnahme/11" ? new Response("", { status: 404 }) : new Response(new Blob(["RIFF"]));
      }),
    );
    let n = 0;
    vi.spyOn(URL, "createObjectURL").mockImplementation(() => `blob:aufnahme-${++n}`);
    const freigegeben = vi.spyOn(URL, "revokeObjectURL").mockImplementation(() => {});
    vi.spyOn(console, "error").mockImplementation(() => {});
    await zeigen();
    expect(screen.getByRole("heading", { level: 2, name: "Verlauf" })).toBeTruthy();
    const [erster, , dritter, vierter] = posten();
    const abspielen = (p: HTMLElement) => within(p).getByRole("button", { name: "Abspielen" });
    const spieler = () => [...document.querySelectorAll("audio")].map((a) => [a.getAttribute("src"), a.getAttribute("aria-label")]);

    fireEvent.click(abspielen(erster));
    // Never the file's path: the core serves what the history names under the id.
    await waitFor(() => expect(spieler()).toEqual([["blob:aufnahme-1", "Wiedergabe: recording_12.wav"]]));
    expect(geholt).toEqual(["/aufnahme/12"]);
    expect(abspielen(erster).getAttribute("aria-expanded")).toBe("true");
    expect(abspielen(erster).title).toBe("Wiedergabe schließen");

    // The next one closes the first and gives its memory back.
    fireEvent.click(abspielen(vierter));
    await waitFor(() => expect(spieler()).toEqual([["blob:aufnahme-2", "Wiedergabe: Besprechung.wav"]]));
    expect(freigegeben).toHaveBeenCalledWith("blob:aufnahme-1");
    fireEvent.error(document.querySelector("audio")!);
    expect(meldung().textContent).toBe("Die Aufnahme lässt sich nicht abspielen: Die Datei fehlt oder ist beschädigt.");

    fireEvent.click(abspielen(dritter));
    await waitFor(() => expect(geholt).toEqual(["/aufnahme/12", "/aufnahme/10", "/aufnahme/11"]));
    expect(spieler()).toEqual([]);
    fireEvent.click(abspielen(dritter));
    expect(document.querySelector(".verlauf-wiedergabe")).toBeNull();
  });

  it("shows the recording's folder by id, and the core's reason when it cannot", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    let fehlt = false;
    const t = await zeigen({
      ...kern(),
      verlauf_ordner_oeffnen: () => {
        if (fehlt) throw "Die Aufnahme liegt nicht mehr dort: /home/ich/Aufnahmen/Besprechung.wav";
        return null;
      },
    });
    const zeigenKnopf = () => within(posten()[3]).getByRole("button", { name: "Im Ordner zeigen" });
    fireEvent.click(zeigenKnopf());
    await waitFor(() => expect(t.bruecke.args("verlauf_ordner_oeffnen")).toEqual([{ id: 10 }]));
    expect(meldung().textContent).toBe("");

    fehlt = true;
    fireEvent.click(zeigenKnopf());
    await waitFor(() => expect(meldung().textContent).toBe("Die Aufnahme liegt nicht mehr dort: /home/ich/Aufnahmen/Besprechung.wav"));
    expect(meldung().classList).toContain("meldungszeile--fehler");
  });
});

describe("delete", () => {
  it("asks first, deletes the entry only, says so and reads the list again", async () => {
    const fragen = vi.fn(() => false);
    vi.stubGlobal("confirm", fragen);
    const t = await zeigen();
    const loeschen = () => within(posten()[2]).getByRole("button", { name: "Löschen" });

    fireEvent.click(loeschen());
    expect(fragen).toHaveBeenCalledWith('Möchten Sie "notiz_11.wav" wirklich löschen?');
    expect(t.bruecke.args("verlauf_loeschen")).toEqual([]);

    fragen.mockReturnValue(true);
    const vorher = t.bruecke.aufrufe.length;
    fireEvent.click(loeschen());
    await waitFor(() => expect(namen()).toEqual(["recording_12.wav", "recording_12.wav", "Besprechung.wav"]));
    expect(meldung().textContent).toBe("Aufnahme gelöscht");
    expect(document.activeElement).toBe(screen.getByRole("heading", { name: "📚 Aufnahme-Historie" }));
    // Nothing but the history row: no file is touched; the figures are read again.
    await waitFor(() =>
      expect(new Set(t.bruecke.namen().slice(vorher))).toEqual(new Set(["verlauf_loeschen", "verlauf_lesen", "verlauf_statistik", "verlauf_tage"])),
    );
    expect(t.bruecke.args("verlauf_loeschen")).toEqual([{ id: 11 }]);

    // Both rows of a recording with two transcripts go with it.
    fireEvent.click(within(posten()[1]).getByRole("button", { name: "Löschen" }));
    await waitFor(() => expect(namen()).toEqual(["Besprechung.wav"]));
    expect(t.bruecke.args("verlauf_loeschen")).toEqual([{ id: 11 }, { id: 12 }]);
  });

  it("shows the failure and keeps the list", async () => {
    vi.stubGlobal("confirm", () => true);
    vi.spyOn(console, "error").mockImplementation(() => {});
    const t = await zeigen({
      ...kern(),
      verlauf_loeschen: () => {
        throw "Eintrag nicht löschbar: database is locked";
      },
    });
    fireEvent.click(within(posten()[3]).getByRole("button", { name: "Löschen" }));
    await waitFor(() => expect(meldung().textContent).toBe("Fehler beim Löschen: Error: Eintrag konnte nicht gelöscht werden"));
    expect(meldung().classList).toContain("meldungszeile--fehler");
    expect(namen()).toHaveLength(4);
    expect(t.bruecke.args("verlauf_lesen")).toHaveLength(1);
  });
});

describe("statistics", () => {
  it("shows today's figures and averages, and each chosen period from its start, reported once", async () => {
    const t = await zeigen();
    const knopf = (name: string) => screen.getByRole("button", { name });
    expect(screen.getByRole("heading", { name: "Statistik" })).toBeTruthy();
    expect(["Heute", "Diese Woche", "Dieser Monat"].map((n) => knopf(n).getAttribute("aria-pressed"))).toEqual(["true", "false", "false"]);
    await within(statistikKarte()).findByRole("heading", { name: "Heute" });
    expect(t.bruecke.args("verlauf_statistik")).toEqual([{ seit: "2025-03-07T00:00:00" }]);
    const [zahlen, durchschnitt] = within(statistikKarte()).getAllByRole("list");
    expect(within(zahlen).getAllByRole("listitem").map((l) => l.textContent)).toEqual([
      "🎙️4 Aufnahmen",
      "⏱️1h 2m 6s Aufnahmezeit",
      "📝3 Transkriptionen",
      "📊12.345 Zeichen",
    ]);
    expect(within(durchschnitt).getAllByRole("listitem").map((l) => l.textContent)).toEqual([
      "15m 31s Pro Aufnahme",
      "4.115 Zeichen je Transkription",
    ]);
    expect(within(statistikKarte()).getByText("Die Zahlen stammen aus dem lokalen Verlauf auf diesem Rechner.")).toBeTruthy();

    const antwort = offen<VerlaufStatistik>();
    t.bruecke.antwort("verlauf_statistik", () => antwort.p);
    fireEvent.click(knopf("Diese Woche"));
    expect(knopf("Diese Woche").getAttribute("aria-pressed")).toBe("true");
    expect(within(statistikKarte()).getByText("Lade Statistiken...")).toBeTruthy();
    act(() => antwort.erfuellen({ aufnahmen: 0, transkripte: 0, sekunden: 0, zeichen: 0, woerter: 0 }));
    await within(statistikKarte()).findByRole("heading", { name: "Diese Woche" });
    // Without recordings there is nothing to average.
    expect(within(statistikKarte()).queryByRole("heading", { name: "Durchschnitt" })).toBeNull();

    fireEvent.click(knopf("Diese Woche"));
    t.bruecke.antwort("verlauf_statistik", () => STATISTIK);
    fireEvent.click(knopf("Dieser Monat"));
    await within(statistikKarte()).findByRole("heading", { name: "Dieser Monat" });
    expect(t.bruecke.args("verlauf_statistik").slice(1)).toEqual([{ seit: "2025-03-01T00:00:00" }, { seit: "2025-02-06T00:00:00" }]);
    expect(gemeldet).toEqual([
      ["statistics_viewed", { period: "week" }],
      ["statistics_viewed", { period: "month" }],
    ]);
  });
});

describe("chart", () => {
  it("draws the last 30 days in minutes or characters, with a value per bar and the numbers as text and table", async () => {
    const t = await zeigen();
    await within(diagramm()).findByRole("img");
    expect(t.bruecke.args("verlauf_tage")).toEqual([{ seit: "2025-02-06T00:00:00", bis: "2025-03-08T00:00:00" }]);

    const bild = within(diagramm()).getByRole("img", { name: "Balkendiagramm: Minuten je Tag" });
    const beschreibung = () => document.getElementById(bild.getAttribute("aria-describedby")!)!.textContent;
    const tooltips = () => [...bild.querySelectorAll(".diagramm-tag > title")].map((e) => e.textContent);
    expect(beschreibung()).toBe("In den letzten 30 Tagen: 12,5 Minuten an 2 Tagen");
    expect(tooltips()).toHaveLength(30);
    expect(tooltips().slice(-3)).toEqual(["Mi 05.03.: 0 Minuten", "Do 06.03.: 1,5 Minuten", "Fr 07.03.: 11 Minuten"]);
    expect(bild.querySelectorAll(".diagramm-balken")).toHaveLength(2);
    const pressed = (name: string) => within(diagramm()).getByRole("button", { name }).getAttribute("aria-pressed");
    expect([pressed("Minuten"), pressed("Zeichen")]).toEqual(["true", "false"]);

    fireEvent.click(within(diagramm()).getByRole("button", { name: "Zeichen" }));
    expect([pressed("Minuten"), pressed("Zeichen")]).toEqual(["false", "true"]);
    const zeichen = within(diagramm()).getByRole("img", { name: "Balkendiagramm: Zeichen je Tag" });
    expect(zeichen).toBe(bild);
    expect(beschreibung()).toBe("In den letzten 30 Tagen: 1.200 Zeichen an 1 Tag");
    expect(tooltips().slice(-2)).toEqual(["Do 06.03.: 1.200 Zeichen", "Fr 07.03.: 0 Zeichen"]);
    expect(bild.querySelectorAll(".diagramm-balken")).toHaveLength(1);

    const details = diagramm().querySelector("details")!;
    act(() => void (details.open = true));
    const tabelle = within(diagramm()).getByRole("table", { name: "Werte je Tag als Tabelle" });
    const zeilen = within(tabelle).getAllByRole("row").map((z) => [...z.querySelectorAll("th, td")].map((c) => c.textContent));
    expect(zeilen).toHaveLength(31);
    expect(zeilen[0]).toEqual(["Tag", "Aufnahmen", "Minuten", "Zeichen"]);
    expect(zeilen.slice(-2)).toEqual([
      ["Do 06.03.", "2", "1,5", "1.200"],
      ["Fr 07.03.", "1", "11", "0"],
    ]);
  });

  it("says when the days cannot be read instead of drawing empty ones", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    await zeigen({
      ...kern(),
      verlauf_tage: () => {
        throw "Der Befehl „verlauf_tage“ ist unbekannt";
      },
    });
    expect(await within(diagramm()).findByText("Die Tageswerte sind gerade nicht lesbar.")).toBeTruthy();
    expect(within(diagramm()).queryByRole("img")).toBeNull();
  });

  it("follows a deletion, like the statistics", async () => {
    vi.stubGlobal("confirm", () => true);
    const t = await zeigen();
    fireEvent.click(within(posten()[2]).getByRole("button", { name: "Löschen" }));
    await waitFor(() => expect(t.bruecke.args("verlauf_tage")).toHaveLength(2));
    expect(t.bruecke.args("verlauf_statistik")).toHaveLength(2);
  });
});
