// @vitest-environment happy-dom
import { PostgrestError } from "@supabase/supabase-js";
import { describe, expect, it, vi } from "vitest";
import {
  backendFehlerText,
  createCloudVerlauf,
  GELOESCHT,
  NICHT_ANGEMELDET,
  nichtGeloescht,
} from "./cloud-verlauf";
import { vorgaben, type Einstellungen } from "../einstellungen/einstellungen";
import { angemeldet, fakeClient, fakeJeTest } from "../testing/backend";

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

const fake = fakeJeTest();

const einstellungen = (w: Partial<Einstellungen> = {}): Einstellungen => ({ ...vorgaben(), ...w });
const zeilen = (tabelle: string) => fake.state.rows[tabelle]!;
const restAnfragen = () => fake.requests("/rest/v1/");

describe("mirror of history rows", () => {
  it("inserts the recording and names it in the transcript row by the id the backend returned", async () => {
    const { client, id: anna } = await angemeldet(fake, "anna@example.org");
    const cloud = createCloudVerlauf(() => client);
    const log = vi.spyOn(console, "log");
    const e = einstellungen();

    // Two recordings of one path: only the returned id tells them apart.
    const pfad = "C:\\Users\\anna\\Aufnahmen\\recording_1.wav";
    const erste = await cloud.aufnahmeSpiegeln(e, pfad, 2.6, 4096);
    const zweite = await cloud.aufnahmeSpiegeln(e, pfad, 1, 100);
    expect(erste.art).toBe("gespeichert");
    expect(zweite.art).toBe("gespeichert");
    if (erste.art !== "gespeichert" || zweite.art !== "gespeichert") return;
    expect(erste.wert).not.toBe(zweite.wert);
    expect(zeilen("recordings")[0]).toMatchObject({
      id: erste.wert,
      user_id: anna,
      file_path: pfad,
      file_name: "recording_1.wav",
      duration_seconds: 3,
      file_size_bytes: 4096,
    });
    expect(log).toHaveBeenCalledWith("[useRecordings] Recording saved:", erste.wert);

    expect(await cloud.transkriptSpiegeln(e, erste.wert, "Grüße aus Köln", "de")).toEqual({ art: "gespeichert", wert: true });
    expect(zeilen("transcriptions")).toEqual([
      expect.objectContaining({
        user_id: anna,
        recording_id: erste.wert,
        text: "Grüße aus Köln",
        language: "de",
        character_count: 14,
      }),
    ]);
    expect(log).toHaveBeenCalledWith("[TRANSCRIBE] ✓ Transcription saved to DB");
  });

  it.each<[string, Einstellungen | null]>([
    ["local recognition, mirror on", einstellungen({ transcriptionMode: "local", cloudVerlauf: true })],
    ["mirror off", einstellungen({ cloudVerlauf: false, transcriptionMode: "api" })],
    ["no settings record", null],
  ])("sends no request at all with %s", async (_, e) => {
    const { client } = await angemeldet(fake, "anna@example.org");
    const cloud = createCloudVerlauf(() => client);
    fake.state.requests.length = 0;
    expect(await cloud.aufnahmeSpiegeln(e, "/a.wav", 1, 1)).toEqual({ art: "aus" });
    expect(await cloud.transkriptSpiegeln(e, "00000000-0000-4000-8000-000000000000", "x", "de")).toEqual({ art: "aus" });
    expect(fake.state.requests).toEqual([]);
  });

  it("without a signed-in user warns and writes nothing", async () => {
    const warnung = vi.spyOn(console, "warn");
    const cloud = createCloudVerlauf(() => fakeClient(fake));
    expect(await cloud.aufnahmeSpiegeln(einstellungen(), "/a.wav", 1, 1)).toEqual({ art: "aus" });
    expect(warnung).toHaveBeenCalledWith("Cannot add recording: User not logged in");
    expect(restAnfragen()).toEqual([]);
  });

  it("a refused insert is a value with the backend's text, logged", async () => {
    const { client } = await angemeldet(fake, "anna@example.org");
    const fehler = vi.spyOn(console, "error");
    fake.configure({
      tables: { recordings: { refuse: { status: 403, body: { code: "42501", message: "permission denied for table recordings", details: null, hint: null } } } },
    });
    const r = await createCloudVerlauf(() => client).aufnahmeSpiegeln(einstellungen(), "/a.wav", 1, 1);
    expect(r).toEqual({ art: "fehler", fehler: "permission denied for table recordings (42501)" });
    expect(fehler).toHaveBeenCalledWith("[useRecordings] Error adding recording:", "permission denied for table recordings (42501)");
  });
});

describe("deleting the account's cloud data", () => {
  // Anna's and Bert's rows in all three tables, each written by its owner.
  async function zweiKonten() {
    const anna = await angemeldet(fake, "anna@example.org");
    const bert = await angemeldet(fake, "bert@example.org");
    for (const k of [anna, bert]) {
      const cloud = createCloudVerlauf(() => k.client);
      const r = await cloud.aufnahmeSpiegeln(einstellungen(), "/a.wav", 1, 1);
      if (r.art !== "gespeichert") throw new Error("recording row not written");
      await cloud.transkriptSpiegeln(einstellungen(), r.wert, "Hallo", "de");
      const { error } = await k.client
        .from("events")
        .insert({ user_id: k.id, event_name: "x", properties: {}, timestamp: new Date().toISOString() });
      if (error) throw error;
    }
    fake.state.requests.length = 0;
    return { anna, bert };
  }
  const vonWem = (tabelle: string, id: string) => zeilen(tabelle).filter((z) => z.user_id === id).length;
  const loeschAnfragen = () => restAnfragen().filter((a) => a.method === "DELETE");

  it("empties the user's tables in order and leaves other accounts alone", async () => {
    const { anna, bert } = await zweiKonten();
    const log = vi.spyOn(console, "log");
    expect(await createCloudVerlauf(() => anna.client).loeschen()).toEqual({ ok: true, meldung: GELOESCHT });
    expect(loeschAnfragen().map((a) => [a.path, a.query.user_id])).toEqual([
      ["/rest/v1/transcriptions", `eq.${anna.id}`],
      ["/rest/v1/recordings", `eq.${anna.id}`],
      ["/rest/v1/events", `eq.${anna.id}`],
    ]);
    for (const t of ["transcriptions", "recordings", "events"]) {
      expect([t, vonWem(t, anna.id), vonWem(t, bert.id)]).toEqual([t, 0, 1]);
    }
    expect(log).toHaveBeenCalledWith("[CLOUD] Daten dieses Kontos in Supabase gelöscht");
  });

  it("stops at a refused table and names it, after the tables before it were emptied", async () => {
    const { anna } = await zweiKonten();
    fake.configure({
      tables: {
        events: {
          refuse: {
            status: 403,
            body: { code: "42501", message: "permission denied for table events", details: null, hint: null },
            methods: ["DELETE"],
          },
        },
      },
    });
    expect(await createCloudVerlauf(() => anna.client).loeschen()).toEqual({
      ok: false,
      meldung: "events: permission denied for table events (42501)",
    });
    expect([vonWem("transcriptions", anna.id), vonWem("recordings", anna.id), vonWem("events", anna.id)]).toEqual([0, 0, 1]);
  });

  it("says so when the backend answers success but the rows are still there", async () => {
    const { anna } = await zweiKonten();
    fake.configure({ tables: { recordings: { noDeletePolicy: true } } });
    expect(await createCloudVerlauf(() => anna.client).loeschen()).toEqual({ ok: false, meldung: nichtGeloescht("recordings") });
    expect(nichtGeloescht("recordings")).toMatch(/^recordings: nichts gelöscht/);
    expect([vonWem("transcriptions", anna.id), vonWem("recordings", anna.id), vonWem("events", anna.id)]).toEqual([0, 1, 1]);
    expect(loeschAnfragen().map((a) => a.path)).toEqual(["/rest/v1/transcriptions", "/rest/v1/recordings"]);
  });

  it("a table without delete policy but without rows of the user is no failure", async () => {
    const { client } = await angemeldet(fake, "anna@example.org");
    fake.configure({ tables: { events: { noDeletePolicy: true } } });
    expect(await createCloudVerlauf(() => client).loeschen()).toEqual({ ok: true, meldung: GELOESCHT });
  });

  it("without a signed-in user reports so and asks no table", async () => {
    expect(await createCloudVerlauf(() => fakeClient(fake)).loeschen()).toEqual({ ok: false, meldung: NICHT_ANGEMELDET });
    expect(await createCloudVerlauf(() => null).loeschen()).toEqual({ ok: false, meldung: NICHT_ANGEMELDET });
    expect(restAnfragen()).toEqual([]);
  });
});
