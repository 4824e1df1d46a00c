// Usage events: one row in the backend's "events" table per thing that happened, only
// while this window's flag is on. The flag is set once when the window starts, from the
// stored settings, so switching it in the settings window counts from the next start.
//
//   telemetrieAusSpeicher();                                  // once, after the settings loaded
//   ereignisSenden("recording_started", { trigger: "BUTTON-CLICK" });   // returns at once
//
// Events carry names and numbers only: any text that could say who the user is, where
// their files are or what a key is becomes "[entfernt]" before it leaves the machine.
// A send is one insert in the background; it is never retried, and its failure only
// reaches the log, so the feature that sent it never notices.

import { backendClient, type BackendClient } from "./client";
import { angemeldeteNutzerId, backendFehlerText } from "./cloud-verlauf";
import { CACHE_SCHLUESSEL } from "../einstellungen/einstellungen";

export const ENTFERNT = "[entfernt]";
const LAENGSTER_TEXT = 40;

export type Eigenschaften = Record<string, unknown>;

/** A value that passes unchanged. */
export type SauberWert = string | number | boolean;

export interface EreignisZeile {
  user_id: string | null;
  event_name: string;
  properties: Record<string, SauberWert>;
  timestamp: string;
}

// Too long, a path ("/", "\" or a drive such as "C:"), an address, or something that
// starts like an OpenAI secret key at the beginning of a word.
function verraeterisch(s: string): boolean {
  return (
    s.length > LAENGSTER_TEXT ||
    /[/\\@]/.test(s) ||
    /^[A-Za-z]:/.test(s) ||
    /\bsk-[\w-]/.test(s)
  );
}

/** The properties as they may leave the machine. */
export function bereinigen(daten: Eigenschaften | null | undefined): Record<string, SauberWert> {
  const sauber: Record<string, SauberWert> = {};
  for (const [k, v] of Object.entries(daten ?? {})) {
    if (v === null || v === undefined) continue;
    if (typeof v === "number" || typeof v === "boolean") sauber[k] = v;
    else if (typeof v === "string") sauber[k] = verraeterisch(v) ? ENTFERNT : v;
    else sauber[k] = ENTFERNT;
  }
  return sauber;
}

export interface Telemetrie {
  /** Switches this window's sending; a change is logged. */
  setzen(an: boolean): void;
  aktiv(): boolean;
  /** Returns at once; the insert runs in the background and never throws. */
  senden(name: string, daten?: Eigenschaften | null): void;
  /** Settles when every send begun so far has finished (tests, closing windows). */
  erledigt(): Promise<void>;
}

export interface TelemetrieUmgebung {
  client?: () => BackendClient | null;
  jetzt?: () => Date;
}

export function createTelemetrie(u: TelemetrieUmgebung = {}): Telemetrie {
  const client = u.client ?? backendClient;
  const jetzt = u.jetzt ?? (() => new Date());
  let an = false;
  const offen = new Set<Promise<void>>();

  async function schreiben(name: string, daten: Eigenschaften | null | undefined): Promise<void> {
    try {
      const c = client();
      if (!c) throw new Error("Kein Backend eingerichtet");
      const zeile: EreignisZeile = {
        user_id: await angemeldeteNutzerId(c),
        event_name: name,
        properties: bereinigen(daten),
        timestamp: jetzt().toISOString(),
      };
      const { error } = await c.from("events").insert(zeile);
      if (error) throw error;
      console.log(`[Analytics] Event tracked: ${name}`, zeile.properties);
    } catch (e) {
      console.error("[Analytics] Failed to track event:", backendFehlerText(e));
    }
  }

  return {
    setzen(neu) {
      if (neu === an) return;
      an = neu;
      console.log(`[Analytics] Telemetrie ${an ? "eingeschaltet" : "ausgeschaltet"}`);
    },
    aktiv: () => an,
    senden(name, daten) {
      if (!an) return;
      const p = schreiben(name, daten);
      offen.add(p);
      void p.finally(() => offen.delete(p));
    },
    async erledigt() {
      while (offen.size > 0) await Promise.all([...offen]);
    },
  };
}

/** On only when the stored record parses and says `telemetrie: true`. */
export function telemetrieGespeichert(speicher: Pick<Storage, "getItem"> | undefined): boolean {
  try {
    const roh = speicher?.getItem(CACHE_SCHLUESSEL);
    if (!roh) return false;
    const v: unknown = JSON.parse(roh);
    return typeof v === "object" && v !== null && (v as { telemetrie?: unknown }).telemetrie === true;
  } catch {
    return false;
  }
}

// ---- This window's sender --------------------------------------------------------

const fenster = createTelemetrie();

/** Sets this window's flag from the stored settings; call once when the window starts. */
export function telemetrieAusSpeicher(speicher: Pick<Storage, "getItem"> | undefined = globalThis.localStorage): void {
  fenster.setzen(telemetrieGespeichert(speicher));
}

/** Sends one usage event of this window, if the window's flag is on. */
export function ereignisSenden(name: string, daten?: Eigenschaften | null): void {
  fenster.senden(name, daten);
}
