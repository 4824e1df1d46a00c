// Handing a text to the user: onto the clipboard, and into the application that had
// the focus. Used after each dictation and by the view's "Einfügen"; the callers
// decide what to tell the user.

import type { TextEinfuegenErgebnis } from "../../shared/kern/commands";
import type { Einstellungen, NachDerTranskription } from "../../shared/einstellungen/einstellungen";
import { zumEinfuegen } from "./leerzeichen";

export interface AusgabeFlags {
  kopieren: boolean;
  einfuegen: boolean;
  /** Puts the clipboard's earlier content back after pasting. */
  wiederherstellen: boolean;
}

/** A dictation (background recording) always ends up at the cursor, whatever the setting. */
export function ausgabeFlags(modus: NachDerTranskription, diktat: boolean): AusgabeFlags {
  if (diktat) return { kopieren: true, einfuegen: true, wiederherstellen: modus !== "beides" };
  switch (modus) {
    case "nichts":
      return { kopieren: false, einfuegen: false, wiederherstellen: false };
    case "kopieren":
      return { kopieren: true, einfuegen: false, wiederherstellen: false };
    case "einfuegen":
      return { kopieren: true, einfuegen: true, wiederherstellen: true };
    case "beides":
      return { kopieren: true, einfuegen: true, wiederherstellen: false };
  }
}

export interface AusgabeKern {
  zwischenablageSichern(): Promise<unknown>;
  /** The clipboard facility's write. */
  schreiben(text: string): Promise<void>;
  textEinfuegen(args: {
    wiederherstellen: boolean;
    verstecken: boolean;
    sperrliste: string;
  }): Promise<TextEinfuegenErgebnis>;
}

/**
 * Whether an insertion's text reached the program: Ctrl+V was typed and the program was not
 * seen leaving the clipboard unread. Otherwise the text waits on the clipboard.
 */
export function angekommen(r: TextEinfuegenErgebnis): boolean {
  return r.eingefuegt && r.gelesen !== false;
}

/**
 * Copies and, when asked, inserts. Resolves with the insertion's answer, or null when
 * nothing was to be inserted; rejects with the first failing step's error.
 */
export async function uebergeben(
  text: string,
  flags: AusgabeFlags,
  e: Pick<Einstellungen, "minimizeAfterTranscription" | "einfuegeSperrliste" | "leerzeichenDanach">,
  kern: AusgabeKern,
): Promise<TextEinfuegenErgebnis | null> {
  if (!flags.kopieren) return null;
  // The core keeps what the clipboard holds now, so it can put it back after pasting.
  await kern.zwischenablageSichern();
  await kern.schreiben(flags.einfuegen ? zumEinfuegen(text, e) : text);
  if (!flags.einfuegen) return null;
  return kern.textEinfuegen({
    wiederherstellen: flags.wiederherstellen,
    verstecken: e.minimizeAfterTranscription,
    sperrliste: e.einfuegeSperrliste,
  });
}
