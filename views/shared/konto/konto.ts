// The user's account on the hosted backend: sign-in, sign-up, sign-out, the reset mail,
// the session and its access token. Every page reaches the account through one Konto made
// over its window's backend client; without a configured backend there is never a session.
//
//   const konto = fensterKonto();
//   await konto.anmelden(" ich@beispiel.de ", kennwort);   // rejects with the backend's error
//   const z = await konto.zugangsToken();                    // { token } or { grund: "nicht_angemeldet" }
//
// The session lives in the storage all windows share, so a sign-in here reaches the
// other windows as a session change.

import type { AuthChangeEvent, Session } from "@supabase/supabase-js";
import { backendClient, type BackendClient } from "../backend/client";

export interface KontoZustand {
  /** A session exists. */
  sitzung: boolean;
  /** The signed-in address, when there is a session. */
  email: string | null;
  /** The session's access token for the relay, when there is a session. */
  zugangsToken: string | null;
}

/** The user as pages show them. */
export interface KontoNutzer {
  id: string;
  email: string | null;
}

/** What the relay callers get instead of a token without a session. */
export const NICHT_ANGEMELDET = "nicht_angemeldet";

export type ZugangsToken = { token: string } | { grund: typeof NICHT_ANGEMELDET };

/** Shown by the account form, and the rejection of every operation, when this run has no backend. */
export const KEIN_DIENST =
  "Für Konten ist in dieser Installation kein Dienst eingerichtet. Diktat und Verlauf laufen ohne Konto weiter.";

export interface Konto {
  /** False when this run has no backend: every operation then rejects with KEIN_DIENST. */
  readonly eingerichtet: boolean;
  /** The stored session (refreshed by the client when due); null without one.
   *  Rejects when the session cannot be read. */
  sitzung(): Promise<Session | null>;
  /** Whether a session exists; false, and logged, when it cannot be read. */
  hatSitzung(): Promise<boolean>;
  zugangsToken(): Promise<ZugangsToken>;
  /** The main window's account state; no session when it cannot be read. */
  zustand(): Promise<KontoZustand>;
  /** Resolves with the new session; rejects with the backend's error. */
  anmelden(email: string, kennwort: string): Promise<Session>;
  /** Resolves with the session, or null when the address must be confirmed first. */
  anlegen(email: string, kennwort: string): Promise<Session | null>;
  abmelden(): Promise<void>;
  /** Asks the backend to send the reset mail; its link goes to the backend's own site address. */
  kennwortZuruecksetzen(email: string): Promise<void>;
  /** Calls back on every session change; returns the function that stops it. */
  beobachten(rueckruf: (ereignis: AuthChangeEvent, sitzung: Session | null) => void): () => void;
}

export const OHNE_SITZUNG: KontoZustand = Object.freeze({ sitzung: false, email: null, zugangsToken: null });

export function nutzerAus(sitzung: Session | null): KontoNutzer | null {
  return sitzung ? { id: sitzung.user.id, email: sitzung.user.email ?? null } : null;
}

/** The stored session of the client (refreshed by it when due); null without one or without a backend. */
export async function sitzungLesen(client: BackendClient | null): Promise<Session | null> {
  if (!client) return null;
  const { data, error } = await client.auth.getSession();
  if (error) throw error;
  return data.session;
}

/** The account over the given client; null means this run has no backend. */
export function createKonto(client: BackendClient | null): Konto {
  const auth = () => {
    if (!client) throw new Error(KEIN_DIENST);
    return client.auth;
  };

  const sitzung = () => sitzungLesen(client);

  const lesbareSitzung = () =>
    sitzung().catch((e: unknown) => {
      console.error("[KONTO] Sitzung nicht lesbar:", e);
      return null;
    });

  return {
    eingerichtet: client !== null,
    sitzung,

    async hatSitzung() {
      return (await lesbareSitzung()) !== null;
    },

    async zugangsToken() {
      const s = await lesbareSitzung();
      return s ? { token: s.access_token } : { grund: NICHT_ANGEMELDET };
    },

    async zustand() {
      const s = await lesbareSitzung();
      if (!s) return OHNE_SITZUNG;
      return { sitzung: true, email: s.user.email ?? null, zugangsToken: s.access_token };
    },

    async anmelden(email, kennwort) {
      const { data, error } = await auth().signInWithPassword({ email: email.trim(), password: kennwort });
      if (error) throw error;
      return data.session;
    },

    async anlegen(email, kennwort) {
      // No address for the confirmation link: the backend's site address is the only one a
      // browser can open, and this program takes no session from a link anyway.
      const { data, error } = await auth().signUp({ email: email.trim(), password: kennwort });
      if (error) throw error;
      return data.session;
    },

    async abmelden() {
      const { error } = await auth().signOut();
      if (error) throw error;
    },

    async kennwortZuruecksetzen(email) {
      const { error } = await auth().resetPasswordForEmail(email.trim());
      if (error) throw error;
    },

    beobachten(rueckruf) {
      if (!client) return () => {};
      const { data } = client.auth.onAuthStateChange(rueckruf);
      return () => data.subscription.unsubscribe();
    },
  };
}

let fenster: { client: BackendClient | null; konto: Konto } | null = null;

/** The account of this window's backend client. */
export function fensterKonto(): Konto {
  const client = backendClient();
  if (!fenster || fenster.client !== client) fenster = { client, konto: createKonto(client) };
  return fenster.konto;
}

/** The account state every page asks: from the stored session of this window's client. */
export function kontoZustand(): Promise<KontoZustand> {
  return fensterKonto().zustand();
}
