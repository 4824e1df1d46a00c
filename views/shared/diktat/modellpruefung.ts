// Whether dictation can turn speech into text here. The local engine recognises when the user
// chose this computer or there is no account session for the relay, and it needs a model file
// in the models folder; without one every local dictation ends in an error. The panel's
// notice and the introduction's summary ask this one question.
//
//   const fehlt = useModellFehlt(store.read(), konto.sitzung);   // checked again on focus
//   if (await modellFehlt(e, sitzung)) …                         // once

import { useEffect, useState } from "preact/hooks";
import { sttAvailableModels } from "../kern/commands";
import type { Einstellungen } from "../einstellungen/einstellungen";

export type ModellListe = () => Promise<string[]>;

/** The route rule's first step: recognition runs on this computer. */
export function lokaleErkennung(e: Pick<Einstellungen, "transcriptionMode">, sitzung: boolean): boolean {
  return e.transcriptionMode === "local" || !sitzung;
}

/** True when recognition runs locally and the models folder holds no model file. */
export async function modellFehlt(
  e: Pick<Einstellungen, "transcriptionMode">,
  sitzung: boolean,
  liste: ModellListe = sttAvailableModels,
): Promise<boolean> {
  if (!lokaleErkennung(e, sitzung)) return false;
  try {
    const modelle = await liste();
    return !Array.isArray(modelle) || modelle.length === 0;
  } catch (err) {
    // Without a resource folder there is no models folder either.
    console.error("[MODELL] Modellliste nicht lesbar:", err);
    return true;
  }
}

/**
 * `modellFehlt`, kept current: asked again whenever the window gains the focus, so a model
 * copied into the folder meanwhile counts. False until the first answer.
 */
export function useModellFehlt(
  e: Pick<Einstellungen, "transcriptionMode">,
  sitzung: boolean,
  liste: ModellListe = sttAvailableModels,
): boolean {
  const [fehlt, setFehlt] = useState(false);
  const lokal = lokaleErkennung(e, sitzung);
  useEffect(() => {
    if (!lokal) {
      setFehlt(false);
      return;
    }
    let frage = 0;
    const pruefen = () => {
      const diese = ++frage;
      void modellFehlt({ transcriptionMode: "local" }, sitzung, liste).then((f) => {
        if (diese === frage) setFehlt(f);
      });
    };
    pruefen();
    window.addEventListener("focus", pruefen);
    return () => {
      frage = -1;
      window.removeEventListener("focus", pruefen);
    };
  }, [lokal, sitzung, liste]);
  return fehlt;
}
