// The arguments that register the shortcut settings with the core: the main shortcut as
// stored, the other four with an empty text sent as none, and the recording mode.

import type { updateGlobalShortcut } from "../kern/commands";
import type { Einstellungen } from "../einstellungen/einstellungen";

export type KuerzelArgumente = Parameters<typeof updateGlobalShortcut>[0];

const oderNichts = (s: string): string | null => (s === "" ? null : s);

export function kuerzelArgumente(s: Einstellungen): KuerzelArgumente {
  return {
    shortcut: s.globalShortcut,
    focusShortcut: oderNichts(s.focusShortcut),
    cancelShortcut: oderNichts(s.cancelShortcut),
    screenshotShortcut: oderNichts(s.screenshotShortcut),
    textAnalyseShortcut: oderNichts(s.textAnalyseShortcut),
    aufnahmeModus: s.aufnahmeModus,
  };
}
