// @vitest-environment happy-dom
import { fireEvent, screen, waitFor, within } from "@testing-library/preact";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { createCloudVerlauf } from "../../shared/backend/cloud-verlauf";
import { vorgaben } from "../../shared/einstellungen/einstellungen";
import { createKonto } from "../../shared/konto/konto";
import { angemeldet, fakeBackend } from "../../shared/testing/backend";
import { fensterZeigen } from "../testfenster";

const backend = fakeBackend();
const FRAGE =
  "Alle in der Cloud gespeicherten Transkripte und Aufnahme-Daten werden gelöscht. Der lokale Verlauf auf diesem Rechner bleibt unberührt. Fortfahren?";
const HILFE = "Entfernt alle in Ihrem Konto gespeicherten Transkripte und Aufnahme-Daten. Der lokale Verlauf bleibt unberührt.";

let bestaetigen: ReturnType<typeof vi.fn>;
beforeEach(() => {
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
  bestaetigen = vi.fn(() => true);
  vi.stubGlobal("confirm", bestaetigen);
});

const zeilen = (tabelle: string) => backend.fake.state.rows[tabelle]!;

/** The card of a signed-in user with one mirrored recording, its transcript and one event. */
async function zeigen() {
  const { client, id } = await angemeldet(backend.fake, "ich@beispiel.de");
  const cloud = createCloudVerlauf(() => client);
  const e = { ...vorgaben(), transcriptionMode: "api" as const };
  const aufnahme = await cloud.aufnahmeSpiegeln(e, "/home/ich/Aufnahmen/a.wav", 3, 1000);
  if (aufnahme.art !== "gespeichert") throw new Error("Aufnahme nicht gespiegelt");
  await cloud.transkriptSpiegeln(e, aufnahme.wert, "Hallo", "de");
  await client.from("events").insert({ user_id: id, event_name: "tab_switched", properties: {}, timestamp: new Date().toISOString() });
  const t = await fensterZeigen({}, { karte: "datenschutz", konto: createKonto(client), cloud });
  const knopf = (await screen.findByRole("button", { name: "Cloud-Daten löschen" })) as HTMLButtonElement;
  return { ...t, knopf, id };
}

const hilfe = (knopf: HTMLElement) => document.getElementById(knopf.getAttribute("aria-describedby")!)!;

describe("deleting the cloud data", () => {
  it("is offered only while signed in", async () => {
    await fensterZeigen({}, { karte: "datenschutz" });
    expect(screen.getByRole("checkbox", { name: "Anonyme Nutzungsdaten senden" })).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Cloud-Daten löschen" })).toBeNull();
  });

  it("asks first and leaves everything when the user declines", async () => {
    const { knopf } = await zeigen();
    bestaetigen.mockReturnValue(false);
    const vorher = backend.fake.requests("/rest/v1/").length;
    fireEvent.click(knopf);
    expect(bestaetigen).toHaveBeenCalledWith(FRAGE);
    await new Promise((r) => setTimeout(r, 50));
    expect(backend.fake.requests("/rest/v1/")).toHaveLength(vorher);
    expect(zeilen("recordings")).toHaveLength(1);
    expect(hilfe(knopf).textContent).toBe(HILFE);
  });

  it("deletes every row of the account, with the button disabled meanwhile, and says Gelöscht after the help text", async () => {
    const { knopf } = await zeigen();
    expect(hilfe(knopf).textContent).toBe(HILFE);
    fireEvent.click(knopf);
    await waitFor(() => expect(knopf.disabled).toBe(true));
    await waitFor(() => expect(hilfe(knopf).textContent).toBe(`${HILFE} Gelöscht.`));
    expect(knopf.disabled).toBe(false);
    expect([zeilen("transcriptions"), zeilen("recordings"), zeilen("events")]).toEqual([[], [], []]);
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("names the table that refused and its error, after the tables before it were emptied", async () => {
    const { knopf } = await zeigen();
    backend.fake.configure({
      tables: {
        events: {
          refuse: { status: 403, methods: ["DELETE"], body: { code: "42501", message: "permission denied for table events", details: null, hint: null } },
        },
      },
    });
    fireEvent.click(knopf);
    const meldung = await screen.findByRole("alert");
    expect(meldung.textContent).toBe("events: permission denied for table events (42501)");
    expect(knopf.disabled).toBe(false);
    expect(hilfe(knopf).textContent).toBe(HILFE);
    expect([zeilen("transcriptions"), zeilen("recordings"), zeilen("events").length]).toEqual([[], [], 1]);
    expect(within(meldung.parentElement!).getByRole("button", { name: "Cloud-Daten löschen" })).toBe(knopf);
  });
});
