import { describe, expect, it } from "vitest";
import { bereinigen, ENTFERNT, telemetrieGespeichert } from "./telemetrie";
import { Speicher } from "./test-speicher";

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
