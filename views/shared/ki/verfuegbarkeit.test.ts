import { describe, expect, it } from "vitest";
import { kiVerfuegbarkeit, type KiVerfuegbarkeit } from "./verfuegbarkeit";
import type { Einstellungen } from "../einstellungen/einstellungen";

type Fall = [boolean, Einstellungen["transcriptionMode"], boolean, KiVerfuegbarkeit];

describe("kiVerfuegbarkeit", () => {
  it.each<Fall>([
    [false, "api", true, "verstecken"],
    [false, "local", true, "verstecken"],
    [false, undefined, false, "verstecken"],
    [true, "local", false, "zustimmung"],
    [true, "local", true, "zeigen"],
    [true, "api", false, "zeigen"],
    [true, undefined, false, "zeigen"],
  ])("session %s, mode %s, consent %s → %s", (sitzung, transcriptionMode, kiAktionen, erwartet) => {
    expect(kiVerfuegbarkeit(sitzung, { transcriptionMode, kiAktionen })).toBe(erwartet);
  });
});
