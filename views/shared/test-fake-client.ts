// Clients of the local fake backend for tests, made as a window of the program makes them.

import { afterEach, beforeEach, vi } from "vitest";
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

/**
 * A fresh fake for every test of the calling file or block, closed after it (spied console
 * methods are restored too). The result always stands for the running test's fake.
 */
export function fakeJeTest(): FakeBackend {
  let fake: FakeBackend | null = null;
  beforeEach(async () => {
    fake = await startFakeBackend();
  });
  afterEach(async () => {
    vi.restoreAllMocks();
    await fake?.close();
    fake = null;
  });
  return new Proxy({} as FakeBackend, {
    get(_, name) {
      if (!fake) throw new Error("The fake backend runs only inside a test");
      return Reflect.get(fake, name);
    },
  });
}
