// @vitest-environment happy-dom
// @vitest-environment-options {"url": "wortfang://localhost/index.html"}
// The page's own fetch (which refuses what CORS does not allow) against the fake backend's relay
// functions and the fake OpenAI service, from a page on the program's scheme.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DEFAULT_OPENAI_TEXT, FAKE_OPENAI_KEY, startFakeOpenai } from "../../../tests/support/fake-openai.mjs";
import { DEFAULT_RELAY_TEXT } from "../../../tests/support/fake-backend.mjs";
import {
  KI_MELDUNGEN,
  KiFehler,
  kiScreenshot,
  kiText,
  richtlinienSchluessel,
  type KiGrund,
  type KiUmgebung,
} from "./anfrage";
import { createKonto } from "../konto/konto";
import { createEinstellungenStore } from "../einstellungen/einstellungen";
import { angemeldet, fakeJeTest, startFakeBackend } from "../testing/backend";
import { Speicher } from "../testing/speicher";

const fake = fakeJeTest();
let openai: Awaited<ReturnType<typeof startFakeOpenai>>;

beforeEach(async () => {
  openai = await startFakeOpenai();
});
afterEach(() => openai.close());

// A 1 × 1 PNG.
const BILD = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

const ohneSitzung = async () => ({ grund: "nicht_angemeldet" as const });

/** The window's surroundings over both fakes; a session of a signed-in user unless told otherwise. */
async function umgebung(weiter: Partial<KiUmgebung> & { sitzung?: boolean } = {}): Promise<Partial<KiUmgebung>> {
  const { sitzung = true, ...rest } = weiter;
  let zugangsToken = ohneSitzung as KiUmgebung["zugangsToken"];
  if (sitzung) {
    const { client } = await angemeldet(fake, "anna@example.org");
    const konto = createKonto(client);
    zugangsToken = () => konto.zugangsToken();
  }
  return {
    konfiguration: () => ({ backendUrl: fake.url, backendKey: fake.key, openaiUrl: openai.url }),
    zugangsToken,
    ...rest,
  };
}

const textAnfrage = (schluessel: string | null = null) => ({
  text: "Was ist ein Kolibri?",
  systemtext: "Antworte kurz.",
  modell: "gpt-4o-mini",
  schluessel,
});
const screenshotAnfrage = (schluessel: string | null = null) => ({
  bild: BILD,
  kontext: "Kontext: Was steht da?",
  systemtext: "Beschreibe.",
  modell: "gpt-4o",
  schluessel,
});

/** The reason a request failed with; fails the test when it answered. */
async function grundVon(p: Promise<string>): Promise<KiGrund> {
  const e = await p.then(
    (antwort) => {
      throw new Error(`answered ${JSON.stringify(antwort)}`);
    },
    (e: unknown) => e,
  );
  expect(e).toBeInstanceOf(KiFehler);
  const f = e as KiFehler;
  expect(f.message).toBe(KI_MELDUNGEN[f.grund]);
  return f.grund;
}

const relayAnfragen = () => fake.requests("/functions/v1/");

describe("with the policy key", () => {
  it("asks OpenAI with the exact bodies and never the relay, even with a session", async () => {
    const u = await umgebung();
    await expect(kiText(textAnfrage(`  ${FAKE_OPENAI_KEY} `), u)).resolves.toBe(DEFAULT_OPENAI_TEXT);
    await expect(kiScreenshot(screenshotAnfrage(FAKE_OPENAI_KEY), u)).resolves.toBe(DEFAULT_OPENAI_TEXT);

    expect(openai.calls.map((c) => c.body)).toEqual([
      {
        model: "gpt-4o-mini",
        messages: [
          { role: "system", content: "Antworte kurz." },
          { role: "user", content: "Was ist ein Kolibri?" },
        ],
        max_tokens: 2000,
      },
      {
        model: "gpt-4o",
        messages: [
          { role: "system", content: "Beschreibe." },
          {
            role: "user",
            content: [
              { type: "image_url", image_url: { url: `data:image/png;base64,${BILD}` } },
              { type: "text", text: "Kontext: Was steht da?" },
            ],
          },
        ],
        max_tokens: 1000,
      },
    ]);
    expect(openai.calls[0]!.headers).toMatchObject({
      authorization: `Bearer ${FAKE_OPENAI_KEY}`,
      "content-type": expect.stringMatching(/^application\/json/),
    });
    // The page asked first, as a browser does for these headers.
    expect(openai.preflights[0]).toMatchObject({ method: "POST", headers: ["authorization", "content-type"], allowed: true });
    expect(relayAnfragen()).toEqual([]);
  });

  it.each<[string, { status?: number; body?: unknown; hang?: boolean } | null, boolean, KiGrund]>([
    ["a wrong key", null, true, "anbieter"],
    ["a server error", { status: 500, body: { error: { message: "boom" } } }, false, "anbieter"],
    ["a rate limit", { status: 429, body: { error: { message: "Rate limit" } } }, false, "anbieter"],
    ["no choices", { status: 200, body: { choices: [] } }, false, "anbieter"],
    ["a content that is no text", { status: 200, body: { choices: [{ message: { content: null } }] } }, false, "anbieter"],
    ["an unreadable body", { status: 200, body: "<html>" }, false, "anbieter"],
  ])("fails with %s", async (_, antwort, falscherSchluessel, grund) => {
    openai.configure({ reply: antwort });
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    const schluessel = falscherSchluessel ? "sk-falsch-1234" : FAKE_OPENAI_KEY;
    expect(await grundVon(kiText(textAnfrage(schluessel), await umgebung()))).toBe(grund);
    expect(log.mock.calls.some((c) => String(c[0]).startsWith("[KI] OpenAI"))).toBe(true);
    expect(relayAnfragen()).toEqual([]);
  });

  it("is refused by the page when the service allows no cross-origin request, and that counts as no connection", async () => {
    openai.configure({ cors: false });
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(await grundVon(kiText(textAnfrage(FAKE_OPENAI_KEY), await umgebung()))).toBe("netz");
    expect(openai.calls).toEqual([]);
    expect(log).toHaveBeenCalledWith("[KI] OpenAI nicht erreichbar:", expect.anything());
  });
});

describe("through the relay", () => {
  it("sends the exact bodies with the session's token and answers the relay's text", async () => {
    const u = await umgebung();
    fake.configure({ functions: { screenshot: { status: 200, body: { text: "Ein Diagramm." } } } });
    await expect(kiText(textAnfrage(), u)).resolves.toBe(DEFAULT_RELAY_TEXT);
    await expect(kiScreenshot(screenshotAnfrage("   "), u)).resolves.toBe("Ein Diagramm.");

    expect(fake.state.calls.text).toEqual([{ text: "Was ist ein Kolibri?", systemtext: "Antworte kurz.", modell: "gpt-4o-mini" }]);
    expect(fake.state.calls.screenshot).toEqual([
      { bild: BILD, kontext: "Kontext: Was steht da?", systemtext: "Beschreibe.", modell: "gpt-4o" },
    ]);
    const [anfrage] = relayAnfragen();
    expect(anfrage!.headers.authorization).toMatch(/^Bearer ey/);
    expect(anfrage!.headers["content-type"]).toMatch(/^application\/json/);
    expect(openai.calls).toEqual([]);
  });

  it("without a session sends nothing and asks to sign in", async () => {
    expect(await grundVon(kiText(textAnfrage(), await umgebung({ sitzung: false })))).toBe("nicht_angemeldet");
    expect(relayAnfragen()).toEqual([]);
  });

  it.each<[string, number, unknown, KiGrund]>([
    ["not signed in", 401, { grund: "nicht_angemeldet" }, "nicht_angemeldet"],
    ["no profile", 403, { grund: "kein_profil" }, "kein_profil"],
    ["too long", 413, { grund: "zu_lang" }, "zu_lang"],
    ["too big", 413, { grund: "zu_gross" }, "zu_gross"],
    ["not set up", 503, { grund: "nicht_eingerichtet" }, "nicht_eingerichtet"],
    ["the provider", 502, { grund: "anbieter" }, "anbieter"],
    ["an invalid request", 400, { grund: "ungueltige_anfrage" }, "ungueltige_anfrage"],
    ["an unlisted reason", 402, { grund: "guthaben_leer" }, "anbieter"],
    ["no reason", 500, { fehler: "kaputt" }, "anbieter"],
    ["a body that is no JSON", 502, "Bad Gateway", "anbieter"],
    ["a success other than 200", 201, { text: "fast" }, "anbieter"],
    // A success without a text is no answer, whatever else it carries.
    ["200 without a text", 200, { antwort: "x" }, "anbieter"],
    ["200 with a text that is no string", 200, { text: 42 }, "anbieter"],
    ["200 with an unreadable body", 200, "{kaputt", "anbieter"],
    ["200 with an empty body", 200, "", "anbieter"],
  ])("refusal: %s", async (_, status, body, grund) => {
    fake.configure({ functions: { text: { status, body } } });
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(await grundVon(kiText(textAnfrage(), await umgebung()))).toBe(grund);
    if (status !== 200) expect(log).toHaveBeenCalledWith(`[KI] text abgelehnt (${status}):`, expect.any(String));
  });

  it("logs only the beginning of a long answer", async () => {
    fake.configure({ functions: { text: { status: 502, body: "x".repeat(10000) } } });
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(await grundVon(kiText(textAnfrage(), await umgebung()))).toBe("anbieter");
    expect(log).toHaveBeenCalledWith("[KI] text abgelehnt (502):", "x".repeat(300) + "... (10000 Zeichen)");
  });
});

describe("no connection", () => {
  const zuEinerToten = async () => {
    const weg = await startFakeBackend();
    await weg.close();
    return weg.url;
  };

  it.each<[string, string | null]>([
    ["the relay", null],
    ["OpenAI", FAKE_OPENAI_KEY],
  ])("%s on a refused port", async (_, schluessel) => {
    const tot = await zuEinerToten();
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    const u = await umgebung();
    const ziel = { konfiguration: () => ({ backendUrl: tot, backendKey: fake.key, openaiUrl: tot }) };
    expect(await grundVon(kiText(textAnfrage(schluessel), { ...u, ...ziel }))).toBe("netz");
    expect(log).toHaveBeenCalledWith(`[KI] ${schluessel ? "OpenAI" : "text"} nicht erreichbar:`, expect.anything());
  });

  it.each<[string, string | null]>([
    ["the relay", null],
    ["OpenAI", FAKE_OPENAI_KEY],
  ])("%s hanging past the time limit", async (_, schluessel) => {
    fake.configure({ functions: { screenshot: { hang: true } } });
    openai.configure({ reply: { hang: true } });
    vi.spyOn(console, "error").mockImplementation(() => {});
    const u = await umgebung({ zeitlimitMs: 300 });
    expect(await grundVon(kiScreenshot(screenshotAnfrage(schluessel), u))).toBe("netz");
  });
});

describe("the policy key", () => {
  async function store(datei: object, richtlinie: object | null) {
    const s = createEinstellungenStore({
      storage: new Speicher(),
      commands: {
        einstellungenLesen: async () => JSON.stringify(datei),
        einstellungenSchreiben: async () => null,
        richtlinieLesen: async () => (richtlinie ? JSON.stringify(richtlinie) : null),
      },
    });
    await s.load();
    return s;
  }

  it.each<[string, object, object | null, string | null]>([
    ["set by the policy, trimmed", {}, { openaiApiKey: "  sk-firma \n" }, "sk-firma"],
    ["blank in the policy", {}, { openaiApiKey: "   " }, null],
    ["only in the user's file", { openaiApiKey: "sk-eigener" }, null, null],
    ["in neither", {}, { kiAktionen: true }, null],
  ])("%s", async (_, datei, richtlinie, erwartet) => {
    expect(richtlinienSchluessel(await store(datei, richtlinie))).toBe(erwartet);
  });
});
