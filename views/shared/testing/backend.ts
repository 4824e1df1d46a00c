// Test support: the local fake backend and real clients that talk to it, made as a window of
// the program makes them. Either one fake per file, emptied after each test, or a fresh fake
// for every test.
//
//   const backend = fakeBackend();
//   backend.fake.addUser("ich@beispiel.de", "richtig-geheim");
//   await backend.konto(speicher).anmelden("ich@beispiel.de", "richtig-geheim");
//
//   const fake = fakeJeTest();
//   const { client, id } = await angemeldet(fake, "a@beispiel.de");

import { afterAll, afterEach, beforeAll, beforeEach, vi } from "vitest";
import { startFakeBackend } from "../../../tests/support/fake-backend.mjs";
import { clientErzeugen, type BackendClient } from "../backend/client";
import { createKonto, type Konto } from "../konto/konto";
import { Speicher } from "./speicher";

export type FakeBackend = Awaited<ReturnType<typeof startFakeBackend>>;
export { startFakeBackend };

/** A client of the fake (or of another address) keeping its session in `speicher`. */
export function fakeClient(fake: FakeBackend, speicher: Storage = new Speicher(), url = fake.url): BackendClient {
  return clientErzeugen({ backendUrl: url, backendKey: fake.key, openaiUrl: "" }, speicher);
}

export function fakeBackend() {
  let fake: FakeBackend | undefined;
  beforeAll(async () => {
    fake = await startFakeBackend();
  });
  afterAll(() => fake?.close());
  afterEach(async () => {
    await fetch(`${fake!.url}/__fake/reset`, { method: "POST" });
  });
  return {
    get fake(): FakeBackend {
      return fake!;
    },
    /** An account over a new client (a window of its own) keeping its session in `speicher`. */
    konto(speicher: Storage = new Speicher(), url = fake!.url): Konto {
      return createKonto(fakeClient(fake!, speicher, url));
    },
    /** Another fake that is already gone: an address nothing answers at. */
    async totesZiel(): Promise<string> {
      const weg = await startFakeBackend();
      await weg.close();
      return weg.url;
    },
  };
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
