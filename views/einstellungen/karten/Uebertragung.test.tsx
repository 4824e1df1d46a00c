// @vitest-environment happy-dom
import { fireEvent, screen, waitFor } from "@testing-library/preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import { IMPORT_MELDUNGEN } from "../../shared/einstellungen/uebertragung";
import type { Antwort } from "../../shared/testing/bruecke";
import { fensterZeigen } from "../testfenster";

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

function zeigen(datei: Record<string, unknown>, antworten: Record<string, Antwort> = {}, richtlinie?: Record<string, unknown>) {
  return fensterZeigen(datei, { karte: "uebertragung", antworten, ...(richtlinie ? { richtlinie } : {}) });
}

const klick = (name: string) => fireEvent.click(screen.getByRole("button", { name }));
const meldungszeile = () => document.querySelector(".meldungszeile")!;

async function meldungIst(text: string, fehler: boolean) {
  await waitFor(() => expect(meldungszeile().textContent).toBe(text));
  expect(meldungszeile().classList.contains("meldungszeile--fehler")).toBe(fehler);
}

const wortfangDatei = (einstellungen: unknown) => JSON.stringify({ art: "wortfang-einstellungen", fassung: 1, einstellungen });

describe("export", () => {
  it("writes what differs from the defaults, without this computer's keys, where the user chose", async () => {
    const t = await zeigen(
      { einstellungenStand: 5, language: "en-US", outputDirectory: "/home/ich/A", selectedDeviceName: "USB" },
      { "dialog.save": () => "/home/ich/wortfang-einstellungen.json" },
    );
    klick("Exportieren");
    await meldungIst("Gespeichert: /home/ich/wortfang-einstellungen.json", false);

    expect(t.bruecke.args("dialog.save")).toEqual([
      { title: "Einrichtung exportieren", defaultPath: "wortfang-einstellungen.json", filters: [{ name: "WortFang-Einstellungen", extensions: ["json"] }] },
    ]);
    const [{ pfad, inhalt }] = t.bruecke.args("export_schreiben") as { pfad: string; inhalt: string }[];
    expect(pfad).toBe("/home/ich/wortfang-einstellungen.json");
    const erzeugt = JSON.parse(inhalt).erzeugt as string;
    expect(erzeugt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(inhalt).toBe(
      `{\n  "art": "wortfang-einstellungen",\n  "fassung": 1,\n  "erzeugt": "${erzeugt}",\n  "einstellungen": {\n    "language": "en-US"\n  }\n}`,
    );
  });

  it("a cancelled dialog writes nothing; a failed write is shown in red", async () => {
    const t = await zeigen({});
    klick("Exportieren");
    await waitFor(() => expect(t.bruecke.args("dialog.save")).toHaveLength(1));
    expect(t.bruecke.args("export_schreiben")).toEqual([]);
    expect(meldungszeile().textContent).toBe("");

    vi.spyOn(console, "error").mockImplementation(() => {});
    t.bruecke.antwort("dialog.save", () => "/schreibgeschuetzt/e.json");
    t.bruecke.antwort("export_schreiben", () => {
      throw "/schreibgeschuetzt/e.json: Keine Berechtigung";
    });
    klick("Exportieren");
    await meldungIst("Export fehlgeschlagen: /schreibgeschuetzt/e.json: Keine Berechtigung", true);
    expect(console.error).toHaveBeenCalledWith("[UEBERTRAGUNG] Export:", "/schreibgeschuetzt/e.json: Keine Berechtigung");
  });
});

describe("import", () => {
  it("reads a file behind a byte-order mark, asks about what it takes over and applies it once confirmed", async () => {
    const bestaetigen = vi.fn(() => false);
    vi.stubGlobal("confirm", bestaetigen);
    const t = await zeigen(
      { einstellungenStand: 5, outputDirectory: "/home/ich/A", language: "fr-FR" },
      {
        "dialog.open": () => "/mitgebracht.json",
        import_lesen: () => `\uFEFF${wortfangDatei({ language: "en-US", dictationMode: true, outputDirectory: "C:/x", telemetrie: true })}`,
      },
      // The policy's key is not taken over and not counted.
      { telemetrie: false },
    );

    klick("Importieren");
    await waitFor(() => expect(bestaetigen).toHaveBeenCalledTimes(1));
    expect(bestaetigen).toHaveBeenCalledWith(
      "2 Einstellungen aus der Datei übernehmen?\n\nDie bisherigen Werte werden überschrieben. Mikrofon und Ausgabeverzeichnis dieses Rechners bleiben unverändert.",
    );
    expect(t.bruecke.args("dialog.open")).toEqual([
      { title: "Einrichtung importieren", directory: false, filters: [{ name: "WortFang-Einstellungen", extensions: ["json"] }] },
    ]);
    expect(t.bruecke.args("import_lesen")).toEqual([{ pfad: "/mitgebracht.json" }]);
    expect(t.schreibvorgaenge()).toBe(0);
    expect(meldungszeile().textContent).toBe("");

    bestaetigen.mockReturnValue(true);
    klick("Importieren");
    await meldungIst("2 Einstellungen übernommen.", false);
    expect(t.datei()).toStrictEqual({ einstellungenStand: 5, language: "en-US", outputDirectory: "/home/ich/A", dictationMode: true });
    expect(t.store.read().telemetrie).toBe(false);
  });

  it.each<[string, Antwort, string]>([
    ["nothing to take over", () => wortfangDatei({ ohneKonto: true, einstellungenStand: 9 }), IMPORT_MELDUNGEN.leer],
    ["not JSON", () => "Hallo", IMPORT_MELDUNGEN["kein-json"]],
    [
      "an unreadable file",
      () => {
        throw "Datei nicht lesbar: /mitgebracht.json";
      },
      "Import fehlgeschlagen: Datei nicht lesbar: /mitgebracht.json",
    ],
  ])("%s: shows its message in red and changes nothing", async (_name, lesen, text) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const bestaetigen = vi.fn(() => true);
    vi.stubGlobal("confirm", bestaetigen);
    const t = await zeigen({}, { "dialog.open": () => "/mitgebracht.json", import_lesen: lesen });
    klick("Importieren");
    await meldungIst(text, true);
    expect(bestaetigen).not.toHaveBeenCalled();
    expect(t.schreibvorgaenge()).toBe(0);
  });
});

describe("automatic backups", () => {
  it("lists the slots with their age", async () => {
    await zeigen(
      {},
      {
        sicherungen_auflisten: () => [
          { endung: "sicherung-kurz", alter_s: 125, bytes: 300 },
          { endung: "sicherung-woche", alter_s: 700000, bytes: 280 },
        ],
      },
    );
    await waitFor(() =>
      expect(Array.from(document.querySelectorAll(".sicherungen li span"), (z) => z.textContent)).toEqual([
        "Kurz zuvor — vor 2 Minuten",
        "Aus der Woche davor — vor 8 Tagen",
      ]),
    );
    expect(screen.queryByText(/Noch keine Sicherung vorhanden/)).toBeNull();
  });

  it("a restore sets the whole record, says which slot came back and lists the slots again", async () => {
    const t = await zeigen(
      { language: "fr-FR", dictationMode: true },
      {
        sicherungen_auflisten: () => [{ endung: "sicherung-tag", alter_s: 90000, bytes: 300 }],
        sicherung_wiederherstellen: () => `\uFEFF${JSON.stringify({ einstellungenStand: 5, language: "en-US" })}`,
      },
    );
    fireEvent.click(await screen.findByRole("button", { name: "Zurückholen: Vom Tag davor" }));
    await meldungIst("Zurückgeholt: Vom Tag davor", false);
    expect(t.bruecke.args("sicherung_wiederherstellen")).toEqual([{ endung: "sicherung-tag" }]);
    expect(t.datei()).toStrictEqual({ einstellungenStand: 5, language: "en-US" });
    await waitFor(() => expect(t.bruecke.args("sicherungen_auflisten")).toHaveLength(2));
  });

  it("a failed restore shows the core's text as it is and keeps the settings", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const t = await zeigen(
      { language: "fr-FR" },
      {
        sicherungen_auflisten: () => [{ endung: "sicherung-kurz", alter_s: 10, bytes: 300 }],
        sicherung_wiederherstellen: () => {
          throw "Rueckweg nicht anlegbar, daher nichts geaendert: Datenträger voll";
        },
      },
    );
    fireEvent.click(await screen.findByRole("button", { name: "Zurückholen: Kurz zuvor" }));
    await meldungIst("Rueckweg nicht anlegbar, daher nichts geaendert: Datenträger voll", true);
    expect(t.schreibvorgaenge()).toBe(0);
  });
});

it("without backups says when the first one comes; names each key that stays on this computer with its reason", async () => {
  await zeigen({});
  expect(screen.getByText("Noch keine Sicherung vorhanden. Die erste entsteht, sobald Sie etwas ändern.")).toBeTruthy();
  const zeilen = Array.from(document.querySelectorAll(".ausschluesse li"));
  expect(zeilen.map((z) => z.querySelector("code")?.textContent)).toEqual([
    "selectedDeviceName", "outputDirectory", "schwebeknopfOrt", "einfuehrungStand",
    "ohneKonto", "kuerzelHinweisWeg", "einstellungenStand", "openaiApiKey",
  ]);
  const hinweis = zeilen.find((z) => z.querySelector("code")?.textContent === "kuerzelHinweisWeg")!;
  expect(hinweis.textContent).toMatch(/^kuerzelHinweisWeg — Weggeklickt wurde ein Hinweis auf diesem Rechner\./);
  expect(hinweis.querySelector("strong")?.textContent).toBe("diesem");
});
