// Whether the AI views and quick actions show, ask for consent first, or stay hidden.

import type { Einstellungen } from "../einstellungen/einstellungen";

export type KiVerfuegbarkeit = "zeigen" | "zustimmung" | "verstecken";

/** The notice inside the main window once the user allowed the AI actions; the dictation
 *  controller re-reads its settings on it. */
export const KI_AKTIONEN_GEAENDERT = "wortfang:ki-aktionen-geaendert";

/**
 * Without a session nothing of the AI shows. With one, local recognition means the user
 * chose to keep speech on this machine, so sending text out needs their consent first;
 * an unset mode is not local.
 */
export function kiVerfuegbarkeit(
  sitzung: boolean,
  einstellungen: Pick<Einstellungen, "transcriptionMode" | "kiAktionen">,
): KiVerfuegbarkeit {
  if (!sitzung) return "verstecken";
  if (einstellungen.transcriptionMode === "local" && einstellungen.kiAktionen !== true) return "zustimmung";
  return "zeigen";
}
