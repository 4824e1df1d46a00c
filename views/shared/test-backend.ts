// Clients of the local fake backend for tests, made as a window of the program makes them.

import { startFakeBackend } from "../../tests/support/fake-backend.mjs";
import { clientErzeugen, type BackendClient } from "./backend-client";
import { Speicher } from "./test-speicher";

export type FakeBackend = Awaited<ReturnType<typeof startFakeBackend>>;
export { startFakeBackend };

/** A client of the fake with its own storage, nobody signed in. */
export function fakeClient(fake: FakeBackend): BackendClient {
  return clientErzeugen({ backendUrl: fake.url, backendKey: fake.key, openaiUrl: "" }, new Speicher());
}

/** A user the fake knows, signed in with the client itself; returns the client and the user's id. */
export async function angemeldet(fake: FakeBackend, email: string): Promise<{ client: BackendClient; id: string }> {
  const passwort = `kennwort-${email}`;
  const nutzer = fake.addUser(email, passwort);
  const client = fakeClient(fake);
  const { error } = await client.auth.signInWithPassword({ email, password: passwort });
  if (error) throw error;
  return { client, id: nutzer.id };
}
