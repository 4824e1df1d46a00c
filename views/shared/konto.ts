// The account state every page asks. Until accounts exist there is never a session,
// so the no-account band shows, the relay route is never taken and the AI views stay hidden.

export interface KontoZustand {
  /** A session exists. */
  sitzung: boolean;
  /** The signed-in address, when there is a session. */
  email: string | null;
  /** The session's access token for the relay, when there is a session. */
  zugangsToken: string | null;
}

export async function kontoZustand(): Promise<KontoZustand> {
  return { sitzung: false, email: null, zugangsToken: null };
}
