// The one hosted-backend client of this window. Every page that signs in, reads the
// session, mirrors history or sends usage events asks here, so a window never holds two
// clients that race each other refreshing the same stored session.
//
//   const client = backendClient();          // null when this run has no backend
//   const { data } = await client.auth.getSession();
//
// The session lives in the web views' local storage, which all windows of the program
// share: a sign-in in one window is a session change in the others.

import { createClient, type SupabaseClient } from "@supabase/supabase-js";
import { backendKonfiguration, type BackendKonfiguration } from "./konfiguration";

export type BackendClient = SupabaseClient;

let client: BackendClient | null = null;
let fuer: BackendKonfiguration | null = null;

/** A client for the given configuration with this program's session rules. */
export function clientErzeugen(k: BackendKonfiguration, speicher?: Storage): BackendClient {
  return createClient(k.backendUrl, k.backendKey, {
    auth: {
      autoRefreshToken: true,
      persistSession: true,
      // Sessions never arrive through the window's address.
      detectSessionInUrl: false,
      storage: speicher ?? globalThis.localStorage,
    },
  });
}

/** This window's client; null when no backend address or key is set up for this run. */
export function backendClient(): BackendClient | null {
  const k = backendKonfiguration();
  if (!k.backendUrl || !k.backendKey) return null;
  if (!client || fuer !== k) {
    client = clientErzeugen(k);
    fuer = k;
  }
  return client;
}

/** Forgets the window's client (tests that change the configuration). */
export function backendClientVergessen(): void {
  client = null;
  fuer = null;
}
