import { describe, expect, it } from "vitest";
import { deutscheZeit, fassungsZeilen, type Fassung } from "./fassung";

// Built from local parts, so the expected text holds in any time zone.
const ZEIT = new Date(2025, 2, 7, 8, 5, 42).toISOString();

describe("the card's lines about this build", () => {
  it.each<[string, Fassung, string[]]>([
    [
      "a numbered build",
      { nummer: "412", zeit: ZEIT, branch: "main", commit: "3f9c2a17b04e5d6c8a9b0c1d2e3f4a5b6c7d8e9f" },
      ["#412", "07.03.2025 08:05", "main", "3f9c2a17"],
    ],
    ["a local build", { nummer: "", zeit: ZEIT, branch: "", commit: "" }, ["#dev", "07.03.2025 08:05", "local", "unknown"]],
    ["only blanks", { nummer: " ", zeit: ZEIT, branch: "\n", commit: "  " }, ["#dev", "07.03.2025 08:05", "local", "unknown"]],
    ["a short commit and a branch with a slash", { nummer: "7", zeit: ZEIT, branch: "release/1.2", commit: "abc12" }, ["#7", "07.03.2025 08:05", "release/1.2", "abc12"]],
  ])("%s", (_name, fassung, werte) => {
    expect(fassungsZeilen(fassung)).toEqual([
      ["Build:", werte[0]],
      ["Datum:", werte[1]],
      ["Branch:", werte[2]],
      ["Commit:", werte[3]],
    ]);
  });

  it.each<[Date, string]>([
    [new Date(2024, 0, 1, 0, 0), "01.01.2024 00:00"],
    [new Date(2024, 11, 31, 23, 59, 59), "31.12.2024 23:59"],
    [new Date(2025, 9, 5, 14, 7), "05.10.2025 14:07"],
    [new Date(Number.NaN), "unknown"],
  ])("%s reads %s", (zeit, text) => {
    expect(deutscheZeit(zeit)).toBe(text);
  });
});
