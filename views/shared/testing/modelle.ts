// Test support: the core's model catalogue and its download events, as the pages receive them.
//
//   antworten: { modelle_katalog: () => katalog([modell("ggml-base.bin", { teilBytes: MB })]) }
//   bruecke.senden("modell-download", meldung("ggml-base.bin", { bytes: 71 * MB }));

import type { ModellEintrag, ModellKatalog } from "../kern/commands";
import type { ModellDownloadMeldung } from "../kern/events";

export const MB = 1024 * 1024;

/** A catalogue model not installed, 142 MB, with nothing left of an earlier download. */
export function modell(datei: string, teil: Partial<ModellEintrag> = {}): ModellEintrag {
  return {
    datei,
    groesse: 142 * MB,
    sha1: "465707469ff3a37a2b9b8d8f89f2f99de7299dac",
    beschreibung: "Schnell, für ältere Rechner",
    installiert: false,
    loeschbar: false,
    teilBytes: 0,
    laeuft: false,
    ...teil,
  };
}

export const katalog = (modelle: ModellEintrag[], empfohlen = "ggml-base.bin"): ModellKatalog => ({
  modelle,
  empfohlen,
  ordner: "/home/ich/.local/share/wortfang-desktop/models",
});

/** A progress event: running, at the start of a 142 MB file, unless the test says otherwise. */
export const meldung = (datei: string, teil: Partial<ModellDownloadMeldung> = {}): ModellDownloadMeldung => ({
  datei,
  bytes: 0,
  gesamt: 142 * MB,
  bytesProSekunde: 0,
  zustand: "laeuft",
  fehler: null,
  ...teil,
});
