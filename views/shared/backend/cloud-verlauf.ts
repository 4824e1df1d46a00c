// The user's history rows in the hosted backend's tables: the mirror of a recording
// and its transcript after a dictation, and deleting everything this account stored.
//
//   const cloud = createCloudVerlauf();                  // this window's client
//   const r = await cloud.aufnahmeSpiegeln(einstellungen, pfad, sekunden, bytes);
//   if (r.art === "gespeichert") await cloud.transkriptSpiegeln(einstellungen, r.wert, text, "de");
//   const { meldung } = await cloud.loeschen();          // what the settings window shows
//
// Mirroring never throws: the dictation goes on whatever the backend says, so every
// failure is a value and a log line. The transcript row names its recording by the id
// the backend gave that row on insert; two rows may share a file path.

import { backendClient, type BackendClient } from "./client";
import { sitzungLesen } from "../konto/konto";
import type { Einstellungen } from "../einstellungen/einstellungen";

/** A row id as the backend assigns it (a number or a uuid). */
export type CloudId = string | number;

/** Nothing to do ("aus": not allowed or nobody signed in), the row's value, or the error text. */
export type Spiegelung<T> = { art: "aus" } | { art: "gespeichert"; wert: T } | { art: "fehler"; fehler: string };

export interface LoeschErgebnis {
  ok: boolean;
  /** " Gelöscht." or the error text, shown next to the button. */
  meldung: string;
}

export const GELOESCHT = " Gelöscht.";
export const NICHT_ANGEMELDET = "Nicht angemeldet";
export const UNBEKANNTER_FEHLER = "Unbekannter Fehler";

/** Children before parents, the events last. */
export const LOESCH_REIHENFOLGE = ["transcriptions", "recordings", "events"] as const;

/** The backend answered success but the account's rows are still in the table. */
export function nichtGeloescht(tabelle: string): string {
  return (
    `${tabelle}: nichts gelöscht — das Backend meldet Erfolg, doch die Zeilen dieses Kontos ` +
    `sind noch da (Löschen ist für diese Tabelle wohl nicht erlaubt).`
  );
}

const AUS = { art: "aus" } as const;

function text(v: unknown): string {
  return typeof v === "string" ? v.trim() : "";
}

/**
 * One line for a backend failure: an error object's message, details and hint joined by
 * " — " with " ({code})" after them; a plain error's message; else its JSON form.
 */
export function backendFehlerText(e: unknown): string {
  if (e === null || e === undefined || e === "") return UNBEKANNTER_FEHLER;
  if (typeof e === "object" && ["message", "details", "hint", "code"].some((k) => k in e)) {
    const o = e as Record<string, unknown>;
    const teile = [o.message, o.details, o.hint].map(text).filter((t) => t !== "");
    const code = text(o.code);
    const s = teile.join(" — ") + (code ? ` (${code})` : "");
    return s.trim() || UNBEKANNTER_FEHLER;
  }
  if (e instanceof Error) return e.message || UNBEKANNTER_FEHLER;
  const json = JSON.stringify(e);
  return json && json !== "{}" ? json : UNBEKANNTER_FEHLER;
}

/**
 * Whether history rows go to the cloud. Local recognition means the user keeps the
 * dictation on this machine, so nothing of it leaves, whatever `cloudVerlauf` says.
 */
export function spiegelnErlaubt(e: Pick<Einstellungen, "cloudVerlauf" | "transcriptionMode"> | null | undefined): boolean {
  return !!e && e.cloudVerlauf !== false && e.transcriptionMode !== "local";
}

/** The signed-in user's id, or null. Reads the stored session; the client refreshes it when due. */
export async function angemeldeteNutzerId(client: BackendClient | null): Promise<string | null> {
  return (await sitzungLesen(client))?.user?.id ?? null;
}

/** The last path component after "/" or "\". */
export function dateiname(pfad: string): string {
  return pfad.split(/[/\\]/).pop() ?? pfad;
}

export interface CloudVerlauf {
  /** Inserts the recording's row; the new row's id, or why not. */
  aufnahmeSpiegeln(e: Einstellungen | null, pfad: string, sekunden: number, bytes: number): Promise<Spiegelung<CloudId>>;
  /** Inserts the transcript's row for the recording row `aufnahmeId`. */
  transkriptSpiegeln(e: Einstellungen | null, aufnahmeId: CloudId, text: string, sprache: string): Promise<Spiegelung<true>>;
  /** Deletes every row of the signed-in user, table by table; stops at the first failure. */
  loeschen(): Promise<LoeschErgebnis>;
}

// The way of one mirrored row: allowed at all, someone signed in, the write, its log lines.
interface Zeilenweg<T> {
  ohneNutzer: string;
  gespeichert: (wert: T) => void;
  fehlgeschlagen: string;
  schreiben: (c: BackendClient, nutzer: string) => Promise<T>;
}

export function createCloudVerlauf(client: () => BackendClient | null = backendClient): CloudVerlauf {
  async function spiegeln<T>(e: Einstellungen | null, weg: Zeilenweg<T>): Promise<Spiegelung<T>> {
    // Checked before the client is touched: a disallowed mirror sends no request at all.
    if (!spiegelnErlaubt(e)) return AUS;
    try {
      const c = client();
      const nutzer = await angemeldeteNutzerId(c);
      if (!c || !nutzer) {
        console.warn(weg.ohneNutzer);
        return AUS;
      }
      const wert = await weg.schreiben(c, nutzer);
      weg.gespeichert(wert);
      return { art: "gespeichert", wert };
    } catch (err) {
      const fehler = backendFehlerText(err);
      console.error(weg.fehlgeschlagen, fehler);
      return { art: "fehler", fehler };
    }
  }

  return {
    aufnahmeSpiegeln: (e, pfad, sekunden, bytes) =>
      spiegeln<CloudId>(e, {
        ohneNutzer: "Cannot add recording: User not logged in",
        gespeichert: (id) => console.log("[useRecordings] Recording saved:", id),
        fehlgeschlagen: "[useRecordings] Error adding recording:",
        async schreiben(c, nutzer) {
          const { data, error } = await c
            .from("recordings")
            .insert({
              user_id: nutzer,
              file_path: pfad,
              file_name: dateiname(pfad),
              duration_seconds: Math.round(sekunden),
              file_size_bytes: bytes,
            })
            .select("id");
          if (error) throw error;
          const id = (data as { id?: CloudId }[] | null)?.[0]?.id;
          if (id === undefined || id === null) throw new Error("Keine Zeile zurückgegeben");
          return id;
        },
      }),

    transkriptSpiegeln: (e, aufnahmeId, text, sprache) =>
      spiegeln<true>(e, {
        ohneNutzer: "[TRANSCRIBE] ✗ Transkript nicht gespiegelt: nicht angemeldet",
        gespeichert: () => console.log("[TRANSCRIBE] ✓ Transcription saved to DB"),
        fehlgeschlagen: "[TRANSCRIBE] ✗ Transkript nicht in der Cloud gespeichert:",
        async schreiben(c, nutzer) {
          const { error } = await c.from("transcriptions").insert({
            user_id: nutzer,
            recording_id: aufnahmeId,
            text,
            language: sprache,
            character_count: text.length,
          });
          if (error) throw error;
          return true;
        },
      }),

    async loeschen() {
      const fehlschlag = (meldung: string): LoeschErgebnis => {
        console.error("[CLOUD] Löschen fehlgeschlagen:", meldung);
        return { ok: false, meldung };
      };
      const c = client();
      let nutzer: string | null;
      try {
        nutzer = await angemeldeteNutzerId(c);
      } catch (err) {
        return fehlschlag(backendFehlerText(err));
      }
      if (!c || !nutzer) return fehlschlag(NICHT_ANGEMELDET);
      for (const tabelle of LOESCH_REIHENFOLGE) {
        try {
          const { error } = await c.from(tabelle).delete().eq("user_id", nutzer);
          if (error) return fehlschlag(`${tabelle}: ${backendFehlerText(error)}`);
          // A refused delete can still answer success (no policy lets it touch a row), so
          // look whether any of the account's rows is left: that is what the user asked.
          const rest = await c.from(tabelle).select("user_id").eq("user_id", nutzer).limit(1);
          if (rest.error) return fehlschlag(`${tabelle}: ${backendFehlerText(rest.error)}`);
          if ((rest.data ?? []).length > 0) return fehlschlag(nichtGeloescht(tabelle));
        } catch (err) {
          return fehlschlag(`${tabelle}: ${backendFehlerText(err)}`);
        }
      }
      console.log("[CLOUD] Daten dieses Kontos in Supabase gelöscht");
      return { ok: true, meldung: GELOESCHT };
    },
  };
}
