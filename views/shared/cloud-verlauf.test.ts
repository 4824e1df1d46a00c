import { PostgrestError } from "@supabase/supabase-js";
import { describe, expect, it } from "vitest";
import { backendFehlerText } from "./cloud-verlauf";

describe("backend error text", () => {
  it.each<[string, unknown, string]>([
    [
      "a refusal with code",
      { message: "new row violates row-level security policy", details: null, hint: null, code: "42501" },
      "new row violates row-level security policy (42501)",
    ],
    ["every part", { message: "m", details: "d", hint: "h", code: "" }, "m — d — h"],
    ["empty parts skipped", { message: "", details: "d", hint: "  " }, "d"],
    ["only a code", { code: "PGRST301" }, "(PGRST301)"],
    ["the client's own error class", new PostgrestError({ message: "m", details: "", hint: "h", code: "P1" }), "m — h (P1)"],
    ["a plain error", new Error("fetch failed"), "fetch failed"],
    ["anything else", { status: 500 }, '{"status":500}'],
    ["an empty error object", { message: "" }, "Unbekannter Fehler"],
    ["nothing", null, "Unbekannter Fehler"],
  ])("%s", (_, fehler, erwartet) => {
    expect(backendFehlerText(fehler)).toBe(erwartet);
  });
});
