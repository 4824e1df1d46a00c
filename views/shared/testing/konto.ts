// Test support: an account that has a session without any backend behind it.

import type { Session } from "@supabase/supabase-js";
import { createKonto, type Konto } from "../konto/konto";

/** Signed in as `email` (user id "nutzer-1"); every other operation is the backendless one's. */
export function kontoMitSitzung(email: string): Konto {
  const sitzung = { user: { id: "nutzer-1", email }, access_token: "token-1" } as Session;
  return { ...createKonto(null), sitzung: async () => sitzung, hatSitzung: async () => true, beobachten: () => () => {} };
}
