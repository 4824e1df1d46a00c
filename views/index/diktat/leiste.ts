// The footer the dictation view publishes for each state: one primary action, a
// secondary one when there is a second thing to do, and reset once a text is there.

import type { Leiste } from "../aktionsleiste";
import { primaerAktion, type DiktatStand, type DiktatSteuerung } from "./steuerung";
import { TEXTE } from "./texte";

type Operationen = Pick<
  DiktatSteuerung,
  "umschalten" | "aufnahmeAbbrechen" | "transkriptionAbbrechen" | "einfuegen" | "kopieren" | "zuruecksetzen"
>;

/** `kuerzel` is the main shortcut as shown to the user. */
export function leisteFuer(z: DiktatStand, ops: Operationen, kuerzel: string): Leiste {
  const aufnahme = z.zustand === "recording";
  const start = { label: TEXTE.aufnahmeStarten, hinweis: kuerzel, ausfuehren: ops.umschalten };
  switch (primaerAktion(z)) {
    case "stopp":
      return {
        status: TEXTE.statusAufnahme,
        aufnahme,
        primaer: { label: TEXTE.beendenUndEinfuegen, hinweis: kuerzel, ausfuehren: ops.umschalten },
        sekundaer: { label: TEXTE.abbrechen, ausfuehren: ops.aufnahmeAbbrechen },
        zuruecksetzen: null,
      };
    case "einfuegen":
      return {
        status: z.kiLaeuft ? TEXTE.statusVerarbeite : TEXTE.statusSchritt(z.kiErgebnis ? 3 : 2),
        aufnahme,
        // While a quick action runs there is nothing final to insert yet.
        primaer: z.kiLaeuft
          ? { label: TEXTE.einfuegen, ausfuehren: () => void ops.einfuegen(), deaktiviert: true }
          : { label: TEXTE.einfuegen, hinweis: TEXTE.eingabeHinweis, ausfuehren: () => void ops.einfuegen() },
        sekundaer: { label: TEXTE.kopieren, ausfuehren: () => void ops.kopieren() },
        zuruecksetzen: { label: TEXTE.zuruecksetzen, ausfuehren: ops.zuruecksetzen },
      };
    case "start":
      if (z.transkribiert) {
        return {
          status: TEXTE.statusTranskribiere(z.fortschritt),
          aufnahme,
          primaer: { ...start, deaktiviert: true },
          sekundaer: { label: TEXTE.abbrechen, ausfuehren: ops.transkriptionAbbrechen },
          zuruecksetzen: null,
        };
      }
      return {
        status: null,
        aufnahme,
        primaer: { ...start, deaktiviert: z.zustand === "requesting" },
        sekundaer: null,
        zuruecksetzen: null,
      };
  }
}
