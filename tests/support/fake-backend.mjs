// A local stand-in for the hosted backend (auth, three tables, three relay functions), for the
// views' tests and the desktop tests. It answers the exchanges the backend's JavaScript client and
// the core's relay call make, in the shapes the client parses, so tests run the real client
// against it instead of mocking the client away.
//
//   import { startFakeBackend } from "../../tests/support/fake-backend.mjs";
//   const fake = await startFakeBackend({ signup: "confirm" });
//   const client = clientErzeugen({ backendUrl: fake.url, backendKey: fake.key, openaiUrl: "" }, new Speicher());
//   ... fake.requests("/rest/v1/events"), fake.state.rows.recordings, fake.configure({ rateLimit: 2 })
//   await fake.close();
//
// As a process (desktop tests): `node tests/support/fake-backend.mjs ['{"signup":"confirm"}']`
// prints one line "PORT <n>" once it listens on 127.0.0.1, and ends on SIGTERM or when its stdin,
// if that is a pipe, closes. The key is FAKE_KEY unless the options name another. Tests steer it
// through the control paths under /__fake/ (no key needed):
//   GET  /__fake/config          the switches, the key and the address
//   POST /__fake/config          merge switches (same shape as configure() below)
//   GET  /__fake/requests[?path=/rest/v1/events]   the request log, optionally by path prefix
//   DELETE /__fake/requests      forget the log
//   GET  /__fake/rows/<table>    every row of a table, whoever owns it
//   POST /__fake/users           {email, password, confirmed?}: create a user (confirmed by default),
//                                or set a known one's password and confirm it (after a sign-up)
//   GET  /__fake/mails           confirmation and reset mails "sent" ({type, email, redirect_to})
//   POST /__fake/reset           forget rows, users, sessions, log, mails; switches to defaults
//
// What it covers:
// - The gateway: /auth/v1 and /rest/v1 refuse a request without the publishable key (header
//   `apikey` or query `apikey`) with the gateway's 401 bodies. The relay functions need only a
//   valid bearer access token, as the core's relay call carries no key.
// - Auth: password and refresh-token grants, sign-up (switch `signup`: "autoconfirm" gives a
//   session, "confirm" gives a user without session and a mail, "disabled" refuses), logout
//   (scopes global, local, others), recover, user. Access tokens are HS256 JWTs with the claims
//   the service puts in (sub, email, role "authenticated", aud, exp, session_id, ...). Refresh
//   tokens rotate; a rotated token used again within `refreshReuseSeconds` answers the session's
//   newest token (two windows refreshing at once), later it is refused as already used.
//   Errors carry the service's codes, statuses and messages: invalid_credentials,
//   email_not_confirmed, user_already_exists, signup_disabled, weak_password (below
//   `minPasswordLength`), over_request_rate_limit (switch `rateLimit`: the next N auth calls
//   answer 429), refresh_token_not_found / refresh_token_already_used, bad_jwt,
//   session_not_found, validation_failed. A request that names API version 2024-01-01 in
//   X-Supabase-Api-Version (the client always does) gets {code: "<error code>", msg} and that
//   header back; one without gets the older {code: <status>, error_code, msg}.
// - Tables recordings, transcriptions, events with typed columns and ids as UUIDs assigned here,
//   `created_at` set here. Insert (object or array, `columns`, `Prefer: return=representation`,
//   `select=`), select (GET with `select`, filters eq/neq/gt/gte/lt/lte/is/in, `order`, `limit`,
//   `offset`), delete with filters; `Prefer: count=exact` gives the count in Content-Range; an
//   Accept of application/vnd.pgrst.object+json (`.single()`) answers one object or 406 PGRST116
//   and then changes nothing. Row-level security as the project's tables would have it: a row
//   belongs to the JWT's `sub`; reads and deletes see only the caller's rows; an insert whose
//   `user_id` is not the caller's is refused with 42501 (401 without a user token, 403 with
//   one), and so is returning an inserted row the caller may not read; `events` takes `user_id`
//   null from anyone. Values are checked like the database would: unknown column PGRST204,
//   integer columns refuse fractions and uuid columns non-UUIDs (22P02), timestamps come back in
//   the database's form ("…12:00:00.5+00:00", so compare what was sent in the request log), and
//   transcriptions.recording_id references recordings.id without cascade (23503 both ways).
//   Switches per table: `refuse` {status, body, methods?} answers every (or those methods')
//   request with that error; `noDeletePolicy` lets DELETE succeed without deleting anything.
// - Functions transcribe, text, screenshot: a scripted reply per function (default 200
//   {"text": DEFAULT_RELAY_TEXT}; `{status, body, headers?, delayMs?}`, a string body is sent as
//   text; `{drop: true}` closes the connection without an answer, `{hang: true}` never answers);
//   every request body is kept in state.calls[name].
// - CORS: preflights are answered with the request's Origin (the program's pages run on their
//   own scheme), the methods and the headers the client sends; every answer carries
//   Access-Control-Allow-Origin and exposes Content-Range and X-Supabase-Api-Version.
//
// What differs from the real service: one process, memory only, no e-mail (mails are recorded),
// no PKCE exchange, OTP, MFA or admin paths, and sessions without time limits. A signed-out
// access token stays good for the tables and functions until it expires, as on the service,
// whose REST side does not look sessions up. The REST side knows only the three tables, plain
// column lists (no embedding, no casts, no `or=`), and no upsert, update or RPC. The column types,
// access rules and the foreign key are this program's idea of the project's tables, which live
// outside it. Rate limiting is a switch, not a count of requests per time. The shapes were taken
// from the client's own error handling (auth-js, postgrest-js, functions-js) and its docs.

import http from "node:http";
import { listenLocal, readBody, runAsProcessIfMain, send } from "./http-fake.mjs";
import { createHmac, randomBytes, randomUUID, timingSafeEqual } from "node:crypto";

/** The publishable key the fake requires unless `options.key` names another (46 characters). */
export const FAKE_KEY = "sb_publishable_WortFangFakeBackend000_test1234";

/** What a relay function answers while no reply is scripted for it. */
export const DEFAULT_RELAY_TEXT = "Text vom Relay";

const JWT_SECRET = "wortfang-fake-backend-jwt-secret-not-for-production";
const API_VERSION = "2024-01-01";
const RELAY_FUNCTIONS = ["transcribe", "text", "screenshot"];

/**
 * Column types of the tables as the project defines them.
 * @type {Record<string, Record<string, "uuid" | "text" | "int4" | "int8" | "timestamptz" | "jsonb">>}
 */
const TABLES = {
  recordings: {
    id: "uuid",
    user_id: "uuid",
    file_path: "text",
    file_name: "text",
    duration_seconds: "int4",
    file_size_bytes: "int8",
    created_at: "timestamptz",
  },
  transcriptions: {
    id: "uuid",
    user_id: "uuid",
    recording_id: "uuid",
    text: "text",
    language: "text",
    character_count: "int4",
    created_at: "timestamptz",
  },
  events: {
    id: "uuid",
    user_id: "uuid",
    event_name: "text",
    properties: "jsonb",
    timestamp: "timestamptz",
    created_at: "timestamptz",
  },
};

/** The one foreign key: a transcript row points at its recording row. */
const FOREIGN_KEY = {
  name: "transcriptions_recording_id_fkey",
  table: "transcriptions",
  column: "recording_id",
  references: "recordings",
};

const CORS_HEADERS = [
  "authorization",
  "apikey",
  "content-type",
  "accept",
  "x-client-info",
  "x-supabase-api-version",
  "prefer",
  "accept-profile",
  "content-profile",
  "range",
  "range-unit",
  "x-retry-count",
  "x-region",
].join(", ");
const CORS_METHODS = "GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS";
const CORS_EXPOSED = "Content-Range, Range-Unit, X-Supabase-Api-Version, X-Relay-Error";

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

/**
 * @typedef {{ status?: number, body?: unknown, headers?: Record<string, string>, delayMs?: number, drop?: boolean, hang?: boolean }} RelayReply
 * @typedef {{ status: number, body: unknown, methods?: string[] }} Refusal
 * @typedef {{ refuse?: Refusal | null, noDeletePolicy?: boolean }} TableSwitches
 * @typedef {{
 *   signup: "autoconfirm" | "confirm" | "disabled",
 *   minPasswordLength: number,
 *   rateLimit: number,
 *   accessTokenSeconds: number,
 *   refreshReuseSeconds: number,
 *   tables: Record<string, TableSwitches>,
 *   functions: Record<string, RelayReply | null>,
 * }} FakeConfig
 * @typedef {{ id: string, email: string, password: string, confirmed_at: string | null,
 *   created_at: string, updated_at: string, last_sign_in_at: string | null,
 *   confirmation_sent_at: string | null }} FakeUser
 * @typedef {{ token: string, session_id: string, user_id: string, revoked_at: number | null }} RefreshToken
 * @typedef {{ method: string, path: string, query: Record<string, string | string[]>,
 *   headers: Record<string, string | string[] | undefined>, body: unknown, time: string }} LoggedRequest
 * @typedef {{
 *   config: FakeConfig,
 *   users: FakeUser[],
 *   sessions: { id: string, user_id: string, created_at: string }[],
 *   refreshTokens: RefreshToken[],
 *   rows: Record<string, Record<string, unknown>[]>,
 *   requests: LoggedRequest[],
 *   mails: { type: "signup" | "recovery", email: string, redirect_to: string | null }[],
 *   calls: Record<string, unknown[]>,
 * }} FakeState
 * @typedef {Partial<Omit<FakeConfig, "tables" | "functions">> & {
 *   tables?: Record<string, TableSwitches>, functions?: Record<string, RelayReply | null> }} ConfigPatch
 * @typedef {ConfigPatch & { key?: string, port?: number,
 *   users?: { email: string, password: string, confirmed?: boolean }[] }} FakeOptions
 */

/** @returns {FakeConfig} */
function defaultConfig() {
  return {
    signup: "autoconfirm",
    minPasswordLength: 6,
    rateLimit: 0,
    accessTokenSeconds: 3600,
    refreshReuseSeconds: 10,
    tables: {},
    functions: {},
  };
}

/** @returns {FakeState} */
function emptyState() {
  return {
    config: defaultConfig(),
    users: [],
    sessions: [],
    refreshTokens: [],
    rows: Object.fromEntries(Object.keys(TABLES).map((t) => [t, []])),
    requests: [],
    mails: [],
    calls: Object.fromEntries(RELAY_FUNCTIONS.map((f) => [f, []])),
  };
}

/** Merges switches; a table's or function's entry replaces the old one, null removes it. */
function applyConfig(/** @type {FakeConfig} */ config, /** @type {ConfigPatch} */ patch) {
  const { tables, functions, ...plain } = patch;
  Object.assign(config, plain);
  for (const [name, sw] of Object.entries(tables ?? {})) {
    if (sw === null) delete config.tables[name];
    else config.tables[name] = { ...config.tables[name], ...sw };
  }
  for (const [name, reply] of Object.entries(functions ?? {})) {
    if (reply === null) delete config.functions[name];
    else config.functions[name] = reply;
  }
}

// ---------------------------------------------------------------- JWT

const b64url = (/** @type {Buffer | string} */ b) => Buffer.from(b).toString("base64url");

function signJwt(/** @type {Record<string, unknown>} */ claims) {
  const head = b64url(JSON.stringify({ alg: "HS256", typ: "JWT" }));
  const body = b64url(JSON.stringify(claims));
  const sig = createHmac("sha256", JWT_SECRET).update(`${head}.${body}`).digest("base64url");
  return `${head}.${body}.${sig}`;
}

/**
 * The claims of a token this fake signed, or why not.
 * @returns {{ claims: Record<string, any> } | { fault: "invalid" | "expired" }}
 */
function verifyJwt(/** @type {string} */ token) {
  const parts = token.split(".");
  if (parts.length !== 3) return { fault: "invalid" };
  const expected = createHmac("sha256", JWT_SECRET).update(`${parts[0]}.${parts[1]}`).digest();
  const given = Buffer.from(parts[2], "base64url");
  if (given.length !== expected.length || !timingSafeEqual(given, expected)) return { fault: "invalid" };
  let claims;
  try {
    claims = JSON.parse(Buffer.from(parts[1], "base64url").toString("utf8"));
  } catch {
    return { fault: "invalid" };
  }
  if (typeof claims.exp !== "number" || claims.exp * 1000 <= Date.now()) return { fault: "expired" };
  return { claims };
}

function bearer(/** @type {http.IncomingMessage} */ req) {
  const h = req.headers.authorization ?? "";
  const m = /^Bearer\s+(.+)$/i.exec(h);
  return m ? m[1].trim() : null;
}

// ---------------------------------------------------------------- HTTP helpers

/** Query parameters; a repeated name collects its values in an array. */
function queryObject(/** @type {URLSearchParams} */ params) {
  /** @type {Record<string, string | string[]>} */
  const out = {};
  for (const [k, v] of params) {
    const had = out[k];
    out[k] = had === undefined ? v : Array.isArray(had) ? [...had, v] : [had, v];
  }
  return out;
}

/** The gateway's own refusals: no key, wrong key, no route. */
function gatewayKeyFault(/** @type {http.IncomingMessage} */ req, /** @type {URL} */ url, /** @type {string} */ key) {
  const given = req.headers.apikey ?? url.searchParams.get("apikey");
  if (!given) return { message: "No API key found in request", hint: "No `apikey` request header or url param was found." };
  if (given !== key) return { message: "Invalid API key", hint: "Double check your Supabase `anon` or `service_role` API key." };
  return null;
}

const nowIso = () => new Date().toISOString();

/** A moment as the database writes a timestamptz into JSON: "2026-01-02T03:04:05.12+00:00". */
const pgTimestamp = (/** @type {Date} */ d) => d.toISOString().replace(/\.?0*Z$/, "+00:00");

// ---------------------------------------------------------------- the server

/**
 * Starts the fake on 127.0.0.1 (port 0 unless options.port says otherwise).
 * @param {FakeOptions} [options]
 */
export async function startFakeBackend(options = {}) {
  const { key = FAKE_KEY, port = 0, users = [], ...switches } = options;
  const state = emptyState();
  applyConfig(state.config, switches);
  let baseUrl = "";

  // ------------------------------------------------ users and sessions

  /** Creates a user; for an address it knows, sets the password and confirms it if told to. */
  function addUser(/** @type {string} */ email, /** @type {string} */ password, confirmed = true) {
    const t = nowIso();
    const known = state.users.find((u) => u.email === email.toLowerCase());
    if (known) {
      known.password = password;
      if (confirmed) known.confirmed_at ??= t;
      known.updated_at = t;
      return known;
    }
    /** @type {FakeUser} */
    const user = {
      id: randomUUID(),
      email: email.toLowerCase(),
      password,
      confirmed_at: confirmed ? t : null,
      created_at: t,
      updated_at: t,
      last_sign_in_at: null,
      confirmation_sent_at: confirmed ? null : t,
    };
    state.users.push(user);
    return user;
  }
  for (const u of users) addUser(u.email, u.password, u.confirmed ?? true);

  /** The user as the service shows it. */
  function publicUser(/** @type {FakeUser} */ u) {
    const identity = {
      identity_id: u.id,
      id: u.id,
      user_id: u.id,
      identity_data: { email: u.email, email_verified: !!u.confirmed_at, phone_verified: false, sub: u.id },
      provider: "email",
      last_sign_in_at: u.last_sign_in_at ?? u.created_at,
      created_at: u.created_at,
      updated_at: u.updated_at,
      email: u.email,
    };
    return {
      id: u.id,
      aud: "authenticated",
      role: "authenticated",
      email: u.email,
      ...(u.confirmed_at ? { email_confirmed_at: u.confirmed_at } : {}),
      phone: "",
      ...(u.confirmation_sent_at ? { confirmation_sent_at: u.confirmation_sent_at } : {}),
      ...(u.confirmed_at ? { confirmed_at: u.confirmed_at } : {}),
      ...(u.last_sign_in_at ? { last_sign_in_at: u.last_sign_in_at } : {}),
      app_metadata: { provider: "email", providers: ["email"] },
      user_metadata: { email: u.email, email_verified: !!u.confirmed_at, phone_verified: false, sub: u.id },
      identities: [identity],
      created_at: u.created_at,
      updated_at: u.updated_at,
      is_anonymous: false,
    };
  }

  function newRefreshToken(/** @type {string} */ sessionId, /** @type {string} */ userId) {
    // The service's refresh tokens are short random strings, not JWTs.
    const token = randomBytes(9).toString("base64url");
    state.refreshTokens.push({ token, session_id: sessionId, user_id: userId, revoked_at: null });
    return token;
  }

  /** Session answer for a user; a new session unless one is named. */
  function sessionAnswer(/** @type {FakeUser} */ user, /** @type {string | null} */ sessionId, /** @type {string | null} */ refreshToken) {
    const now = Math.floor(Date.now() / 1000);
    let sid = sessionId;
    if (!sid) {
      sid = randomUUID();
      state.sessions.push({ id: sid, user_id: user.id, created_at: nowIso() });
      user.last_sign_in_at = nowIso();
    }
    const exp = now + state.config.accessTokenSeconds;
    const access_token = signJwt({
      iss: `${baseUrl}/auth/v1`,
      sub: user.id,
      aud: "authenticated",
      exp,
      iat: now,
      email: user.email,
      phone: "",
      app_metadata: { provider: "email", providers: ["email"] },
      user_metadata: { email: user.email, email_verified: true, phone_verified: false, sub: user.id },
      role: "authenticated",
      aal: "aal1",
      amr: [{ method: "password", timestamp: now }],
      session_id: sid,
      is_anonymous: false,
    });
    return {
      access_token,
      token_type: "bearer",
      expires_in: state.config.accessTokenSeconds,
      expires_at: exp,
      refresh_token: refreshToken ?? newRefreshToken(sid, user.id),
      user: publicUser(user),
    };
  }

  function endSessions(/** @type {(s: { id: string, user_id: string }) => boolean} */ which) {
    const gone = new Set(state.sessions.filter(which).map((s) => s.id));
    state.sessions = state.sessions.filter((s) => !gone.has(s.id));
    state.refreshTokens = state.refreshTokens.filter((t) => !gone.has(t.session_id));
  }

  // ------------------------------------------------ auth

  /**
   * An auth error in the shape the request's API version asks for.
   * @param {http.IncomingMessage} req @param {http.ServerResponse} res
   * @param {number} status @param {string} code @param {string} msg @param {object} [extra]
   */
  function authError(req, res, status, code, msg, extra = {}) {
    const asked = String(req.headers["x-supabase-api-version"] ?? "");
    if (asked >= API_VERSION) {
      send(res, status, { code, msg, ...extra }, { "X-Supabase-Api-Version": API_VERSION });
    } else {
      send(res, status, { code: status, error_code: code, msg, ...extra });
    }
  }

  /** @param {http.IncomingMessage} req @param {http.ServerResponse} res */
  function authOk(req, res, /** @type {number} */ status, /** @type {unknown} */ body) {
    const asked = String(req.headers["x-supabase-api-version"] ?? "");
    send(res, status, body, asked >= API_VERSION ? { "X-Supabase-Api-Version": API_VERSION } : {});
  }

  /** The signed-in caller of an auth path, or false after answering the refusal. */
  function authCaller(/** @type {http.IncomingMessage} */ req, /** @type {http.ServerResponse} */ res) {
    const token = bearer(req);
    if (!token || token === key) {
      authError(req, res, 401, "no_authorization", "This endpoint requires a valid Bearer token");
      return false;
    }
    const v = verifyJwt(token);
    if ("fault" in v) {
      const why = v.fault === "expired" ? "token has invalid claims: token is expired" : "unable to parse or verify signature";
      authError(req, res, 403, "bad_jwt", `invalid JWT: ${why}`);
      return false;
    }
    return v.claims;
  }

  const validEmail = (/** @type {string} */ e) => /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(e);

  /**
   * @param {http.IncomingMessage} req @param {http.ServerResponse} res
   * @param {string} route path after /auth/v1/ @param {URL} url @param {any} body
   */
  function handleAuth(req, res, route, url, body) {
    const cfg = state.config;
    if (cfg.rateLimit > 0) {
      cfg.rateLimit -= 1;
      return authError(req, res, 429, "over_request_rate_limit", "Request rate limit reached");
    }
    const b = body && typeof body === "object" ? body : {};
    const email = typeof b.email === "string" ? b.email.toLowerCase() : "";
    const password = typeof b.password === "string" ? b.password : "";

    if (req.method === "POST" && route === "token") {
      const grant = url.searchParams.get("grant_type");
      if (grant === "password") {
        if (!email || !password) return authError(req, res, 400, "validation_failed", "missing email or phone");
        const user = state.users.find((u) => u.email === email);
        if (!user || user.password !== password) return authError(req, res, 400, "invalid_credentials", "Invalid login credentials");
        if (!user.confirmed_at) return authError(req, res, 400, "email_not_confirmed", "Email not confirmed");
        return authOk(req, res, 200, sessionAnswer(user, null, null));
      }
      if (grant === "refresh_token") {
        const given = typeof b.refresh_token === "string" ? b.refresh_token : "";
        if (!given) return authError(req, res, 400, "validation_failed", "Refresh Token is missing");
        const rt = state.refreshTokens.find((t) => t.token === given);
        if (!rt) return authError(req, res, 400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
        const user = state.users.find((u) => u.id === rt.user_id);
        if (!user) return authError(req, res, 400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
        if (rt.revoked_at !== null) {
          if (Date.now() - rt.revoked_at > cfg.refreshReuseSeconds * 1000) {
            return authError(req, res, 400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
          }
          // Within the reuse interval the service answers with the session's current token.
          const current = state.refreshTokens.filter((t) => t.session_id === rt.session_id && t.revoked_at === null).at(-1);
          return authOk(req, res, 200, sessionAnswer(user, rt.session_id, current?.token ?? null));
        }
        rt.revoked_at = Date.now();
        return authOk(req, res, 200, sessionAnswer(user, rt.session_id, null));
      }
      return authError(req, res, 400, "validation_failed", "unsupported_grant_type");
    }

    if (req.method === "POST" && route === "signup") {
      if (cfg.signup === "disabled") return authError(req, res, 422, "signup_disabled", "Signups not allowed for this instance");
      if (!email) return authError(req, res, 400, "validation_failed", "To signup, please provide your email");
      if (!validEmail(email)) return authError(req, res, 400, "validation_failed", "Unable to validate email address: invalid format");
      if (!password) return authError(req, res, 400, "validation_failed", "Signup requires a valid password");
      if (password.length < cfg.minPasswordLength) {
        return authError(req, res, 422, "weak_password", `Password should be at least ${cfg.minPasswordLength} characters.`, {
          weak_password: { reasons: ["length"] },
        });
      }
      const redirect = url.searchParams.get("redirect_to");
      const existing = state.users.find((u) => u.email === email);
      if (cfg.signup === "autoconfirm") {
        if (existing) return authError(req, res, 422, "user_already_exists", "User already registered");
        const user = addUser(email, password, true);
        return authOk(req, res, 200, sessionAnswer(user, null, null));
      }
      if (existing?.confirmed_at) {
        // With confirmations on, the service hides who has an account: a made-up user
        // without identities, and no mail.
        const t = nowIso();
        return authOk(req, res, 200, {
          ...publicUser({ ...existing, id: randomUUID(), created_at: t, updated_at: t, confirmed_at: null, confirmation_sent_at: t, last_sign_in_at: null }),
          identities: [],
        });
      }
      const user = existing ?? addUser(email, password, false);
      user.confirmation_sent_at = nowIso();
      state.mails.push({ type: "signup", email, redirect_to: redirect });
      return authOk(req, res, 200, publicUser(user));
    }

    if (req.method === "POST" && route === "recover") {
      if (!email) return authError(req, res, 400, "validation_failed", "Password recovery requires an email");
      if (state.users.some((u) => u.email === email)) {
        state.mails.push({ type: "recovery", email, redirect_to: url.searchParams.get("redirect_to") });
      }
      return authOk(req, res, 200, {});
    }

    if (req.method === "POST" && route === "logout") {
      const claims = authCaller(req, res);
      if (!claims) return;
      if (!state.sessions.some((s) => s.id === claims.session_id)) {
        return authError(req, res, 403, "session_not_found", "Session from session_id claim in JWT does not exist");
      }
      const scope = url.searchParams.get("scope") ?? "global";
      if (scope === "local") endSessions((s) => s.id === claims.session_id);
      else if (scope === "others") endSessions((s) => s.user_id === claims.sub && s.id !== claims.session_id);
      else endSessions((s) => s.user_id === claims.sub);
      return send(res, 204, undefined);
    }

    if (req.method === "GET" && route === "user") {
      const claims = authCaller(req, res);
      if (!claims) return;
      if (!state.sessions.some((s) => s.id === claims.session_id)) {
        return authError(req, res, 403, "session_not_found", "Session from session_id claim in JWT does not exist");
      }
      const user = state.users.find((u) => u.id === claims.sub);
      if (!user) return authError(req, res, 403, "user_not_found", "User from sub claim in JWT does not exist");
      return authOk(req, res, 200, publicUser(user));
    }

    return send(res, 404, { code: 404, error_code: "not_found", msg: "Not Found" });
  }

  // ------------------------------------------------ tables

  /** @param {string | null} details @param {string | null} [hint] */
  const pgError = (/** @type {string} */ code, /** @type {string} */ message, details = null, hint = null) => ({
    code,
    details,
    hint,
    message,
  });

  /**
   * A value as the column's type stores it, or the database's complaint.
   * @returns {{ value: unknown } | { error: object }}
   */
  function coerce(/** @type {string} */ type, /** @type {unknown} */ v) {
    if (v === null || v === undefined) return { value: null };
    if (type === "jsonb") return { value: v };
    const text = typeof v === "string" ? v : JSON.stringify(v);
    if (type === "uuid") {
      return UUID.test(text) ? { value: text.toLowerCase() } : { error: pgError("22P02", `invalid input syntax for type uuid: "${text}"`) };
    }
    if (type === "int4" || type === "int8") {
      if (typeof v === "number" ? Number.isInteger(v) : /^-?\d+$/.test(text.trim())) return { value: Number(text) };
      return { error: pgError("22P02", `invalid input syntax for type ${type === "int4" ? "integer" : "bigint"}: "${text}"`) };
    }
    if (type === "timestamptz") {
      return Number.isNaN(Date.parse(text))
        ? { error: pgError("22007", `invalid input syntax for type timestamp with time zone: "${text}"`) }
        : { value: pgTimestamp(new Date(text)) };
    }
    return { value: text };
  }

  /** Orders two stored values of a column. */
  function compare(/** @type {string} */ type, /** @type {any} */ a, /** @type {any} */ b) {
    if (type === "int4" || type === "int8") return a - b;
    if (type === "timestamptz") return Date.parse(a) - Date.parse(b);
    return String(a) < String(b) ? -1 : String(a) > String(b) ? 1 : 0;
  }

  /**
   * The filters of a request as predicates, or the complaint.
   * @returns {{ tests: ((row: Record<string, unknown>) => boolean)[] } | { error: object, status: number }}
   */
  function parseFilters(/** @type {string} */ table, /** @type {URLSearchParams} */ params) {
    const columns = TABLES[table];
    const tests = [];
    for (const [col, raw] of params) {
      if (["select", "order", "limit", "offset", "columns", "apikey", "on_conflict"].includes(col)) continue;
      if (col === "or" || col === "and" || col === "not") {
        return { status: 400, error: pgError("PGRST100", `this fake backend does not take "${col}" filters`) };
      }
      const type = columns[col];
      if (!type) return { status: 400, error: pgError("42703", `column ${table}.${col} does not exist`) };
      const m = /^(eq|neq|gt|gte|lt|lte|is|in)\.(.*)$/s.exec(raw);
      if (!m) return { status: 400, error: pgError("PGRST100", `"failed to parse filter (${raw})" (line 1, column 1)`) };
      const [, op, operand] = m;
      if (op === "is") {
        const want = { null: null, true: true, false: false }[operand.toLowerCase()];
        if (want === undefined) return { status: 400, error: pgError("PGRST100", `"failed to parse filter (${raw})" (line 1, column 4)`) };
        tests.push((/** @type {Record<string, unknown>} */ r) => (r[col] ?? null) === want);
        continue;
      }
      const items = op === "in" ? /^\((.*)\)$/s.exec(operand)?.[1].split(",").map((s) => s.replace(/^"(.*)"$/s, "$1")) : [operand];
      if (!items) return { status: 400, error: pgError("PGRST100", `"failed to parse filter (${raw})" (line 1, column 4)`) };
      const values = [];
      for (const item of items) {
        const c = coerce(type, item);
        if ("error" in c) return { status: 400, error: c.error };
        values.push(c.value);
      }
      const cmp = (/** @type {unknown} */ v) => compare(type, v, values[0]);
      const pred = {
        eq: (/** @type {unknown} */ v) => v !== null && cmp(v) === 0,
        neq: (/** @type {unknown} */ v) => v !== null && cmp(v) !== 0,
        gt: (/** @type {unknown} */ v) => v !== null && cmp(v) > 0,
        gte: (/** @type {unknown} */ v) => v !== null && cmp(v) >= 0,
        lt: (/** @type {unknown} */ v) => v !== null && cmp(v) < 0,
        lte: (/** @type {unknown} */ v) => v !== null && cmp(v) <= 0,
        in: (/** @type {unknown} */ v) => v !== null && values.some((w) => compare(type, v, w) === 0),
      }[op];
      tests.push((/** @type {Record<string, unknown>} */ r) => pred(r[col] ?? null));
    }
    return { tests };
  }

  /**
   * The columns of `select=` as [name in the answer, column] pairs, or the complaint.
   * @returns {{ pick: [string, string][] | null } | { error: object, status: number }}
   */
  function parseSelect(/** @type {string} */ table, /** @type {string | null} */ select) {
    if (select === null || select === "*" || select === "") return { pick: null };
    /** @type {[string, string][]} */
    const pick = [];
    for (const part of select.split(",")) {
      if (part === "*") {
        for (const c of Object.keys(TABLES[table])) pick.push([c, c]);
        continue;
      }
      if (/[()!]|::/.test(part)) return { status: 400, error: pgError("PGRST100", `this fake backend does not take "${part}" in select`) };
      const [alias, col] = part.includes(":") ? part.split(":") : [part, part];
      if (!TABLES[table][col]) return { status: 400, error: pgError("42703", `column ${table}.${col} does not exist`) };
      pick.push([alias, col]);
    }
    return { pick };
  }

  const project = (/** @type {Record<string, unknown>} */ row, /** @type {[string, string][] | null} */ pick) =>
    pick ? Object.fromEntries(pick.map(([alias, col]) => [alias, row[col] ?? null])) : { ...row };

  /**
   * @param {http.IncomingMessage} req @param {http.ServerResponse} res
   * @param {string} table @param {URL} url @param {string} rawBody
   */
  function handleTable(req, res, table, url, rawBody) {
    const columns = TABLES[table];
    if (!columns) {
      return send(res, 404, pgError("PGRST205", `Could not find the table 'public.${table}' in the schema cache`));
    }
    const sw = state.config.tables[table] ?? {};
    const method = req.method ?? "GET";
    if (sw.refuse && (!sw.refuse.methods || sw.refuse.methods.includes(method))) {
      return send(res, sw.refuse.status, sw.refuse.body);
    }

    // Who is asking: the key alone is the anon role, a token of ours a user.
    /** @type {string | null} */
    let uid = null;
    const token = bearer(req);
    if (token && token !== key) {
      const v = verifyJwt(token);
      if ("fault" in v) {
        return v.fault === "expired"
          ? send(res, 401, pgError("PGRST303", "JWT expired"))
          : send(res, 401, pgError("PGRST301", "No suitable key or wrong key type"));
      }
      uid = v.claims.sub;
    }
    const rlsRefusal = () =>
      send(res, uid ? 403 : 401, pgError("42501", `new row violates row-level security policy for table "${table}"`));
    const visible = (/** @type {Record<string, unknown>} */ r) => uid !== null && r.user_id === uid;

    const prefer = String(req.headers.prefer ?? "").split(",").map((s) => s.trim());
    const representation = prefer.includes("return=representation");
    const exactCount = prefer.includes("count=exact");
    const single = String(req.headers.accept ?? "").startsWith("application/vnd.pgrst.object+json");

    const sel = parseSelect(table, url.searchParams.get("select"));
    if ("error" in sel) return send(res, sel.status, sel.error);

    /** Answers rows as the Accept header wants them; false when .single() could not be met. */
    const answerRows = (/** @type {number} */ status, /** @type {Record<string, unknown>[]} */ rows, /** @type {string} */ range) => {
      const out = rows.map((r) => project(r, sel.pick));
      if (single) {
        if (out.length !== 1) {
          send(res, 406, pgError("PGRST116", "Cannot coerce the result to a single JSON object", `The result contains ${out.length} rows`));
          return false;
        }
        send(res, status, out[0], { "Content-Range": range });
        return true;
      }
      send(res, status, out, { "Content-Range": range });
      return true;
    };
    const range = (/** @type {number} */ n, /** @type {number} */ from, /** @type {number | null} */ total) =>
      `${n ? `${from}-${from + n - 1}` : "*"}/${total ?? "*"}`;

    if (method === "GET" || method === "HEAD") {
      const f = parseFilters(table, url.searchParams);
      if ("error" in f) return send(res, f.status, f.error);
      let rows = state.rows[table].filter((r) => visible(r) && f.tests.every((t) => t(r)));
      const order = url.searchParams.get("order");
      if (order) {
        for (const term of order.split(",").reverse()) {
          const [col, dir] = term.split(".");
          if (!columns[col]) return send(res, 400, pgError("42703", `column ${table}.${col} does not exist`));
          const sign = dir === "desc" ? -1 : 1;
          rows = [...rows].sort((a, b) => {
            if (a[col] == null || b[col] == null) return (a[col] == null ? 1 : 0) - (b[col] == null ? 1 : 0);
            return sign * compare(columns[col], a[col], b[col]);
          });
        }
      }
      const total = rows.length;
      const offset = Number(url.searchParams.get("offset") ?? 0);
      const limit = url.searchParams.get("limit");
      rows = rows.slice(offset, limit === null ? undefined : offset + Number(limit));
      return answerRows(200, rows, range(rows.length, offset, exactCount ? total : null));
    }

    if (method === "POST") {
      let body;
      try {
        body = rawBody === "" ? null : JSON.parse(rawBody);
      } catch {
        return send(res, 400, pgError("PGRST102", "Empty or invalid json"));
      }
      if (body === null || typeof body !== "object") return send(res, 400, pgError("PGRST102", "Empty or invalid json"));
      const given = Array.isArray(body) ? body : [body];
      const columnsParam = url.searchParams.get("columns");
      const only = columnsParam ? columnsParam.split(",").map((c) => c.replace(/^"(.*)"$/, "$1")) : null;
      /** @type {Record<string, unknown>[]} */
      const fresh = [];
      for (const item of given) {
        if (!item || typeof item !== "object" || Array.isArray(item)) return send(res, 400, pgError("PGRST102", "Empty or invalid json"));
        /** @type {Record<string, unknown>} */
        const row = Object.fromEntries(Object.keys(columns).map((c) => [c, null]));
        for (const [col, v] of Object.entries(item)) {
          if (only && !only.includes(col)) continue;
          if (!columns[col]) {
            return send(res, 400, pgError("PGRST204", `Could not find the '${col}' column of '${table}' in the schema cache`));
          }
          const c = coerce(columns[col], v);
          if ("error" in c) return send(res, 400, c.error);
          row[col] = c.value;
        }
        row.id ??= randomUUID();
        row.created_at ??= pgTimestamp(new Date());
        // The insert check of the table's policy: only the caller's own rows; usage events
        // may also come without a user.
        const allowed = (table === "events" && row.user_id === null) || (uid !== null && row.user_id === uid);
        if (!allowed) return rlsRefusal();
        // Returning a row needs the read policy too.
        if (representation && !visible(row)) return rlsRefusal();
        if (table === FOREIGN_KEY.table && row[FOREIGN_KEY.column] !== null) {
          const target = row[FOREIGN_KEY.column];
          if (!state.rows[FOREIGN_KEY.references].some((r) => r.id === target)) {
            return send(
              res,
              409,
              pgError(
                "23503",
                `insert or update on table "${table}" violates foreign key constraint "${FOREIGN_KEY.name}"`,
                `Key (${FOREIGN_KEY.column})=(${target}) is not present in table "${FOREIGN_KEY.references}".`,
              ),
            );
          }
        }
        fresh.push(row);
      }
      if (single && fresh.length !== 1) {
        return send(res, 406, pgError("PGRST116", "Cannot coerce the result to a single JSON object", `The result contains ${fresh.length} rows`));
      }
      state.rows[table].push(...fresh);
      const r = range(representation ? fresh.length : 0, 0, exactCount ? fresh.length : null);
      if (!representation) return send(res, 201, undefined, { "Content-Range": r });
      return answerRows(201, fresh, r);
    }

    if (method === "DELETE") {
      const f = parseFilters(table, url.searchParams);
      if ("error" in f) return send(res, f.status, f.error);
      // Without a delete policy the database deletes nothing and says so by the count only.
      const doomed = sw.noDeletePolicy ? [] : state.rows[table].filter((r) => visible(r) && f.tests.every((t) => t(r)));
      if (single && doomed.length !== 1) {
        return send(res, 406, pgError("PGRST116", "Cannot coerce the result to a single JSON object", `The result contains ${doomed.length} rows`));
      }
      if (table === FOREIGN_KEY.references) {
        const ids = new Set(doomed.map((r) => r.id));
        const child = state.rows[FOREIGN_KEY.table].find((r) => ids.has(r[FOREIGN_KEY.column]));
        if (child) {
          return send(
            res,
            409,
            pgError(
              "23503",
              `update or delete on table "${table}" violates foreign key constraint "${FOREIGN_KEY.name}" on table "${FOREIGN_KEY.table}"`,
              `Key (id)=(${child[FOREIGN_KEY.column]}) is still referenced from table "${FOREIGN_KEY.table}".`,
            ),
          );
        }
      }
      const gone = new Set(doomed);
      state.rows[table] = state.rows[table].filter((r) => !gone.has(r));
      const r = range(representation ? doomed.length : 0, 0, exactCount ? doomed.length : null);
      if (!representation) return send(res, 204, undefined, { "Content-Range": r });
      return answerRows(200, doomed, r);
    }

    return send(res, 405, pgError("PGRST117", `Unsupported HTTP method: ${method}`));
  }

  // ------------------------------------------------ relay functions

  /**
   * @param {http.IncomingMessage} req @param {http.ServerResponse} res
   * @param {string} name @param {unknown} body
   */
  async function handleFunction(req, res, name, body) {
    if (!RELAY_FUNCTIONS.includes(name)) return send(res, 404, { code: "NOT_FOUND", message: "Requested function was not found" });
    const token = bearer(req);
    if (!token) return send(res, 401, { code: 401, message: "Missing authorization header" });
    if ("fault" in verifyJwt(token)) return send(res, 401, { code: 401, message: "Invalid JWT" });
    state.calls[name].push(body);
    const reply = state.config.functions[name] ?? {};
    // A relay that took the request and went quiet; close() drops the connection.
    if (reply.hang) return;
    if (reply.delayMs) await new Promise((r) => setTimeout(r, reply.delayMs));
    // An unreachable relay, as far as the caller can tell.
    if (reply.drop) return req.socket.destroy();
    send(res, reply.status ?? 200, "body" in reply ? reply.body : { text: DEFAULT_RELAY_TEXT }, reply.headers ?? {});
  }

  // ------------------------------------------------ control paths

  /** @param {http.IncomingMessage} req @param {http.ServerResponse} res @param {string} route @param {URL} url @param {any} body */
  function handleControl(req, res, route, url, body) {
    if (route === "config" && req.method === "GET") return send(res, 200, { ...state.config, key, url: baseUrl });
    if (route === "config" && req.method === "POST") {
      if (!body || typeof body !== "object" || Array.isArray(body)) return send(res, 400, { message: "a JSON object of switches expected" });
      applyConfig(state.config, body);
      return send(res, 200, { ...state.config, key, url: baseUrl });
    }
    if (route === "requests" && req.method === "GET") return send(res, 200, requests(url.searchParams.get("path") ?? ""));
    if (route === "requests" && req.method === "DELETE") {
      state.requests.length = 0;
      return send(res, 204, undefined);
    }
    if (route.startsWith("rows/") && req.method === "GET") {
      const rows = state.rows[route.slice(5)];
      return rows ? send(res, 200, rows) : send(res, 404, { message: "no such table" });
    }
    if (route === "users" && req.method === "POST") {
      if (typeof body?.email !== "string" || typeof body?.password !== "string") {
        return send(res, 400, { message: "email and password needed" });
      }
      return send(res, 201, publicUser(addUser(body.email, body.password, body.confirmed ?? true)));
    }
    if (route === "mails" && req.method === "GET") return send(res, 200, state.mails);
    if (route === "reset" && req.method === "POST") {
      Object.assign(state, emptyState());
      return send(res, 204, undefined);
    }
    return send(res, 404, { message: "no such control path" });
  }

  /** The logged requests whose path begins with the prefix. */
  function requests(prefix = "") {
    return state.requests.filter((r) => r.path.startsWith(prefix));
  }

  // ------------------------------------------------ dispatch

  const server = http.createServer(async (req, res) => {
    try {
      const url = new URL(req.url ?? "/", "http://fake");
      const origin = req.headers.origin;
      res.setHeader("Access-Control-Allow-Origin", origin ?? "*");
      res.setHeader("Vary", "Origin");
      res.setHeader("Access-Control-Expose-Headers", CORS_EXPOSED);
      if (req.method === "OPTIONS") {
        return send(res, 200, undefined, {
          "Access-Control-Allow-Methods": CORS_METHODS,
          "Access-Control-Allow-Headers": CORS_HEADERS,
          "Access-Control-Max-Age": "3600",
        });
      }
      const raw = await readBody(req);
      /** @type {unknown} */
      let body = raw;
      if (raw !== "") {
        try {
          body = JSON.parse(raw);
        } catch {
          // Kept as text; each path answers malformed JSON its own way.
        }
      }
      const path = url.pathname;
      if (path.startsWith("/__fake/")) return handleControl(req, res, path.slice(8), url, body);

      state.requests.push({
        method: req.method ?? "GET",
        path,
        query: queryObject(url.searchParams),
        headers: { ...req.headers },
        body: raw === "" ? null : body,
        time: nowIso(),
      });

      if (path.startsWith("/functions/v1/")) return await handleFunction(req, res, path.slice(14), body);
      if (!path.startsWith("/auth/v1/") && !path.startsWith("/rest/v1/")) {
        return send(res, 404, { message: "no Route matched with those values" });
      }
      const fault = gatewayKeyFault(req, url, key);
      if (fault) return send(res, 401, fault);
      if (path.startsWith("/auth/v1/")) {
        if (typeof body === "string" && raw !== "") return send(res, 400, { code: 400, error_code: "bad_json", msg: "Could not parse request body as JSON" });
        return handleAuth(req, res, path.slice(9), url, body);
      }
      return handleTable(req, res, path.slice(9), url, raw);
    } catch (e) {
      if (!res.headersSent) send(res, 500, { message: `fake backend: ${String(e)}` });
    }
  });

  const actualPort = await listenLocal(server, port);
  baseUrl = `http://127.0.0.1:${actualPort}`;

  return {
    url: baseUrl,
    key,
    port: actualPort,
    state,
    /** Merges switches (signup, rateLimit, tables, functions, ...). */
    configure(/** @type {ConfigPatch} */ patch) {
      applyConfig(state.config, patch);
    },
    /** Creates a user, confirmed unless told otherwise, or updates and confirms a known one;
     *  returns it as the service shows it. */
    addUser(/** @type {string} */ email, /** @type {string} */ password, confirmed = true) {
      return publicUser(addUser(email, password, confirmed));
    },
    requests,
    /** Stops listening and drops open connections. */
    close() {
      return new Promise((resolve) => {
        server.close(() => resolve(undefined));
        server.closeAllConnections();
      });
    },
  };
}

// ---------------------------------------------------------------- as a process

await runAsProcessIfMain(import.meta.url, startFakeBackend);
