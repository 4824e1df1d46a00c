// The fake OpenAI service where the views' request tests do not reach it: the preflight rules
// that decide what a page may send (the page's fetch does not check the allowed headers
// itself), the answers' CORS header, and running as a process for the desktop tests.

import { spawn } from "node:child_process";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { DEFAULT_OPENAI_TEXT, FAKE_OPENAI_KEY, startFakeOpenai } from "./fake-openai.mjs";

const ORIGIN = "wortfang://localhost";

/** @type {Awaited<ReturnType<typeof startFakeOpenai>>} */
let openai;

beforeEach(async () => {
  openai = await startFakeOpenai();
});
afterEach(() => openai.close());

const frage = (/** @type {string} */ base, /** @type {Record<string, string>} */ headers = {}) =>
  fetch(`${base}/v1/chat/completions`, {
    method: "POST",
    headers: { "Content-Type": "application/json", Authorization: `Bearer ${FAKE_OPENAI_KEY}`, Origin: ORIGIN, ...headers },
    body: JSON.stringify({ model: "gpt-4o-mini", messages: [{ role: "user", content: "Hallo" }] }),
  });

describe("CORS", () => {
  it.each([
    ["the headers the requests send", "POST", "authorization,content-type", true],
    ["a header the service does not allow", "POST", "authorization,content-type,x-wortfang", false],
    ["another method", "DELETE", "authorization", false],
  ])("a preflight asking for %s: allowed %s", async (_, method, headers, erlaubt) => {
    const r = await fetch(`${openai.url}/v1/chat/completions`, {
      method: "OPTIONS",
      headers: { Origin: ORIGIN, "Access-Control-Request-Method": method, "Access-Control-Request-Headers": headers },
    });
    expect(r.status).toBe(200);
    expect(r.headers.get("access-control-allow-origin")).toBe(erlaubt ? ORIGIN : null);
    expect(r.headers.get("access-control-allow-headers")).toBe(erlaubt ? headers.split(",").join(", ") : null);
  });

  it("names the origin on answers, errors included, unless switched off", async () => {
    expect((await frage(openai.url)).headers.get("access-control-allow-origin")).toBe(ORIGIN);
    const abgelehnt = await frage(openai.url, { Authorization: "Bearer sk-falsch" });
    expect(abgelehnt.status).toBe(401);
    expect(abgelehnt.headers.get("access-control-allow-origin")).toBe(ORIGIN);
    expect((await abgelehnt.json()).error.code).toBe("invalid_api_key");

    openai.configure({ cors: false });
    expect((await frage(openai.url)).headers.get("access-control-allow-origin")).toBeNull();
  });
});

describe("as a process", () => {
  it("prints its port, takes switches through the control paths, and ends when stdin closes", { timeout: 30_000 }, async () => {
    const child = spawn(process.execPath, [`${import.meta.dirname}/fake-openai.mjs`], { stdio: ["pipe", "pipe", "inherit"] });
    const ended = new Promise((resolve) => child.on("exit", (code) => resolve(code)));
    const line = await new Promise((resolve) => child.stdout.once("data", (d) => resolve(String(d))));
    expect(line).toMatch(/^PORT \d+\n$/);
    const base = `http://127.0.0.1:${String(line).split(" ")[1].trim()}`;
    try {
      const antwort = await frage(base);
      expect((await antwort.json()).choices[0].message.content).toBe(DEFAULT_OPENAI_TEXT);
      await fetch(`${base}/__fake/config`, { method: "POST", body: JSON.stringify({ reply: { status: 503, body: { error: {} } } }) });
      expect((await frage(base)).status).toBe(503);
      const calls = await (await fetch(`${base}/__fake/calls`)).json();
      expect(calls.map((/** @type {{ body: { model: string } }} */ c) => c.body.model)).toEqual(["gpt-4o-mini", "gpt-4o-mini"]);
    } finally {
      child.stdin.end();
    }
    expect(await ended).toBe(0);
  });
});
