// The views' client of the history database. It stamps rows with the local time
// and turns every failure into a harmless result, so a broken database never
// stops a dictation; the failure only goes to the log.

import {
  verlaufAufnahmeSpeichern,
  verlaufLesen,
  verlaufLoeschen,
  verlaufOrdnerOeffnen,
  verlaufStatistik,
  verlaufTage,
  verlaufTranskriptSpeichern,
  type VerlaufEintrag,
  type VerlaufStatistik,
  type VerlaufTag,
} from "../kern/commands";
import { fehlerText } from "../kern/bridge";

const zwei = (n: number) => String(n).padStart(2, "0");

/**
 * Local time as "YYYY-MM-DDTHH:MM:SS", without zone. The fixed width lets the
 * database order and filter these texts as plain strings.
 */
export function zeitstempel(d: Date = new Date()): string {
  return (
    `${String(d.getFullYear()).padStart(4, "0")}-${zwei(d.getMonth() + 1)}-${zwei(d.getDate())}` +
    `T${zwei(d.getHours())}:${zwei(d.getMinutes())}:${zwei(d.getSeconds())}`
  );
}

/** The new recording's id, or null when it could not be stored. */
export async function aufnahmeSpeichern(datei: string, sekunden: number, bytes: number): Promise<number | null> {
  try {
    return await verlaufAufnahmeSpeichern({
      datei,
      aufgenommenAm: zeitstempel(),
      dauerSekunden: sekunden,
      groesseBytes: bytes,
    });
  } catch (e) {
    console.error("[VERLAUF] Aufnahme nicht speicherbar:", e);
    return null;
  }
}

export async function transkriptSpeichern(aufnahmeId: number, text: string, sprache?: string | null): Promise<void> {
  try {
    await verlaufTranskriptSpeichern({ aufnahmeId, text, sprache: sprache ?? null, erstelltAm: zeitstempel() });
  } catch (e) {
    console.error("[VERLAUF] Transkript nicht speicherbar:", e);
  }
}

/** Newest first; the limit counts rows (one per transcript). Empty on failure. */
export async function eintraegeLesen(limit = 100): Promise<VerlaufEintrag[]> {
  try {
    return await verlaufLesen({ limit });
  } catch (e) {
    console.error("[VERLAUF] nicht lesbar:", e);
    return [];
  }
}

/** Removes the recording's row and its transcripts; the audio file stays. */
export async function eintragLoeschen(id: number): Promise<boolean> {
  try {
    await verlaufLoeschen({ id });
    return true;
  } catch (e) {
    console.error("[VERLAUF] Eintrag nicht löschbar:", e);
    return false;
  }
}

/** Shows the recording's folder in the file manager; the reason when that failed, else null. */
export async function ordnerZeigen(id: number): Promise<string | null> {
  try {
    await verlaufOrdnerOeffnen({ id });
    return null;
  } catch (e) {
    console.error("[VERLAUF] Ordner nicht zu öffnen:", e);
    return fehlerText(e);
  }
}

/** Where a page fetches the entry's recording from: served by the core, by id, never by path. */
export function abspielAdresse(id: number): string {
  return `/aufnahme/${id}`;
}

/**
 * The entry's recording as an address the page's player can play (release it with
 * URL.revokeObjectURL); null when the core has no file for it. The player cannot read the
 * pages' own scheme, so the page fetches the file and hands it over in memory.
 */
export async function aufnahmeLaden(id: number): Promise<string | null> {
  try {
    const antwort = await fetch(abspielAdresse(id));
    if (!antwort.ok) throw new Error(`Antwort ${antwort.status}`);
    return URL.createObjectURL(await antwort.blob());
  } catch (e) {
    console.error("[VERLAUF] Aufnahme nicht abspielbar:", e);
    return null;
  }
}

/** Totals for recordings made at or after `seit` (a timestamp as above); everything when absent. */
export async function statistik(seit?: string | null): Promise<VerlaufStatistik> {
  try {
    return await verlaufStatistik({ seit: seit ?? null });
  } catch (e) {
    console.error("[VERLAUF] Statistik nicht lesbar:", e);
    return { aufnahmen: 0, transkripte: 0, sekunden: 0, zeichen: 0, woerter: 0 };
  }
}

/**
 * Sums per calendar day from `seit` up to `bis` (exclusive, local midnights "YYYY-MM-DDT00:00:00"),
 * one entry per day. Null on failure: a chart of empty days would claim nothing was dictated.
 */
export async function tageLesen(seit: string, bis: string): Promise<VerlaufTag[] | null> {
  try {
    return await verlaufTage({ seit, bis });
  } catch (e) {
    console.error("[VERLAUF] Tagessummen nicht lesbar:", e);
    return null;
  }
}
