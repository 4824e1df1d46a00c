// @vitest-environment happy-dom
// The controller's cloud rows and usage events, through the real client against the fake backend.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createCloudVerlauf } from "../../shared/backend/cloud-verlauf";
import { createTelemetrie, type Telemetrie } from "../../shared/backend/telemetrie";
import { angemeldet, fakeJeTest } from "../../shared/testing/backend";
import { createDiktatSteuerung, type DiktatSteuerung } from "./steuerung";
import { testStore } from "../../shared/testing/einstellungen";
import { installiereTestBruecke, type TestBruecke } from "../../shared/testing/bruecke";
import { Speicher } from "../../shared/testing/speicher";

const PFAD = "/aufnahmen/recording_1.wav";

const fake = fakeJeTest();
let bruecke: TestBruecke;
let steuerung: DiktatSteuerung | null = null;

beforeEach(() => {
  bruecke = installiereTestBruecke();
});
afterEach(() => {
  steuerung?.beenden();
  steuerung = null;
  bruecke.entfernen();
});

async function aufbauen() {
  const anna = await angemeldet(fake, "anna@example.org");
  const cloud = createCloudVerlauf(() => anna.client);
  // An earlier dictation left a row for the same file: the transcript must not land on it.
  const frueher = await cloud.aufnahmeSpiegeln(testStore().store.read(), PFAD, 1, 1);
  expect(frueher.art).toBe("gespeichert");
  const spiegel = {
    aufnahmeSpiegeln: vi.fn(cloud.aufnahmeSpiegeln),
    transkriptSpiegeln: vi.fn(cloud.transkriptSpiegeln),
  };
  const telemetrie: Telemetrie = createTelemetrie({ client: () => anna.client });
  telemetrie.setzen(true);
  const nutzung = vi.fn(telemetrie.senden);
  const { store } = testStore({ einfuehrungStand: 1 });
  const s = createDiktatSteuerung({
    store,
    fensterZiel: new EventTarget(),
    fensterSichtbar: () => true,
    toene: { spielen: vi.fn() },
    dialog: vi.fn(),
    sitzungsspeicher: new Speicher(),
    lokalspeicher: new Speicher(),
    konto: async () => ({ sitzung: false, email: null, zugangsToken: null }),
    cloud: spiegel,
    nutzung,
  });
  steuerung = s;
  return { s, anna, spiegel, telemetrie, nutzung };
}

describe("cloud rows and usage events of a dictation", () => {
  it.each<[string, (s: DiktatSteuerung) => void, [string, Record<string, unknown>][], boolean]>([
    [
      "the view's button",
      (s) => s.umschalten(),
      [
        ["recording_started", { trigger: "BUTTON-CLICK" }],
        ["transcription_started", { language: "de" }],
        ["transcription_completed", { duration_ms: 0, character_count: 10, word_count: 2 }],
      ],
      true,
    ],
    [
      "the recording guard",
      () => bruecke.senden("aufnahme-schutz", { grund: "stille", meldung: "Stille erkannt", transkribieren: true }),
      [
        ["recording_started", { trigger: "BUTTON-CLICK" }],
        ["transcription_started", { language: "de" }],
        ["transcription_completed", { duration_ms: 0, character_count: 10, word_count: 2 }],
      ],
      true,
    ],
    [
      "the stop key",
      (s) => s.taste({ key: "Enter", preventDefault() {} }),
      [
        ["recording_started", { trigger: "BUTTON-CLICK" }],
        ["recording_stopped", { duration_seconds: 0, with_transcription: false }],
        ["recording_stopped", { duration_seconds: 0, with_transcription: true }],
      ],
      true,
    ],
    ["the shortcut's event", () => bruecke.senden("global-shortcut-stop-recording"), [["recording_started", { trigger: "BUTTON-CLICK" }]], false],
  ])("stopped by %s", async (_, stoppen, ereignisse, gespiegelt) => {
    const { s, anna, spiegel, telemetrie, nutzung } = await aufbauen();
    s.umschalten();
    await vi.waitFor(() => expect(s.stand().zustand).toBe("recording"));
    stoppen(s);
    await vi.waitFor(() => expect(bruecke.args("text_einfuegen")).toHaveLength(1));

    if (gespiegelt) {
      await vi.waitFor(() => expect(fake.state.rows.transcriptions).toHaveLength(1));
      const [frueher, neu] = fake.state.rows.recordings!;
      expect(neu).toMatchObject({ user_id: anna.id, file_path: PFAD, file_name: "recording_1.wav", file_size_bytes: 4096 });
      expect(fake.state.rows.transcriptions![0]).toMatchObject({
        user_id: anna.id,
        recording_id: neu!.id,
        text: "Hallo Welt",
        language: "de",
        character_count: 10,
      });
      expect(neu!.id).not.toBe(frueher!.id);
    } else {
      expect(spiegel.aufnahmeSpiegeln).not.toHaveBeenCalled();
      expect(spiegel.transkriptSpiegeln).not.toHaveBeenCalled();
    }

    expect(nutzung.mock.calls).toEqual(ereignisse);
    await telemetrie.erledigt();
    // Events are independent requests; the backend may receive them in any order.
    const zeilen = fake.state.rows.events!.map((z) => [z.event_name, z.properties, z.user_id]);
    expect(zeilen).toEqual(expect.arrayContaining(ereignisse.map(([n, p]) => [n, p, anna.id])));
    expect(zeilen).toHaveLength(ereignisse.length);
  });

  it("a refused cloud row is an error event and the text is still inserted", async () => {
    const { s, nutzung, telemetrie } = await aufbauen();
    fake.configure({
      tables: { recordings: { refuse: { status: 403, body: { code: "42501", message: "nein", details: null, hint: null }, methods: ["POST"] } } },
    });
    s.umschalten();
    await vi.waitFor(() => expect(s.stand().zustand).toBe("recording"));
    s.umschalten();
    await vi.waitFor(() => expect(nutzung).toHaveBeenCalledWith("error_occurred", { error: "db_save_failed", context: "nein (42501)" }));
    await vi.waitFor(() => expect(bruecke.args("text_einfuegen")).toHaveLength(1));
    expect(fake.state.rows.transcriptions).toEqual([]);
    await telemetrie.erledigt();
  });
});
