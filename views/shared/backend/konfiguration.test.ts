import { afterEach, describe, expect, it } from "vitest";
import { backendKonfiguration, KEIN_BACKEND, relayAdresse } from "./konfiguration";
import type { BackendKonfiguration } from "../kern/bridge";
import { installiereTestBruecke, type TestBruecke } from "../testing/bruecke";

let bruecke: TestBruecke | undefined;
function mitKonfiguration(konfiguration: BackendKonfiguration) {
  bruecke = installiereTestBruecke({}, { konfiguration });
}

afterEach(() => {
  bruecke?.entfernen();
  bruecke = undefined;
});

describe("backendKonfiguration", () => {
  it("hands over what the core put on the bridge", () => {
    const k = { backendUrl: "http://127.0.0.1:54321", backendKey: "sb_publishable_x", openaiUrl: "http://127.0.0.1:9" };
    mitKonfiguration(k);
    expect(backendKonfiguration()).toEqual(k);
  });

  it("is empty outside the program, and relay addresses are refused there", () => {
    expect(backendKonfiguration()).toEqual({ backendUrl: "", backendKey: "", openaiUrl: "" });
    expect(() => relayAdresse("transcribe")).toThrow(KEIN_BACKEND);
  });
});

describe("relayAdresse", () => {
  it.each([
    ["transcribe", "https://abc.supabase.co/functions/v1/transcribe"],
    ["text", "https://abc.supabase.co/functions/v1/text"],
    ["screenshot", "https://abc.supabase.co/functions/v1/screenshot"],
  ])("%s", (name, adresse) => {
    mitKonfiguration({ backendUrl: "https://abc.supabase.co", backendKey: "k", openaiUrl: "https://api.openai.com" });
    expect(relayAdresse(name)).toBe(adresse);
  });

  it("refuses when the program runs without a backend address", () => {
    mitKonfiguration({ backendUrl: "", backendKey: "k", openaiUrl: "https://api.openai.com" });
    expect(() => relayAdresse("text")).toThrow(new Error(KEIN_BACKEND));
  });
});
