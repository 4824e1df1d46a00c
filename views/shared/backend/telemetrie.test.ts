// @vitest-environment happy-dom
import { describe, expect, it, vi } from "vitest";
import { bereinigen, createTelemetrie, ENTFERNT, telemetrieGespeichert } from "./telemetrie";
import { angemeldet, fakeClient, fakeJeTest } from "../testing/backend";
import { Speicher } from "../testing/speicher";

describe("cleaning of event properties", () => {
  const vierzig = "a".repeat(40);
  it.each<[string, unknown, unknown]>([
    ["a Unix path", "/home/anna/aufnahmen/recording_1.wav", ENTFERNT],
    ["a relative Windows path", "Aufnahmen\\recording_1.wav", ENTFERNT],
    ["a drive alone", "C:", ENTFERNT],
    ["a drive with a path", "C:Users", ENTFERNT],
    ["a lower-case drive", "d:x", ENTFERNT],
    ["40 characters", vierzig, vierzig],
    ["41 characters", `${vierzig}b`, ENTFERNT],
    ["an e-mail address", "anna@example.org", ENTFERNT],
    ["a secret key at the start", "sk-proj1234", ENTFERNT],
    ["a secret key as a later word", "Schlüssel sk-_abc", ENTFERNT],
    ["a secret key after a dash", "x-sk-9", ENTFERNT],
    ["the key prefix inside a word", "task-abc", "task-abc"],
    ["the key prefix with nothing after it", "sk-", "sk-"],
    ["a trigger name", "BUTTON-CLICK", "BUTTON-CLICK"],
    ["an empty text", "", ""],
    ["zero", 0, 0],
    ["a fraction", -2.5, -2.5],
    ["false", false, false],
    ["true", true, true],
    ["an object", { pfad: "x" }, ENTFERNT],
    ["an array", [1, 2], ENTFERNT],
  ])("%s", (_, wert, erwartet) => {
    expect(bereinigen({ wert })).toStrictEqual({ wert: erwartet });
  });

  it("drops null and absent values, and a missing set becomes an empty object", () => {
    expect(bereinigen({ a: null, b: undefined, c: 1 })).toStrictEqual({ c: 1 });
    expect(bereinigen(undefined)).toStrictEqual({});
    expect(bereinigen(null)).toStrictEqual({});
  });
});

describe("the stored switch", () => {
  it.each<[string, string | null, boolean]>([
    ["on", '{"telemetrie":true,"language":"de-DE"}', true],
    ["off", '{"telemetrie":false}', false],
    ["truthy but not true", '{"telemetrie":"true"}', false],
    ["not JSON", "{telemetrie:true}", false],
    ["not an object", "true", false],
    ["no record", null, false],
  ])("%s", (_, roh, erwartet) => {
    const s = new Speicher();
    if (roh !== null) s.setItem("murmelwerk-settings", roh);
    expect(telemetrieGespeichert(s)).toBe(erwartet);
  });
});

describe("sending events to the backend", () => {
  const fake = fakeJeTest();

  const MOMENT = new Date(Date.UTC(2026, 11, 15, 9, 30, 0, 250));
  const gesendet = () => fake.requests("/rest/v1/events").map((a) => a.body);

  it("with the switch off no request reaches the backend, signed in or not", async () => {
    const { client } = await angemeldet(fake, "anna@example.org");
    fake.state.requests.length = 0;
    const t = createTelemetrie({ client: () => client });
    t.senden("recording_started", { trigger: "BUTTON-CLICK" });
    t.setzen(true);
    t.setzen(false);
    t.senden("recording_canceled", { duration_seconds: 0 });
    await t.erledigt();
    expect(fake.state.requests).toEqual([]);
  });

  it("writes one row per event with the user's id, the cleaned properties and the moment", async () => {
    const { client, id } = await angemeldet(fake, "anna@example.org");
    const log = vi.spyOn(console, "log");
    const t = createTelemetrie({ client: () => client, jetzt: () => MOMENT });
    t.setzen(true);
    expect(t.senden("transcription_failed", { error: "/home/anna/a.wav fehlt", leer: null })).toBeUndefined();
    await t.erledigt();
    const zeile = {
      user_id: id,
      event_name: "transcription_failed",
      properties: { error: ENTFERNT },
      timestamp: "2026-12-15T09:30:00.250Z",
    };
    expect(gesendet()).toEqual([zeile]);
    expect(log).toHaveBeenCalledWith("[Analytics] Event tracked: transcription_failed", { error: ENTFERNT });
  });

  it("without a session the row's user is null", async () => {
    const t = createTelemetrie({ client: () => fakeClient(fake), jetzt: () => MOMENT });
    t.setzen(true);
    t.senden("recording_started", { trigger: "unknown" });
    await t.erledigt();
    expect(gesendet()).toEqual([
      { user_id: null, event_name: "recording_started", properties: { trigger: "unknown" }, timestamp: MOMENT.toISOString() },
    ]);
    expect(fake.state.rows.events).toHaveLength(1);
  });

  it("a refused insert or a missing backend is only logged", async () => {
    const fehler = vi.spyOn(console, "error");
    fake.configure({ tables: { events: { refuse: { status: 503, body: { message: "Service Unavailable" } } } } });
    for (const client of [() => fakeClient(fake), () => null]) {
      const t = createTelemetrie({ client });
      t.setzen(true);
      t.senden("recording_started", {});
      await t.erledigt();
    }
    // The page's fetch reports the failed request on its own line too.
    expect(fehler.mock.calls.filter(([z]) => String(z).startsWith("[Analytics]"))).toEqual([
      ["[Analytics] Failed to track event:", "Service Unavailable"],
      ["[Analytics] Failed to track event:", "Kein Backend eingerichtet"],
    ]);
  });

  it("logs a change of the switch, and only a change", () => {
    const log = vi.spyOn(console, "log").mockImplementation(() => {});
    const t = createTelemetrie({ client: () => null });
    for (const an of [false, true, true, false]) t.setzen(an);
    expect(log.mock.calls).toEqual([["[Analytics] Telemetrie eingeschaltet"], ["[Analytics] Telemetrie ausgeschaltet"]]);
  });
});
