// Test support: the local fake backend for one test file, and accounts over real clients that
// talk to it. Each test starts from an empty backend.
//
//   const backend = fakeBackend();
//   backend.fake.addUser("ich@beispiel.de", "richtig-geheim");
//   await backend.konto(speicher).anmelden("ich@beispiel.de", "richtig-geheim");

import { afterAll, afterEach, beforeAll } from "vitest";
import { startFakeBackend } from "../../tests/support/fake-backend.mjs";
import { clientErzeugen } from "./backend-client";
import { createKonto, type Konto } from "./konto";
import { Speicher } from "./test-speicher";

export type Fake = Awaited<ReturnType<typeof startFakeBackend>>;

export function fakeBackend() {
  let fake: Fake | undefined;
  beforeAll(async () => {
    fake = await startFakeBackend();
  });
  afterAll(() => fake?.close());
  afterEach(async () => {
    await fetch(`${fake!.url}/__fake/reset`, { method: "POST" });
  });
  return {
    get fake(): Fake {
      return fake!;
    },
    /** An account over a new client (a window of its own) keeping its session in `speicher`. */
    konto(speicher: Storage = new Speicher(), url = fake!.url): Konto {
      return createKonto(clientErzeugen({ backendUrl: url, backendKey: fake!.key, openaiUrl: "" }, speicher));
    },
    /** Another fake that is already gone: an address nothing answers at. */
    async totesZiel(): Promise<string> {
      const weg = await startFakeBackend();
      await weg.close();
      return weg.url;
    },
  };
}
