// The models the program can load, and the downloads running now, as one page sees them. The
// core runs every download and broadcasts its progress ("modell-download") to all pages, so the
// settings card, the panel's notice and the introduction each keep a store like this and show
// the same figures; one that opens mid-download learns of it from the catalogue's `laeuft`.
//
//   const v = createModellverwaltung();
//   await v.starten();                        // reads the catalogue, follows the progress
//   void v.laden("ggml-base.bin");            // resolves once the download has ended
//   v.stand().downloads["ggml-base.bin"];     // { zustand: "laeuft", bytes, gesamt, … }
//   v.beenden();                              // the download goes on in the core

import { useEffect, useState } from "preact/hooks";
import * as befehle from "../kern/commands";
import type { ModellEintrag, ModellKatalog } from "../kern/commands";
import { fehlerText } from "../kern/bridge";
import { listen, type ModellDownloadMeldung } from "../kern/events";

/** The core's answer to a cancelled download: no error to show, the `.part` stays. */
export const ABGEBROCHEN = "Download abgebrochen";
/** Another page started this download: it runs, and its progress arrives here too. */
export const LAEUFT_SCHON = "Dieses Modell wird bereits geladen";

/** A download running, being checked, or failed (until the next attempt). */
export type Download = Omit<ModellDownloadMeldung, "datei" | "zustand"> & { zustand: "laeuft" | "pruefen" | "fehler" };

export interface ModelleStand {
  /** Null until the core first answered. */
  katalog: ModellKatalog | null;
  /** Why the catalogue could not be read. */
  katalogFehler: string | null;
  downloads: Readonly<Record<string, Download>>;
  /** Why deleting a file failed, until it is tried again. */
  loeschfehler: Readonly<Record<string, string>>;
}

export type ModelleKern = Pick<
  typeof befehle,
  "modelleKatalog" | "modellHerunterladen" | "modellDownloadAbbrechen" | "modellLoeschen"
>;

export interface Modellverwaltung {
  stand(): ModelleStand;
  beobachten(handler: () => void): () => void;
  /** Reads the catalogue and follows the progress events. Never rejects. */
  starten(): Promise<void>;
  /** Stops listening; downloads go on in the core. */
  beenden(): void;
  katalogLesen(): Promise<void>;
  /** Downloads (or resumes) `datei`; true once it is installed. Failures land in `downloads`. */
  laden(datei: string): Promise<boolean>;
  abbrechen(datei: string): Promise<void>;
  /** True once deleted; a failure lands in `loeschfehler`. */
  loeschen(datei: string): Promise<boolean>;
}

export const laeuft = (d: Download | undefined): boolean => d !== undefined && d.zustand !== "fehler";

/** The catalogue's entry for the model that suits this computer. */
export function empfohlenerEintrag(k: ModellKatalog | null): ModellEintrag | undefined {
  return k?.modelle.find((m) => m.datei === k.empfohlen);
}

function ohne<T>(tabelle: Readonly<Record<string, T>>, schluessel: string): Record<string, T> {
  const { [schluessel]: _, ...rest } = tabelle;
  return rest;
}

export function createModellverwaltung(
  u: { kern?: ModelleKern; hoeren?: typeof listen } = {},
): Modellverwaltung {
  const kern = u.kern ?? befehle;
  const hoeren = u.hoeren ?? listen;
  let zustand: ModelleStand = { katalog: null, katalogFehler: null, downloads: {}, loeschfehler: {} };
  const beobachter = new Set<() => void>();
  let abmelden: (() => void) | undefined;
  // A slow first read must not overwrite a newer one.
  let lesung = 0;

  function setzen(teil: Partial<ModelleStand>): void {
    zustand = { ...zustand, ...teil };
    for (const b of [...beobachter]) b();
  }

  const downloadSetzen = (datei: string, d: Download) => setzen({ downloads: { ...zustand.downloads, [datei]: d } });
  const downloadWeg = (datei: string) => {
    if (datei in zustand.downloads) setzen({ downloads: ohne(zustand.downloads, datei) });
  };

  // The download has ended, told by the event or by the command's answer, whichever is first.
  function beendet(datei: string, fehler: string | null): void {
    if (fehler === null || fehler === ABGEBROCHEN) downloadWeg(datei);
    else {
      const bisher = zustand.downloads[datei];
      downloadSetzen(datei, {
        bytes: bisher?.bytes ?? 0,
        gesamt: bisher?.gesamt ?? 0,
        bytesProSekunde: 0,
        zustand: "fehler",
        fehler,
      });
    }
    void v.katalogLesen();
  }

  function gemeldet(m: ModellDownloadMeldung): void {
    if (!m || typeof m.datei !== "string") return;
    const { datei, zustand: z, ...zahlen } = m;
    if (z === "laeuft" || z === "pruefen") downloadSetzen(datei, { ...zahlen, zustand: z, fehler: null });
    else if (z === "fertig") beendet(datei, null);
    else if (z === "abgebrochen") beendet(datei, ABGEBROCHEN);
    else beendet(datei, m.fehler ?? "Download fehlgeschlagen");
  }

  const v: Modellverwaltung = {
    stand: () => zustand,
    beobachten(handler) {
      beobachter.add(handler);
      return () => beobachter.delete(handler);
    },

    async starten() {
      // Started again, it may have missed a download's end: the catalogue says what runs now.
      setzen({ downloads: {} });
      try {
        abmelden = hoeren("modell-download", gemeldet);
      } catch (e) {
        console.error("[MODELLE] Fortschritt nicht empfangbar:", e);
      }
      await v.katalogLesen();
    },

    beenden() {
      abmelden?.();
      abmelden = undefined;
    },

    async katalogLesen() {
      const diese = ++lesung;
      try {
        const katalog = await kern.modelleKatalog();
        if (diese !== lesung) return;
        // A download another page started shows from the bytes already there until its next event.
        const downloads = { ...zustand.downloads };
        for (const m of katalog.modelle) {
          if (m.laeuft && !laeuft(downloads[m.datei])) {
            downloads[m.datei] = { bytes: m.teilBytes, gesamt: m.groesse, bytesProSekunde: 0, zustand: "laeuft", fehler: null };
          }
        }
        setzen({ katalog, katalogFehler: null, downloads });
      } catch (e) {
        if (diese !== lesung) return;
        console.error("[MODELLE] Katalog nicht lesbar:", e);
        setzen({ katalogFehler: fehlerText(e) });
      }
    },

    async laden(datei) {
      if (laeuft(zustand.downloads[datei])) return false;
      const eintrag = zustand.katalog?.modelle.find((m) => m.datei === datei);
      downloadSetzen(datei, {
        bytes: eintrag?.teilBytes ?? 0,
        gesamt: eintrag?.groesse ?? 0,
        bytesProSekunde: 0,
        zustand: "laeuft",
        fehler: null,
      });
      try {
        await kern.modellHerunterladen({ datei });
        beendet(datei, null);
        return true;
      } catch (e) {
        const text = fehlerText(e);
        // It runs for another page; this one follows its events.
        if (text === LAEUFT_SCHON) return false;
        if (text !== ABGEBROCHEN) console.error("[MODELLE] Download fehlgeschlagen:", datei, text);
        beendet(datei, text);
        return false;
      }
    },

    async abbrechen(datei) {
      try {
        await kern.modellDownloadAbbrechen({ datei });
      } catch (e) {
        console.error("[MODELLE] Abbruch nicht moeglich:", datei, e);
      }
    },

    async loeschen(datei) {
      setzen({ loeschfehler: ohne(zustand.loeschfehler, datei) });
      try {
        await kern.modellLoeschen({ datei });
      } catch (e) {
        console.error("[MODELLE] Loeschen fehlgeschlagen:", datei, e);
        setzen({ loeschfehler: { ...zustand.loeschfehler, [datei]: fehlerText(e) } });
        return false;
      }
      await v.katalogLesen();
      return true;
    },
  };
  return v;
}

/** A store for the component's lifetime, started while `aktiv`, and its state, redrawn on change. */
export function useModellverwaltung(
  erstellen: () => Modellverwaltung = createModellverwaltung,
  aktiv = true,
): [ModelleStand, Modellverwaltung] {
  const [v] = useState(erstellen);
  const [stand, setStand] = useState(() => v.stand());
  useEffect(() => {
    if (!aktiv) return;
    const ab = v.beobachten(() => setStand(v.stand()));
    void v.starten();
    return () => {
      ab();
      v.beenden();
    };
  }, [v, aktiv]);
  return [stand, v];
}

export interface EmpfohlenerDownload {
  /** The model that suits this computer, or the one a download runs for now. */
  eintrag: ModellEintrag;
  download: Download | undefined;
  laden(): void;
  abbrechen(): void;
}

/**
 * What a page that lacks a model offers: the recommended model, or the download already running.
 * Null while `aktiv` is false, before the catalogue is read, or when it names nothing to load.
 */
export function useEmpfohlenerDownload(aktiv: boolean): EmpfohlenerDownload | null {
  const [stand, v] = useModellverwaltung(createModellverwaltung, aktiv);
  if (!aktiv) return null;
  const eintrag =
    stand.katalog?.modelle.find((m) => laeuft(stand.downloads[m.datei])) ?? empfohlenerEintrag(stand.katalog);
  if (!eintrag || eintrag.installiert) return null;
  return {
    eintrag,
    download: stand.downloads[eintrag.datei],
    laden: () => void v.laden(eintrag.datei),
    abbrechen: () => void v.abbrechen(eintrag.datei),
  };
}
