// A local stand-in for OpenAI's chat completions service, for the views' tests and the desktop
// tests. It answers the one exchange the AI requests make, in the service's shapes, and tells a
// browser what it may send the way the service does, so a page's fetch is refused where a real
// browser would refuse it.
//
//   import { startFakeOpenai } from "../../tests/support/fake-openai.mjs";
//   const openai = await startFakeOpenai();                 // key FAKE_OPENAI_KEY
//   ... fetch(`${openai.url}/v1/chat/completions`, ...), openai.calls, openai.configure({ reply: { status: 500 } })
//   await openai.close();
//
// As a process (desktop tests): `node tests/support/fake-openai.mjs ['{"key":"sk-..."}']` prints one
// line "PORT <n>" once it listens on 127.0.0.1, and ends on SIGTERM or when its stdin, if that is
// a pipe, closes. Control paths under /__fake/ (no key needed):
//   GET  /__fake/calls     every completion request: {headers, body}
//   POST /__fake/config    merge switches (same shape as configure() below)
//   POST /__fake/reset     forget the calls; switches to defaults
//
// What it covers:
// - POST /v1/chat/completions with `Authorization: Bearer <key>`: a missing or other key is
//   refused with 401 and the service's invalid_api_key body; a body that is no JSON object with
//   `model` and a `messages` list gets 400 invalid_request_error. Otherwise the scripted reply:
//   by default 200 with a chat.completion whose first choice's message content is
//   DEFAULT_OPENAI_TEXT; `reply` {status, body, delayMs} answers that instead (a string body is
//   sent as text), `{hang: true}` never answers, `{drop: true}` closes the connection.
// - CORS: a preflight for POST whose requested headers are among those the service allows
//   (authorization, content-type and the client library's own) is answered with the request's
//   Origin, the method and those headers; any other preflight, and every answer while the
//   switch `cors` is false, carries no CORS headers, so the browser refuses the request.
//   Answers to allowed requests carry Access-Control-Allow-Origin.
//
// What differs from the service: one process, memory only, no streaming, no other endpoints, no
// usage limits; the answer's content is not derived from the question.

import http from "node:http";
import { randomBytes } from "node:crypto";
import { listenLocal, readBody, runAsProcessIfMain, send } from "./http-fake.mjs";

/** The key the fake accepts unless `options.key` names another. */
export const FAKE_OPENAI_KEY = "sk-wortfang-fake-openai-0000000000000000";

/** What the model "answers" while no reply is scripted. */
export const DEFAULT_OPENAI_TEXT = "Antwort vom Modell";

// Request headers a page may send; everything else makes the browser's preflight fail.
const ALLOWED_HEADERS = ["authorization", "content-type", "openai-organization", "openai-project", "x-stainless-os"];

/**
 * @typedef {{ status?: number, body?: unknown, delayMs?: number, hang?: boolean, drop?: boolean }} Reply
 * @typedef {{ cors: boolean, reply: Reply | null }} Config
 * @typedef {{ headers: Record<string, string | string[] | undefined>, body: unknown }} Call
 * @typedef {Partial<Config> & { key?: string, port?: number }} Options
 */

/** @returns {Config} */
const defaults = () => ({ cors: true, reply: null });

const errorBody = (/** @type {string} */ message, /** @type {string} */ type, /** @type {string | null} */ code) => ({
  error: { message, type, param: null, code },
});

function completion(/** @type {string} */ model, /** @type {string} */ content) {
  return {
    id: `chatcmpl-${randomBytes(12).toString("base64url")}`,
    object: "chat.completion",
    created: Math.floor(Date.now() / 1000),
    model,
    choices: [{ index: 0, message: { role: "assistant", content, refusal: null }, logprobs: null, finish_reason: "stop" }],
    usage: { prompt_tokens: 12, completion_tokens: 4, total_tokens: 16 },
  };
}

/** @param {Options} options */
export async function startFakeOpenai(options = {}) {
  const { key = FAKE_OPENAI_KEY, port = 0, ...switches } = options;
  const config = { ...defaults(), ...switches };
  /** @type {Call[]} */
  const calls = [];
  /** @type {{ origin: string | undefined, method: string | undefined, headers: string[], allowed: boolean }[]} */
  const preflights = [];

  const server = http.createServer(async (req, res) => {
    try {
      const url = new URL(req.url ?? "/", "http://fake");
      const origin = req.headers.origin;
      const cors = config.cors && origin ? { "Access-Control-Allow-Origin": origin, Vary: "Origin" } : {};

      if (req.method === "OPTIONS") {
        const wanted = String(req.headers["access-control-request-headers"] ?? "")
          .split(",")
          .map((h) => h.trim().toLowerCase())
          .filter((h) => h !== "");
        const method = req.headers["access-control-request-method"];
        const allowed = config.cors && method === "POST" && wanted.every((h) => ALLOWED_HEADERS.includes(h));
        preflights.push({ origin, method: typeof method === "string" ? method : undefined, headers: wanted, allowed });
        if (!allowed) return send(res, 200, undefined);
        return send(res, 200, undefined, {
          ...cors,
          "Access-Control-Allow-Methods": "POST",
          "Access-Control-Allow-Headers": wanted.join(", "),
          "Access-Control-Max-Age": "600",
        });
      }

      const raw = await readBody(req);
      if (url.pathname.startsWith("/__fake/")) {
        const route = url.pathname.slice(8);
        if (route === "calls" && req.method === "GET") return send(res, 200, calls);
        if (route === "config" && req.method === "POST") {
          Object.assign(config, JSON.parse(raw || "{}"));
          return send(res, 200, config);
        }
        if (route === "reset" && req.method === "POST") {
          calls.length = 0;
          preflights.length = 0;
          Object.assign(config, defaults());
          return send(res, 204, undefined);
        }
        return send(res, 404, { message: "no such control path" });
      }

      if (url.pathname !== "/v1/chat/completions" || req.method !== "POST") {
        return send(res, 404, errorBody(`Invalid URL (${req.method} ${url.pathname})`, "invalid_request_error", null), cors);
      }
      const auth = String(req.headers.authorization ?? "");
      if (auth !== `Bearer ${key}`) {
        const given = auth.startsWith("Bearer ") ? auth.slice(7) : "";
        const message = given
          ? `Incorrect API key provided: ${given.slice(0, 3)}***${given.slice(-4)}. You can find your API key at your account's API keys page.`
          : "You didn't provide an API key. You need to provide your API key in an Authorization header using Bearer auth (i.e. Authorization: Bearer YOUR_KEY).";
        return send(res, 401, errorBody(message, "invalid_request_error", given ? "invalid_api_key" : null), cors);
      }
      /** @type {any} */
      let body;
      try {
        body = JSON.parse(raw);
      } catch {
        body = undefined;
      }
      calls.push({ headers: { ...req.headers }, body: body ?? raw });
      if (!body || typeof body !== "object" || typeof body.model !== "string" || !Array.isArray(body.messages)) {
        return send(res, 400, errorBody("We could not parse the JSON body of your request.", "invalid_request_error", null), cors);
      }

      const reply = config.reply ?? {};
      if (reply.hang) return;
      if (reply.delayMs) await new Promise((r) => setTimeout(r, reply.delayMs));
      if (reply.drop) return req.socket.destroy();
      send(res, reply.status ?? 200, "body" in reply ? reply.body : completion(body.model, DEFAULT_OPENAI_TEXT), cors);
    } catch (e) {
      if (!res.headersSent) send(res, 500, { message: `fake openai: ${String(e)}` });
    }
  });

  const actualPort = await listenLocal(server, port);

  return {
    url: `http://127.0.0.1:${actualPort}`,
    key,
    port: actualPort,
    /** Every completion request that passed the key check, in order. */
    calls,
    /** Every preflight and whether it was allowed. */
    preflights,
    /** Merges switches: `cors`, `reply` (null for the default answer). */
    configure(/** @type {Partial<Config>} */ patch) {
      Object.assign(config, patch);
    },
    /** Stops listening and drops open connections, hanging ones included. */
    close() {
      return new Promise((resolve) => {
        server.close(() => resolve(undefined));
        server.closeAllConnections();
      });
    },
  };
}

await runAsProcessIfMain(import.meta.url, startFakeOpenai);
