// @vitest-environment happy-dom
// The fake backend driven through the backend's real client as the program creates it, so the
// answers are proven to be the shapes the client parses: sessions, auth errors, rows scoped by
// user, relay functions and CORS.

import http from "node:http";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { clientErzeugen } from "../../views/shared/backend/client";
import { Speicher } from "../../views/shared/testing/speicher";
import { DEFAULT_RELAY_TEXT, FAKE_KEY, startFakeBackend } from "./fake-backend.mjs";
import { spawnFake } from "./http-fake.mjs";

const ANNA = { email: "anna@example.org", password: "kennwort-anna" };
const BERT = { email: "bert@example.org", password: "kennwort-bert" };

/** @type {Awaited<ReturnType<typeof startFakeBackend>>} */
let fake;

beforeEach(async () => {
  fake = await startFakeBackend();
});

afterEach(async () => {
  await fake.close();
});

/** A client as a window of the program makes it, with its own storage. */
function neuerClient(speicher = new Speicher(), key = fake.key) {
  return clientErzeugen({ backendUrl: fake.url, backendKey: key, openaiUrl: "" }, speicher);
}

/** A signed-in client of a user the fake already knows. */
async function angemeldet(/** @type {{ email: string, password: string }} */ wer) {
  const user = fake.addUser(wer.email, wer.password);
  const client = neuerClient();
  const { error } = await client.auth.signInWithPassword(wer);
  expect(error).toBeNull();
  return { client, id: user.id };
}

/** A request past the page's fetch, to set Origin or leave out the key as a page could not. */
function roh(/** @type {string} */ method, /** @type {string} */ path, /** @type {Record<string, string>} */ headers = {}, body = "") {
  return new Promise((resolve, reject) => {
    const req = http.request(`${fake.url}${path}`, { method, headers }, (res) => {
      let text = "";
      res.on("data", (c) => (text += c));
      res.on("end", () => resolve({ status: res.statusCode, headers: res.headers, text, json: () => JSON.parse(text) }));
    });
    req.on("error", reject);
    req.end(body);
  });
}

const claimsOf = (/** @type {string} */ jwt) => JSON.parse(Buffer.from(jwt.split(".")[1], "base64url").toString());

describe("sessions", () => {
  it("signs up, keeps the session in the storage, signs out, and signs in again", async () => {
    const speicher = new Speicher();
    const client = neuerClient(speicher);

    const signup = await client.auth.signUp(ANNA);
    expect(signup.error).toBeNull();
    const session = signup.data.session;
    expect(session?.user.email).toBe(ANNA.email);
    expect(speicher.alles()).toContain(session?.refresh_token);
    // The access token is a real JWT the client and the tables read the user from.
    const claims = claimsOf(session?.access_token ?? "");
    expect(claims).toMatchObject({ sub: session?.user.id, email: ANNA.email, role: "authenticated", aud: "authenticated" });
    expect(claims.exp).toBeGreaterThan(Date.now() / 1000);
    expect(claims.session_id).toEqual(expect.any(String));
    expect((await client.auth.getUser()).data.user?.id).toBe(session?.user.id);

    expect((await client.auth.signOut()).error).toBeNull();
    expect((await client.auth.getSession()).data.session).toBeNull();
    expect(speicher.alles()).not.toContain(session?.refresh_token);
    // The ended session's refresh token is dead on the server too.
    const reuse = await roh("POST", "/auth/v1/token?grant_type=refresh_token", { apikey: fake.key }, JSON.stringify({ refresh_token: session?.refresh_token }));
    expect(reuse.json()).toMatchObject({ error_code: "refresh_token_not_found" });

    const again = await client.auth.signInWithPassword(ANNA);
    expect(again.error).toBeNull();
    expect(again.data.session?.user.id).toBe(session?.user.id);
  });

  it("rotates refresh tokens; a used one is refused once the reuse interval has passed", async () => {
    fake.configure({ refreshReuseSeconds: 0 });
    const { client } = await angemeldet(ANNA);
    const before = (await client.auth.getSession()).data.session;
    const { data, error } = await client.auth.refreshSession();
    expect(error).toBeNull();
    expect(data.session?.refresh_token).not.toBe(before?.refresh_token);
    await new Promise((r) => setTimeout(r, 5));

    const old = await neuerClient().auth.refreshSession({ refresh_token: before?.refresh_token ?? "" });
    expect(old.error).toMatchObject({ name: "AuthApiError", code: "refresh_token_already_used", status: 400 });
  });

  it("answers two refreshes with the same token alike within the reuse interval, as two windows do", async () => {
    const { client } = await angemeldet(ANNA);
    const token = (await client.auth.getSession()).data.session?.refresh_token ?? "";
    const both = await Promise.all([1, 2].map(() => neuerClient().auth.refreshSession({ refresh_token: token })));
    expect(both.map((r) => r.error)).toEqual([null, null]);
    expect(both[0].data.session?.refresh_token).toBe(both[1].data.session?.refresh_token);
  });

  it("with confirmation required, gives a user without session and records the mail", async () => {
    fake.configure({ signup: "confirm" });
    const client = neuerClient();
    const { data, error } = await client.auth.signUp(ANNA);
    expect(error).toBeNull();
    expect(data.session).toBeNull();
    expect(data.user?.email).toBe(ANNA.email);
    expect(fake.state.mails).toEqual([{ type: "signup", email: ANNA.email, redirect_to: null }]);

    const early = await client.auth.signInWithPassword(ANNA);
    expect(early.error).toMatchObject({ code: "email_not_confirmed", status: 400, message: "Email not confirmed" });
    // The test's stand-in for the confirmation link.
    expect(fake.addUser(ANNA.email, ANNA.password).id).toBe(data.user?.id);
    expect((await client.auth.signInWithPassword(ANNA)).data.session?.user.id).toBe(data.user?.id);
  });

  it("records a reset mail with the redirect the client asked for", async () => {
    fake.addUser(ANNA.email, ANNA.password);
    const client = neuerClient();
    expect((await client.auth.resetPasswordForEmail(ANNA.email)).error).toBeNull();
    expect((await client.auth.resetPasswordForEmail("niemand@example.org", { redirectTo: "https://example.org/neu" })).error).toBeNull();
    // No mail to an unknown address, but the same answer, as the service hides who exists.
    expect(fake.state.mails).toEqual([{ type: "recovery", email: ANNA.email, redirect_to: null }]);
    expect(fake.requests("/auth/v1/recover").at(-1)?.query).toEqual({ redirect_to: "https://example.org/neu" });
  });
});

describe("auth errors reach the client as the service's", () => {
  /** @type {[string, () => void, (c: ReturnType<typeof neuerClient>) => Promise<{ error: any }>, object][]} */
  const faelle = [
    [
      "invalid credentials",
      () => fake.addUser(ANNA.email, ANNA.password),
      (c) => c.auth.signInWithPassword({ email: ANNA.email, password: "falsch-falsch" }),
      { name: "AuthApiError", code: "invalid_credentials", status: 400, message: "Invalid login credentials" },
    ],
    [
      "unknown address",
      () => {},
      (c) => c.auth.signInWithPassword(ANNA),
      { name: "AuthApiError", code: "invalid_credentials", status: 400, message: "Invalid login credentials" },
    ],
    [
      "user already exists",
      () => fake.addUser(ANNA.email, ANNA.password),
      (c) => c.auth.signUp(ANNA),
      { name: "AuthApiError", code: "user_already_exists", status: 422, message: "User already registered" },
    ],
    [
      "sign-ups disabled",
      () => fake.configure({ signup: "disabled" }),
      (c) => c.auth.signUp(ANNA),
      { name: "AuthApiError", code: "signup_disabled", status: 422, message: "Signups not allowed for this instance" },
    ],
    [
      "rate limit",
      () => fake.configure({ rateLimit: 1 }),
      (c) => c.auth.signInWithPassword(ANNA),
      { name: "AuthApiError", code: "over_request_rate_limit", status: 429, message: "Request rate limit reached" },
    ],
    [
      "weak password",
      () => fake.configure({ minPasswordLength: 8 }),
      (c) => c.auth.signUp({ email: ANNA.email, password: "1234567" }),
      { name: "AuthWeakPasswordError", code: "weak_password", status: 422, message: "Password should be at least 8 characters.", reasons: ["length"] },
    ],
    [
      "a key the gateway does not know",
      () => {},
      (c) => neuerClient(new Speicher(), "sb_publishable_unbekannt").auth.signInWithPassword(ANNA).then((r) => (void c, r)),
      { status: 401, message: "Invalid API key" },
    ],
  ];

  it.each(faelle)("%s", async (_name, vorher, aufruf, erwartet) => {
    vorher();
    const { error } = await aufruf(neuerClient());
    expect(error).toMatchObject(erwartet);
    expect(error.__isAuthError).toBe(true);
  });

  it("lets calls through again once the rate-limited ones are used up", async () => {
    fake.addUser(ANNA.email, ANNA.password);
    fake.configure({ rateLimit: 2 });
    const client = neuerClient();
    const codes = [];
    for (let i = 0; i < 3; i++) codes.push((await client.auth.signInWithPassword(ANNA)).error?.status ?? 200);
    expect(codes).toEqual([429, 429, 200]);
  });

  // The client reads the code from `code` only when the answer names the API version it asked
  // for, and from `error_code` otherwise; both shapes must carry it where the client looks.
  it.each([
    ["names API version 2024-01-01", { "X-Supabase-Api-Version": "2024-01-01" }, { code: "invalid_credentials", msg: "Invalid login credentials" }, "2024-01-01"],
    ["names no API version", {}, { code: 400, error_code: "invalid_credentials", msg: "Invalid login credentials" }, undefined],
  ])("answers a request that %s in that version's body shape", async (_name, version, body, header) => {
    const res = await roh("POST", "/auth/v1/token?grant_type=password", { apikey: fake.key, ...version }, JSON.stringify(ANNA));
    expect(res.status).toBe(400);
    expect(res.json()).toEqual(body);
    expect(res.headers["x-supabase-api-version"]).toBe(header);
  });
});

describe("tables", () => {
  /** What the mirror writes for one dictation. */
  const aufnahme = (/** @type {string} */ userId, path = "/home/anna/rec/a.wav") => ({
    user_id: userId,
    file_path: path,
    file_name: path.split("/").pop(),
    duration_seconds: 3,
    file_size_bytes: 96044,
  });

  it("inserts a row and returns its new id, which a transcript row then references", async () => {
    const { client, id } = await angemeldet(ANNA);
    const rec = await client.from("recordings").insert(aufnahme(id)).select("id").single();
    expect(rec.error).toBeNull();
    expect(rec.status).toBe(201);
    expect(rec.data).toEqual({ id: expect.stringMatching(/^[0-9a-f-]{36}$/) });
    expect(fake.state.rows.recordings[0]).toMatchObject({ ...aufnahme(id), id: rec.data?.id, created_at: expect.any(String) });

    const tr = await client
      .from("transcriptions")
      .insert({ user_id: id, recording_id: rec.data?.id, text: "Hallo Welt", language: "de", character_count: 10 });
    expect(tr.error).toBeNull();
    expect(tr.status).toBe(201);
    expect(tr.data).toBeNull();
    expect(fake.state.rows.transcriptions).toEqual([expect.objectContaining({ recording_id: rec.data?.id, text: "Hallo Welt" })]);
  });

  it("selects with eq and gte filters and returns an array unless one object is asked for", async () => {
    const { client, id } = await angemeldet(ANNA);
    await client.from("recordings").insert([aufnahme(id, "/a.wav"), aufnahme(id, "/b.wav")]);
    fake.state.rows.recordings[0].created_at = "2020-01-01T00:00:00.000Z";

    const neu = await client.from("recordings").select("file_path").eq("user_id", id).gte("created_at", "2024-01-01T00:00:00Z");
    expect(neu.data).toEqual([{ file_path: "/b.wav" }]);
    const one = await client.from("recordings").select("id").eq("file_path", "/a.wav").single();
    expect(one.data).toEqual({ id: fake.state.rows.recordings[0].id });
    const none = await client.from("recordings").select("id").eq("file_path", "/c.wav").single();
    expect(none.error).toMatchObject({ code: "PGRST116", details: "The result contains 0 rows" });
    expect(none.status).toBe(406);
  });

  it("keeps each user's rows to that user, as row-level security does", async () => {
    const anna = await angemeldet(ANNA);
    const bert = await angemeldet(BERT);
    await anna.client.from("recordings").insert(aufnahme(anna.id));

    expect((await bert.client.from("recordings").select("*")).data).toEqual([]);
    const del = await bert.client.from("recordings").delete({ count: "exact" }).eq("user_id", anna.id);
    expect(del.error).toBeNull();
    expect(del.count).toBe(0);
    expect(fake.state.rows.recordings).toHaveLength(1);
    // The filter arrived as the client wrote it.
    expect(fake.requests("/rest/v1/recordings").at(-1)).toMatchObject({ method: "DELETE", query: { user_id: `eq.${anna.id}` } });

    const fremd = await bert.client.from("recordings").insert(aufnahme(anna.id));
    expect(fremd.status).toBe(403);
    expect(fremd.error).toEqual({
      code: "42501",
      details: null,
      hint: null,
      message: 'new row violates row-level security policy for table "recordings"',
    });

    const own = await anna.client.from("recordings").delete({ count: "exact" }).eq("user_id", anna.id);
    expect(own.count).toBe(1);
    expect(fake.state.rows.recordings).toEqual([]);
  });

  it("takes usage events without a user from the key alone, but nothing else from it", async () => {
    const anon = neuerClient();
    const event = { user_id: null, event_name: "recording_started", properties: { trigger: "BUTTON-CLICK" }, timestamp: new Date().toISOString() };
    expect((await anon.from("events").insert(event)).error).toBeNull();
    const { timestamp, ...rest } = event;
    expect(fake.state.rows.events).toEqual([expect.objectContaining(rest)]);
    // Stored in the database's form, the same moment.
    expect(Date.parse(String(fake.state.rows.events[0].timestamp))).toBe(Date.parse(timestamp));

    const cases = [
      [anon.from("recordings").insert(aufnahme("00000000-0000-4000-8000-000000000000")), "recordings"],
      // Returning the row would need the read policy, which has no user to match.
      [anon.from("events").insert(event).select().single(), "events"],
    ];
    for (const [anfrage, table] of cases) {
      const { error, status } = await anfrage;
      expect(status).toBe(401);
      expect(error).toMatchObject({ code: "42501", message: `new row violates row-level security policy for table "${table}"` });
    }
    expect(fake.state.rows.events).toHaveLength(1);
  });

  it.each([
    ["a fraction in a whole-number column", { duration_seconds: 2.5 }, 400, "22P02", 'invalid input syntax for type integer: "2.5"'],
    ["a column the table lacks", { dauer: 3 }, 400, "PGRST204", "Could not find the 'dauer' column of 'recordings' in the schema cache"],
    ["an id that is no UUID", { id: "undefined" }, 400, "22P02", 'invalid input syntax for type uuid: "undefined"'],
  ])("refuses %s like the database", async (_name, extra, status, code, message) => {
    const { client, id } = await angemeldet(ANNA);
    const res = await client.from("recordings").insert({ ...aufnahme(id), ...extra });
    expect(res.status).toBe(status);
    expect(res.error).toMatchObject({ code, message });
    expect(fake.state.rows.recordings).toEqual([]);
  });

  it("keeps the reference from transcripts to recordings in both directions", async () => {
    const { client, id } = await angemeldet(ANNA);
    const invented = "11111111-1111-4111-8111-111111111111";
    const tr = await client.from("transcriptions").insert({ user_id: id, recording_id: invented, text: "x" });
    expect(tr.status).toBe(409);
    expect(tr.error).toMatchObject({ code: "23503", details: `Key (recording_id)=(${invented}) is not present in table "recordings".` });

    const rec = await client.from("recordings").insert(aufnahme(id)).select("id").single();
    await client.from("transcriptions").insert({ user_id: id, recording_id: rec.data?.id, text: "x" });
    const early = await client.from("recordings").delete().eq("user_id", id);
    expect(early.status).toBe(409);
    expect(early.error?.code).toBe("23503");
    expect(fake.state.rows.recordings).toHaveLength(1);
  });

  it("follows the switches: a refused method, and a table without delete policy", async () => {
    const { client, id } = await angemeldet(ANNA);
    await client.from("events").insert({ user_id: id, event_name: "x", properties: {} });
    await client.from("recordings").insert(aufnahme(id));
    const refusal = { code: "42501", details: null, hint: null, message: "permission denied for table events" };
    fake.configure({ tables: { events: { refuse: { status: 403, body: refusal, methods: ["DELETE"] } }, recordings: { noDeletePolicy: true } } });

    const ev = await client.from("events").delete().eq("user_id", id);
    expect(ev.error).toEqual(refusal);
    expect((await client.from("events").select("event_name")).data).toEqual([{ event_name: "x" }]);

    const rec = await client.from("recordings").delete({ count: "exact" }).eq("user_id", id).select();
    expect(rec.error).toBeNull();
    expect(rec.status).toBe(200);
    expect(rec.data).toEqual([]);
    expect(rec.count).toBe(0);
    expect(fake.state.rows.recordings).toHaveLength(1);
  });
});

describe("relay functions", () => {
  it("answers a signed-in call with the default reply and keeps the body", async () => {
    const { client } = await angemeldet(ANNA);
    const ok = await client.functions.invoke("text", { body: { text: "hallo", systemtext: "Korrigiere", modell: "m" } });
    expect(ok.error).toBeNull();
    expect(ok.data).toEqual({ text: DEFAULT_RELAY_TEXT });
    expect(fake.state.calls.text).toEqual([{ text: "hallo", systemtext: "Korrigiere", modell: "m" }]);
  });

  it.each([
    ["a refusal", { status: 503, body: { grund: "anbieter" } }, "FunctionsHttpError", 503, { grund: "anbieter" }],
    ["a success without text", { status: 200, body: { ergebnis: 1 } }, null, 200, { ergebnis: 1 }],
    ["a plain-text answer", { status: 200, body: "kein JSON" }, null, 200, "kein JSON"],
    ["no answer at all", { drop: true }, "FunctionsFetchError", undefined, undefined],
  ])("gives a scripted reply to the client as it is: %s", async (_name, reply, errorName, status, data) => {
    const { client } = await angemeldet(ANNA);
    fake.configure({ functions: { screenshot: reply } });
    const res = await client.functions.invoke("screenshot", { body: { bild: "x" } });
    expect(res.error?.name ?? null).toBe(errorName);
    expect(res.response?.status).toBe(status);
    // A refusal's body waits in the response, as the callers read it from there.
    expect(res.error ? await res.response?.json() : res.data).toEqual(data);
  });

  it("refuses a call without an access token and does not run the function", async () => {
    const ohne = await neuerClient().functions.invoke("transcribe", { body: { audio: "UklGRg==", language: "de" } });
    expect(ohne.error?.name).toBe("FunctionsHttpError");
    expect(ohne.response?.status).toBe(401);
    // The core's call carries the bearer token only, no key.
    const { client } = await angemeldet(ANNA);
    const token = (await client.auth.getSession()).data.session?.access_token;
    const core = await roh("POST", "/functions/v1/transcribe", { Authorization: `Bearer ${token}`, "Content-Type": "application/json" }, '{"audio":"UklGRg==","language":"de"}');
    expect(core.status).toBe(200);
    expect(fake.state.calls.transcribe).toEqual([{ audio: "UklGRg==", language: "de" }]);
  });
});

describe("gateway and CORS", () => {
  it("refuses tables and auth without the key as the gateway does", async () => {
    for (const path of ["/rest/v1/events", "/auth/v1/user"]) {
      const res = await roh("GET", path);
      expect(res.status).toBe(401);
      expect(res.json()).toEqual({ message: "No API key found in request", hint: "No `apikey` request header or url param was found." });
    }
  });

  it("lets a page of the program's scheme send every header the client sends", async () => {
    // Collect what the client really sends on all three paths.
    const { client, id } = await angemeldet(ANNA);
    await client.from("events").insert({ user_id: id, event_name: "x", properties: {} }).select().single();
    await client.from("recordings").delete({ count: "exact" }).eq("user_id", id);
    await client.functions.invoke("screenshot", { body: { bild: "x" } });
    await client.from("recordings").select("id");
    await client.auth.getUser();
    // Headers the page's engine sets itself need no permission.
    const ownHeaders = /^(accept|accept-encoding|accept-language|connection|content-length|host|origin|referer|user-agent|sec-.*)$/;
    const sent = new Set(fake.state.requests.flatMap((r) => Object.keys(r.headers)).filter((h) => !ownHeaders.test(h)));
    expect([...sent]).toEqual(expect.arrayContaining(["apikey", "authorization", "x-client-info", "prefer", "accept-profile", "content-profile"]));

    for (const path of ["/auth/v1/token?grant_type=password", "/rest/v1/recordings", "/functions/v1/transcribe"]) {
      const pre = await roh("OPTIONS", path, {
        Origin: "wortfang://app",
        "Access-Control-Request-Method": "DELETE",
        "Access-Control-Request-Headers": [...sent].join(","),
      });
      expect(pre.status).toBe(200);
      expect(pre.headers["access-control-allow-origin"]).toBe("wortfang://app");
      expect(pre.headers["access-control-allow-methods"]).toContain("DELETE");
      const allowed = String(pre.headers["access-control-allow-headers"]).split(", ");
      expect([...sent].filter((h) => !allowed.includes(h))).toEqual([]);
    }
    const answer = await roh("GET", "/rest/v1/recordings", { Origin: "wortfang://app", apikey: fake.key });
    expect(answer.headers["access-control-allow-origin"]).toBe("wortfang://app");
    // The client reads the count and the auth API version from these.
    expect(answer.headers["access-control-expose-headers"]).toContain("Content-Range");
    expect(answer.headers["access-control-expose-headers"]).toContain("X-Supabase-Api-Version");
  });
});

describe("as a process", () => {
  it("prints its port, takes users and switches through the control paths, and ends when stdin closes", { timeout: 30_000 }, async () => {
    const prozess = await spawnFake(`${import.meta.dirname}/fake-backend.mjs`);
    expect(prozess.line).toMatch(/^PORT \d+\n$/);
    const base = prozess.base;
    const ctl = (/** @type {string} */ path, /** @type {unknown} */ body) =>
      fetch(`${base}/__fake/${path}`, body === undefined ? {} : { method: "POST", body: JSON.stringify(body) }).then((r) => r.json());
    try {
      expect((await ctl("config")).key).toBe(FAKE_KEY);
      await ctl("users", ANNA);
      await ctl("config", { functions: { transcribe: { status: 503, body: { grund: "anbieter" } } } });
      const client = clientErzeugen({ backendUrl: base, backendKey: FAKE_KEY, openaiUrl: "" }, new Speicher());
      expect((await client.auth.signInWithPassword(ANNA)).error).toBeNull();
      expect((await client.functions.invoke("transcribe", { body: { audio: "" } })).response?.status).toBe(503);
      expect((await ctl("requests")).map((/** @type {{ path: string }} */ r) => r.path)).toEqual(["/auth/v1/token", "/functions/v1/transcribe"]);
    } finally {
      expect(await prozess.stop()).toBe(0);
    }
  });
});
