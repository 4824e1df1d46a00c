// The quick actions on a transcript: correction, look-up and the user's own buttons, each a
// label and the system text the chat model gets with the transcript.

import { KI_SYSTEMTEXTE } from "../../shared/ki-texte";
import type { Einstellungen } from "../../shared/settings";
import { TEXTE } from "./texte";

export interface Schnellaktion {
  id: string;
  label: string;
  systemtext: string;
  /** A custom action without a prompt has nothing to ask. */
  ohnePrompt: boolean;
}

/** The actions in the order of their chips: the two built-in ones, then the stored ones. */
export function schnellaktionen(
  e: Pick<Einstellungen, "spellcheckPrompt" | "lookupPrompt" | "customActions">,
): Schnellaktion[] {
  return [
    {
      id: "rechtschreibung",
      label: TEXTE.rechtschreibung,
      systemtext: e.spellcheckPrompt.trim() || KI_SYSTEMTEXTE.korrektur,
      ohnePrompt: false,
    },
    {
      id: "nachschlagen",
      label: TEXTE.nachschlagen,
      systemtext: e.lookupPrompt.trim() || KI_SYSTEMTEXTE.nachschlagen,
      ohnePrompt: false,
    },
    ...e.customActions.map((a) => ({
      id: a.id,
      label: a.name || TEXTE.unbenannt,
      systemtext: a.prompt,
      ohnePrompt: a.prompt.trim() === "",
    })),
  ];
}
