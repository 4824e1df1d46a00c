import { describe, expect, it, vi } from "vitest";
import { vorgaben, type Einstellungen } from "../../shared/einstellungen/einstellungen";
import { erkennen, type ErkennungsKern } from "./erkennung";

const sitzung = { sitzung: true, email: "a@b.de", zugangsToken: "tok" };

function route(
  e: Partial<Einstellungen>,
  kern: Partial<ErkennungsKern>,
  weiteres: { konto?: typeof sitzung; relayAdresse?: (n: string) => string } = {},
) {
  const k: ErkennungsKern = {
    transcribeLocal: vi.fn(async () => "lokal"),
    transcribeAudio: vi.fn(async () => "openai"),
    transcribeEndpunkt: vi.fn(async () => ({ _status: 200, text: "relay" })),
    ...kern,
  };
  const warnen = vi.fn();
  const text = erkennen("/a.wav", { ...vorgaben(), ...e }, {
    kern: k,
    konto: weiteres.konto ?? sitzung,
    relayAdresse: weiteres.relayAdresse ?? ((n) => `https://backend.test/functions/v1/${n}`),
    warnen,
  });
  return { text, k, warnen };
}

describe("recognition route", () => {
  it("local when chosen or without a session, with the local settings", async () => {
    for (const [e, konto] of [
      [{ transcriptionMode: "local" as const }, sitzung],
      [{}, { sitzung: false, email: null, zugangsToken: null }],
    ] as const) {
      const { text, k } = route({ ...e, sttModel: "ggml-small.bin", language: "en-US", stilleKuerzen: false }, {}, { konto: konto as typeof sitzung });
      await expect(text).resolves.toBe("lokal");
      expect(k.transcribeLocal).toHaveBeenCalledWith({
        filePath: "/a.wav",
        model: "ggml-small.bin",
        language: "en",
        initialPrompt: expect.stringMatching(/^Good morning/),
        stilleKuerzen: false,
      });
      expect(k.transcribeEndpunkt).not.toHaveBeenCalled();
    }
  });

  it("the policy's OpenAI key goes straight to OpenAI, and its failure is the route's", async () => {
    const { text, k } = route({ openaiApiKey: "  sk-test " }, { transcribeAudio: vi.fn(async () => Promise.reject("Netzwerkfehler")) });
    await expect(text).rejects.toBe("Netzwerkfehler");
    expect(k.transcribeAudio).toHaveBeenCalledWith({ filePath: "/a.wav", apiKey: "sk-test", language: "de" });
    expect(k.transcribeLocal).not.toHaveBeenCalled();
  });

  it("the relay's text when it answers 200 with a text", async () => {
    const { text, k, warnen } = route({}, {});
    await expect(text).resolves.toBe("relay");
    expect(k.transcribeEndpunkt).toHaveBeenCalledWith({
      filePath: "/a.wav",
      endpunkt: "https://backend.test/functions/v1/transcribe",
      token: "tok",
      language: "de",
    });
    expect(warnen).not.toHaveBeenCalled();
  });

  it.each([
    ["200 without a text string", { transcribeEndpunkt: async () => ({ _status: 200, text: null }) }, {}],
    ["a refusal", { transcribeEndpunkt: async () => ({ _status: 413, grund: "zu_gross" }) }, {}],
    ["an answer without status", { transcribeEndpunkt: async () => ({ text: "x" }) as never }, {}],
    ["the core's 'not available'", { transcribeEndpunkt: async () => Promise.reject("noch nicht verfügbar") }, {}],
    ["no backend configured", {}, { relayAdresse: () => { throw new Error("kein Backend eingerichtet"); } }],
    ["no access token", {}, { konto: { ...sitzung, zugangsToken: null } as never }],
  ])("falls back to local recognition of the same file on %s", async (_name, kern, weiteres) => {
    const { text, k, warnen } = route({}, kern, weiteres);
    await expect(text).resolves.toBe("lokal");
    expect(k.transcribeLocal).toHaveBeenCalledWith(expect.objectContaining({ filePath: "/a.wav" }));
    expect(warnen).toHaveBeenCalledWith("Diktat läuft mit dem lokalen Modell weiter.");
  });
});
