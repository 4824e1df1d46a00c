import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ModellEintrag, ModellKatalog } from "../kern/commands";
import type { ModellDownloadMeldung } from "../kern/events";
import { offen } from "../testing/bruecke";
import { createModellverwaltung, type ModelleKern } from "./verwaltung";

const eintrag = (datei: string, teil: Partial<ModellEintrag> = {}): ModellEintrag => ({
  datei,
  groesse: 1000,
  sha1: null,
  beschreibung: "",
  installiert: false,
  loeschbar: false,
  teilBytes: 0,
  laeuft: false,
  ...teil,
});

/** A store over a core whose catalogue the test sets, and a hand to send its events. */
async function gestartet(modelle: ModellEintrag[], kern: Partial<ModelleKern> = {}) {
  let katalog: ModellKatalog = { modelle, empfohlen: "ggml-base.bin", ordner: "/m" };
  let senden: (m: ModellDownloadMeldung) => void = () => {};
  const modelleKatalog = vi.fn(async () => katalog);
  const v = createModellverwaltung({
    kern: {
      modelleKatalog,
      modellHerunterladen: async ({ datei }) => ({ datei }),
      modellDownloadAbbrechen: async () => null,
      modellLoeschen: async () => null,
      ...kern,
    },
    hoeren: ((_: string, h: (m: ModellDownloadMeldung) => void) => ((senden = h), () => {})) as never,
  });
  await v.starten();
  return {
    v,
    modelleKatalog,
    senden: (m: Partial<ModellDownloadMeldung>) =>
      senden({ datei: "ggml-base.bin", bytes: 0, gesamt: 1000, bytesProSekunde: 0, zustand: "laeuft", fehler: null, ...m }),
    katalogSetzen: (m: ModellEintrag[]) => void (katalog = { ...katalog, modelle: m }),
  };
}

// Failures are logged; the test reads them from the state.
beforeEach(() => void vi.spyOn(console, "error").mockImplementation(() => {}));
afterEach(() => vi.restoreAllMocks());

const still = () => new Promise((r) => setTimeout(r, 0));

describe("model downloads as one page sees them", () => {
  it("picks up a download another page started, follows its events and reads the catalogue again at its end", async () => {
    const t = await gestartet([eintrag("ggml-base.bin", { laeuft: true, teilBytes: 300 })]);
    expect(t.v.stand().downloads["ggml-base.bin"]).toMatchObject({ zustand: "laeuft", bytes: 300, gesamt: 1000 });

    t.senden({ bytes: 600, bytesProSekunde: 50 });
    expect(t.v.stand().downloads["ggml-base.bin"]).toEqual({ zustand: "laeuft", bytes: 600, gesamt: 1000, bytesProSekunde: 50, fehler: null });
    t.senden({ bytes: 1000, zustand: "pruefen" });
    expect(t.v.stand().downloads["ggml-base.bin"]?.zustand).toBe("pruefen");

    t.katalogSetzen([eintrag("ggml-base.bin", { installiert: true, loeschbar: true })]);
    t.senden({ zustand: "fertig" });
    expect(t.v.stand().downloads).toEqual({});
    await still();
    expect(t.modelleKatalog).toHaveBeenCalledTimes(2);
    expect(t.v.stand().katalog?.modelle[0]?.installiert).toBe(true);
  });

  // Each row: how the core ends the command, and what the store then holds for the file.
  it.each([
    ["a failure stays to be shown", "Server antwortet mit HTTP 404", { zustand: "fehler", fehler: "Server antwortet mit HTTP 404" }],
    ["a cancel is no error", "Download abgebrochen", undefined],
    ["a download another page runs goes on", "Dieses Modell wird bereits geladen", { zustand: "laeuft", fehler: null }],
  ])("%s", async (_, grund, erwartet) => {
    const t = await gestartet([eintrag("ggml-base.bin", { teilBytes: 200 })], {
      modellHerunterladen: async () => {
        throw grund;
      },
    });
    expect(await t.v.laden("ggml-base.bin")).toBe(false);
    const d = t.v.stand().downloads["ggml-base.bin"];
    if (erwartet) expect(d).toMatchObject(erwartet);
    else expect(d).toBeUndefined();
  });

  it("shows a download as running from its first click, from the bytes already there, and starts it once", async () => {
    const antwort = offen<{ datei: string }>();
    const herunterladen = vi.fn(() => antwort.p);
    const t = await gestartet([eintrag("ggml-base.bin", { teilBytes: 400 })], { modellHerunterladen: herunterladen });
    const lauf = t.v.laden("ggml-base.bin");
    expect(t.v.stand().downloads["ggml-base.bin"]).toMatchObject({ zustand: "laeuft", bytes: 400, gesamt: 1000 });
    expect(await t.v.laden("ggml-base.bin")).toBe(false);
    expect(herunterladen).toHaveBeenCalledTimes(1);

    // The event says it first; the answer changes nothing more.
    t.senden({ zustand: "fehler", fehler: "Prüfsumme stimmt nicht – die Datei wurde verworfen" });
    antwort.ablehnen("Prüfsumme stimmt nicht – die Datei wurde verworfen");
    await lauf;
    expect(t.v.stand().downloads["ggml-base.bin"]).toMatchObject({ zustand: "fehler", fehler: "Prüfsumme stimmt nicht – die Datei wurde verworfen" });

    // The next attempt clears the failure.
    antwort.p.catch(() => {});
    void t.v.laden("ggml-base.bin");
    expect(t.v.stand().downloads["ggml-base.bin"]?.fehler).toBeNull();
  });

  it("keeps why a delete failed until the next attempt, and reads the catalogue after one that worked", async () => {
    const loeschen = vi.fn<ModelleKern["modellLoeschen"]>(async () => {
      throw "Modell wird gerade geladen";
    });
    const t = await gestartet([eintrag("a.bin", { installiert: true, loeschbar: true })], { modellLoeschen: loeschen });
    expect(await t.v.loeschen("a.bin")).toBe(false);
    expect(t.v.stand().loeschfehler).toEqual({ "a.bin": "Modell wird gerade geladen" });

    loeschen.mockResolvedValue(null);
    t.katalogSetzen([]);
    expect(await t.v.loeschen("a.bin")).toBe(true);
    expect(t.v.stand().loeschfehler).toEqual({});
    expect(t.v.stand().katalog?.modelle).toEqual([]);
  });
});
