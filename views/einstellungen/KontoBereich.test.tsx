// @vitest-environment happy-dom
import { act, fireEvent, screen, waitFor, within } from "@testing-library/preact";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { createKonto } from "../shared/konto/konto";
import { fakeBackend } from "../shared/testing/backend";
import { Speicher } from "../shared/testing/speicher";
import { KONTO_HINWEIS } from "./KontoBereich";
import { fensterZeigen } from "./testfenster";

const backend = fakeBackend();
const KENNWORT = "richtig-geheim";

beforeEach(() => {
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
  // The client warns about several clients in one page; each account here is a window of its own.
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

/** The window on its account area, over the fake; signed in as `email` when given. */
async function zeigen(email?: string) {
  const speicher = new Speicher();
  backend.fake.addUser("ich@beispiel.de", KENNWORT);
  const konto = backend.konto(speicher);
  if (email) await konto.anmelden(email, KENNWORT);
  const t = await fensterZeigen({}, { tab: "konto", konto });
  const karte = screen.getByRole("region", { name: "Konto" });
  await waitFor(() => expect(within(karte).queryByText("Lade …")).toBeNull());
  return { ...t, speicher, konto, karte };
}

const knopf = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const dialog = () => screen.queryByRole("dialog", { name: "Anmelden" });

describe("account card", () => {
  it("signed in: the address, Abmelden and the note", async () => {
    const { karte } = await zeigen("ich@beispiel.de");
    expect(within(karte).getByText("ich@beispiel.de")).toBeTruthy();
    expect(within(karte).getByRole("button", { name: "Abmelden" })).toBeTruthy();
    expect(within(karte).queryByRole("button", { name: "Jetzt anmelden" })).toBeNull();
    expect(within(karte).getByText(KONTO_HINWEIS)).toBeTruthy();
    expect(KONTO_HINWEIS).toBe(
      'Wo Ihr Diktat gerechnet wird — auf diesem Rechner oder über WortFang — steht in den Einstellungen unter „Diktat".',
    );
  });

  it("signed out: nicht angemeldet and the way to sign in, no Abmelden", async () => {
    const { karte } = await zeigen();
    expect(within(karte).getByText("nicht angemeldet")).toBeTruthy();
    expect(within(karte).getByRole("button", { name: "Jetzt anmelden" })).toBeTruthy();
    expect(within(karte).queryByRole("button", { name: "Abmelden" })).toBeNull();
    expect(within(karte).getByText(KONTO_HINWEIS)).toBeTruthy();
  });

  it("signs out through the account, ends the stored session and lets the panel offer the account again", async () => {
    const t = await zeigen("ich@beispiel.de");
    expect(t.speicher.length).toBe(1);
    fireEvent.click(knopf("Abmelden"));
    await waitFor(() => expect(within(t.karte).getByText("nicht angemeldet")).toBeTruthy());
    expect(knopf("Jetzt anmelden")).toBeTruthy();
    expect(t.speicher.length).toBe(0);
    expect(backend.fake.requests("/auth/v1/logout")).toHaveLength(1);
    await waitFor(() => expect(t.datei()).toMatchObject({ ohneKonto: true }));
  });

  it.each([
    [
      "the service refuses",
      async () => {
        backend.fake.configure({ rateLimit: 1 });
        return undefined;
      },
      /^Abmelden fehlgeschlagen: .*rate limit/i,
    ],
    [
      "no connection",
      () => backend.totesZiel(),
      /^Abmelden fehlgeschlagen: Keine Verbindung zum Dienst\. Bitte später noch einmal versuchen\.$/,
    ],
  ])("a failed sign-out says why in German and keeps the session: %s", async (_, vorbereiten, text) => {
    const speicher = new Speicher();
    backend.fake.addUser("ich@beispiel.de", KENNWORT);
    await backend.konto(speicher).anmelden("ich@beispiel.de", KENNWORT);
    const ziel = await vorbereiten();
    // The same stored session, seen by a window whose client talks to `ziel`.
    const t = await fensterZeigen({}, { tab: "konto", konto: backend.konto(speicher, ziel) });
    fireEvent.click(await screen.findByRole("button", { name: "Abmelden" }));
    expect(knopf("Abmelden").disabled).toBe(true);
    expect((await screen.findByRole("alert")).textContent).toMatch(text);
    expect(knopf("Abmelden").disabled).toBe(false);
    expect(screen.getByText("ich@beispiel.de")).toBeTruthy();
    expect(speicher.length).toBe(1);
    expect(t.datei()).not.toHaveProperty("ohneKonto");
  });
});

describe("sign-in dialog", () => {
  it("opens over the window as a labelled modal with the focus in the address field, and keeps the keyboard inside", async () => {
    await zeigen();
    knopf("Jetzt anmelden").focus();
    fireEvent.click(knopf("Jetzt anmelden"));
    const d = dialog()!;
    expect(d.getAttribute("aria-modal")).toBe("true");
    expect(document.activeElement).toBe(within(d).getByLabelText("E-Mail-Adresse"));

    const zu = within(d).getByRole("button", { name: "Schließen" });
    const letztes = within(d).getByRole("button", { name: "Kennwort vergessen?" });
    letztes.focus();
    fireEvent.keyDown(letztes, { key: "Tab" });
    expect(document.activeElement).toBe(zu);
    fireEvent.keyDown(zu, { key: "Tab", shiftKey: true });
    expect(document.activeElement).toBe(letztes);
    // Focus that lands behind it is taken back in.
    act(() => screen.getByRole("button", { name: "Daten" }).focus());
    expect(d.contains(document.activeElement)).toBe(true);
    // The search behind it stays where it is.
    act(() => void globalThis.dispatchEvent(new KeyboardEvent("keydown", { key: "f", ctrlKey: true, cancelable: true })));
    expect(screen.queryByRole("searchbox")).toBeNull();
    expect(dialog()).not.toBeNull();
  });

  it.each([
    ["Escape", (d: HTMLElement) => fireEvent.keyDown(within(d).getByLabelText("Kennwort"), { key: "Escape" })],
    ["the close button", (d: HTMLElement) => fireEvent.click(within(d).getByRole("button", { name: "Schließen" }))],
    ["a click beside it", (d: HTMLElement) => fireEvent.mouseDown(d.parentElement!)],
  ])("closes by %s and gives the focus back to the opener", async (_, schliessen) => {
    const t = await zeigen();
    const opener = knopf("Jetzt anmelden");
    opener.focus();
    fireEvent.click(opener);
    const d = dialog()!;
    fireEvent.mouseDown(within(d).getByLabelText("E-Mail-Adresse"));
    expect(dialog()).not.toBeNull();
    schliessen(d);
    expect(dialog()).toBeNull();
    expect(t.fenster.stand().anmeldungOffen).toBe(false);
    await waitFor(() => expect(document.activeElement).toBe(opener));
  });

  it("signs in through the form, closes, and the card shows the address with the focus on it", async () => {
    const t = await zeigen();
    knopf("Jetzt anmelden").focus();
    fireEvent.click(knopf("Jetzt anmelden"));
    const d = dialog()!;
    fireEvent.input(within(d).getByLabelText("E-Mail-Adresse"), { target: { value: " ich@beispiel.de " } });
    fireEvent.input(within(d).getByLabelText("Kennwort"), { target: { value: KENNWORT } });
    fireEvent.click(within(d).getByRole("button", { name: "Anmelden" }));

    await waitFor(() => expect(dialog()).toBeNull());
    const karte = screen.getByRole("region", { name: "Konto" });
    await waitFor(() => expect(within(karte).getByText("ich@beispiel.de")).toBeTruthy());
    expect(within(karte).getByRole("button", { name: "Abmelden" })).toBeTruthy();
    // "Jetzt anmelden" went away with the sign-in: the keyboard lands on its card.
    await waitFor(() => expect(document.activeElement).toBe(karte));
    expect(t.fenster.stand().anmeldungOffen).toBe(false);
  });

  it("stays open with the form's message when the sign-in is refused", async () => {
    await zeigen();
    fireEvent.click(knopf("Jetzt anmelden"));
    const d = dialog()!;
    fireEvent.input(within(d).getByLabelText("E-Mail-Adresse"), { target: { value: "ich@beispiel.de" } });
    fireEvent.input(within(d).getByLabelText("Kennwort"), { target: { value: "falsches-kennwort" } });
    fireEvent.click(within(d).getByRole("button", { name: "Anmelden" }));
    expect((await within(d).findByRole("alert")).textContent).toContain("Adresse oder Kennwort stimmen nicht.");
    expect(dialog()).not.toBeNull();
    expect(screen.getByText("nicht angemeldet")).toBeTruthy();
  });

  it("closes by itself once another window signed in", async () => {
    const speicher = new Speicher();
    backend.fake.addUser("ich@beispiel.de", KENNWORT);
    await fensterZeigen({}, { tab: "konto", konto: backend.konto(speicher) });
    fireEvent.click(await screen.findByRole("button", { name: "Jetzt anmelden" }));
    expect(dialog()).not.toBeNull();
    await act(async () => void (await backend.konto(speicher).anmelden("ich@beispiel.de", KENNWORT)));
    await waitFor(() => expect(dialog()).toBeNull());
    expect(screen.getByText("ich@beispiel.de")).toBeTruthy();
  });

  it("says so in the form when this installation has no service", async () => {
    await fensterZeigen({}, { tab: "konto", konto: createKonto(null) });
    fireEvent.click(await screen.findByRole("button", { name: "Jetzt anmelden" }));
    expect(within(dialog()!).getByText(/kein Dienst eingerichtet/)).toBeTruthy();
  });
});
