// Which model the local engine will recognise with, and what to tell the user about it. The
// local engine recognises when the user chose this computer or there is no account session
// for the relay. Without any model file every local dictation ends in an error; a stored
// model that is not in the models folder is replaced by the core with another one. The
// panel's notice, the introduction's summary and the settings window's model selection all
// read this one rule and its wording.
//
//   const stand = useModellstand(store.read(), konto.sitzung);   // checked again on focus
//   const meldung = stand && modellMeldung(stand);               // null: nothing to say
//   modellstand("ggml-large.bin", ["ggml-base.bin"])             // { art: "fehlt", … }

import { useEffect, useState } from "preact/hooks";
import { sttAvailableModels } from "../kern/commands";
import { listen } from "../kern/events";
import type { Einstellungen } from "../einstellungen/einstellungen";

export type ModellListe = () => Promise<string[]>;

export type Modellstand =
  /** No model file at all. */
  | { art: "keins" }
  /** Recognition uses `datei`: the stored model, or the core's own choice while none is stored. */
  | { art: "vorhanden"; datei: string }
  /** The stored model is not in the folder; the core recognises with `datei` instead. */
  | { art: "fehlt"; gespeichert: string; datei: string };

// The core's preference when no usable model is stored (src/stt/recognizer.cpp, choose_model).
const VORZUG = ["ggml-small-q5_1.bin", "ggml-base.bin"];

/** The core's choice of a model file, from the stored `sttModel` and the folder's files. */
export function modellstand(gespeichert: string, modelle: readonly string[]): Modellstand {
  if (modelle.length === 0) return { art: "keins" };
  // The core compares names without regard to case, and ignores spaces around the stored one.
  const finden = (name: string) => modelle.find((m) => m.toLowerCase() === name.toLowerCase());
  const gewuenscht = gespeichert.trim();
  const gefunden = gewuenscht === "" ? undefined : finden(gewuenscht);
  if (gefunden) return { art: "vorhanden", datei: gefunden };
  const datei = VORZUG.map(finden).find((m) => m !== undefined) ?? modelle[0]!;
  return gewuenscht === "" ? { art: "vorhanden", datei } : { art: "fehlt", gespeichert: gewuenscht, datei };
}

/** How a stored model that is not in the folder is named wherever it is shown. */
export const fehltImOrdner = (name: string) => `${name} — fehlt im models-Ordner`;

export interface ModellMeldung {
  titel: string;
  text: string;
}

/** What the user is told about the model, or null when there is nothing to tell. */
export function modellMeldung(stand: Modellstand): ModellMeldung | null {
  switch (stand.art) {
    case "keins":
      return {
        titel: "Kein Sprachmodell gefunden",
        text:
          "Ein Sprachmodell ist die Datei, mit der WortFang auf diesem Rechner Sprache in Text umsetzt. Laden Sie " +
          "eines herunter oder legen Sie eine whisper.cpp-Modelldatei (etwa „ggml-base.bin“) in den " +
          "Modellordner — danach funktioniert das Diktat sofort, ohne Neustart.",
      };
    case "fehlt":
      return {
        titel: fehltImOrdner(stand.gespeichert),
        text:
          `Erkannt wird stattdessen mit „${stand.datei}“, bis die Datei wieder im Modellordner liegt ` +
          "oder ein anderes Modell gewählt ist.",
      };
    case "vorhanden":
      return null;
  }
}

/** The route rule's first step: recognition runs on this computer. */
export function lokaleErkennung(e: Pick<Einstellungen, "transcriptionMode">, sitzung: boolean): boolean {
  return e.transcriptionMode === "local" || !sitzung;
}

/** The model state when recognition runs locally, else null. An unreadable list counts as no model. */
export async function modellstandLesen(
  e: Pick<Einstellungen, "transcriptionMode" | "sttModel">,
  sitzung: boolean,
  liste: ModellListe = sttAvailableModels,
): Promise<Modellstand | null> {
  if (!lokaleErkennung(e, sitzung)) return null;
  try {
    const modelle = await liste();
    return modellstand(e.sttModel, Array.isArray(modelle) ? modelle : []);
  } catch (err) {
    // Without a resource folder there is no models folder either.
    console.error("[MODELL] Modellliste nicht lesbar:", err);
    return { art: "keins" };
  }
}

/**
 * `modellstandLesen`, kept current: asked again whenever the window gains the focus, so a
 * model copied into the folder meanwhile counts, and when any page's model download has
 * finished. Null until the first answer.
 */
export function useModellstand(
  e: Pick<Einstellungen, "transcriptionMode" | "sttModel">,
  sitzung: boolean,
  liste: ModellListe = sttAvailableModels,
): Modellstand | null {
  const [stand, setStand] = useState<Modellstand | null>(null);
  const lokal = lokaleErkennung(e, sitzung);
  const gespeichert = e.sttModel;
  useEffect(() => {
    if (!lokal) {
      setStand(null);
      return;
    }
    let frage = 0;
    const pruefen = () => {
      const diese = ++frage;
      void modellstandLesen({ transcriptionMode: "local", sttModel: gespeichert }, sitzung, liste).then((s) => {
        if (diese === frage) setStand(s);
      });
    };
    pruefen();
    window.addEventListener("focus", pruefen);
    let ab: (() => void) | undefined;
    try {
      ab = listen("modell-download", (m) => {
        if (m?.zustand === "fertig") pruefen();
      });
    } catch (e) {
      console.error("[MODELL] Downloads nicht verfolgbar:", e);
    }
    return () => {
      frage = -1;
      window.removeEventListener("focus", pruefen);
      ab?.();
    };
  }, [lokal, gespeichert, sitzung, liste]);
  return stand;
}
