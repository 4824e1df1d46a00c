// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createKonto, KEIN_DIENST, type Konto } from "./konto";
import { KontoProvider } from "./konto-context";
import { Kontomaske, type KontomaskeProps } from "./Kontomaske";
import { fakeBackend, type FakeBackend } from "../testing/backend";
import { Speicher } from "../testing/speicher";

const backend = fakeBackend();
let fake: FakeBackend;
beforeEach(() => {
  fake = backend.fake;
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
  // The client warns about several clients in one page; each test here is a window of its own.
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const KENNWORT = "richtig-geheim";

function zeigen(props: Partial<KontomaskeProps> = {}, konto?: Konto) {
  const speicher = new Speicher();
  const k = konto ?? backend.konto(speicher);
  const onFertig = vi.fn();
  render(
    <KontoProvider konto={k}>
      <Kontomaske onFertig={onFertig} {...props} />
    </KontoProvider>,
  );
  const email = screen.getByLabelText("E-Mail-Adresse") as HTMLInputElement;
  const kennwort = screen.getByLabelText("Kennwort") as HTMLInputElement;
  const eingeben = (e: string, p: string) => {
    fireEvent.input(email, { target: { value: e } });
    fireEvent.input(kennwort, { target: { value: p } });
  };
  const knopf = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
  return { speicher, onFertig, email, kennwort, eingeben, knopf };
}

describe("account form", () => {
  it("starts in the address field and lets both actions go only with 8 characters and an address", () => {
    const { email, eingeben, knopf } = zeigen();
    expect(document.activeElement).toBe(email);
    for (const [adresse, kennwort, frei] of [
      ["ich@beispiel.de", "1234567", false],
      ["ich@beispiel.de", "12345678", true],
      ["ich@beispiel", "12345678", false],
    ] as const) {
      eingeben(adresse, kennwort);
      expect([knopf("Anmelden").disabled, knopf("Konto anlegen").disabled]).toEqual([!frei, !frei]);
    }
  });

  it("Enter in the password field signs in with the trimmed address, busy until the session is stored", async () => {
    fake.addUser("ich@beispiel.de", KENNWORT);
    const { speicher, onFertig, email, kennwort, eingeben, knopf } = zeigen();
    eingeben("  ich@beispiel.de ", KENNWORT);
    // Twice before the page draws again, as a quick double press can.
    for (let i = 0; i < 2; i++) kennwort.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));

    await waitFor(() => expect(knopf("Moment…").disabled).toBe(true));
    expect(knopf("Konto anlegen").disabled).toBe(true);
    expect([email.disabled, kennwort.disabled]).toEqual([true, true]);

    await waitFor(() => expect(onFertig).toHaveBeenCalled());
    await waitFor(() => expect(knopf("Anmelden").disabled).toBe(false));
    await new Promise((r) => setTimeout(r, 100));
    // One sign-in for a double Enter.
    expect(onFertig).toHaveBeenCalledTimes(1);
    expect(fake.requests("/auth/v1/token").map((r) => (r.body as { email: string }).email)).toEqual(["ich@beispiel.de"]);
    const [sitzung] = fake.state.refreshTokens;
    expect(speicher.alles()).toContain(sitzung!.token);
    expect(console.log).toHaveBeenCalledWith("[KONTO] angemeldet");
  });

  it("Enter with an incomplete input sends nothing", async () => {
    const { kennwort, eingeben } = zeigen();
    eingeben("ich@beispiel.de", "1234567");
    fireEvent.keyDown(kennwort, { key: "Enter" });
    await new Promise((r) => setTimeout(r, 50));
    expect(fake.requests("/auth/v1/")).toEqual([]);
  });

  it("a sign-up that needs confirmation shows the hint and stays open", async () => {
    fake.configure({ signup: "confirm" });
    const { onFertig, eingeben, knopf } = zeigen();
    eingeben("neu@beispiel.de", KENNWORT);
    fireEvent.click(knopf("Konto anlegen"));
    expect(
      await screen.findByText(
        'Konto angelegt, aber noch nicht nutzbar: Supabase verlangt eine Bestätigung per E-Mail. Abzuschalten unter Authentication → Providers → Email → „Confirm email“.',
      ),
    ).toBeTruthy();
    expect(onFertig).not.toHaveBeenCalled();
    expect(knopf("Anmelden").disabled).toBe(false);
  });

  it("a sign-up with a session reports completion", async () => {
    const { onFertig, eingeben, knopf } = zeigen();
    eingeben("neu@beispiel.de", KENNWORT);
    fireEvent.click(knopf("Konto anlegen"));
    await waitFor(() => expect(onFertig).toHaveBeenCalledTimes(1));
    expect(console.log).toHaveBeenCalledWith("[KONTO] angelegt und angemeldet");
  });

  it("a refusal is logged and shown in the user's words; the form is free again", async () => {
    fake.addUser("ich@beispiel.de", KENNWORT);
    const { onFertig, eingeben, knopf } = zeigen();
    eingeben("ich@beispiel.de", "falsch-geraten");
    fireEvent.click(knopf("Anmelden"));
    const meldung = await screen.findByRole("alert");
    expect(meldung.textContent).toBe('Adresse oder Kennwort stimmen nicht. Falls Sie noch kein Konto haben: „Konto anlegen“.');
    expect(console.error).toHaveBeenCalledWith("[KONTO] Anmeldung fehlgeschlagen:", expect.any(Error));
    expect(onFertig).not.toHaveBeenCalled();
    expect(knopf("Anmelden").disabled).toBe(false);
    await waitFor(() => expect(document.activeElement).toBe(screen.getByLabelText("Kennwort")));
  });

  it("asks for a reset mail for the address in the field, and for an address first", async () => {
    fake.addUser("ich@beispiel.de", KENNWORT);
    const { email, eingeben, knopf } = zeigen();
    fireEvent.click(knopf("Kennwort vergessen?"));
    expect(screen.getByRole("status").textContent).toBe("Für eine neue Kennwort-E-Mail zuerst die Adresse eintragen.");
    expect(document.activeElement).toBe(email);

    eingeben(" ich@beispiel.de ", "");
    fireEvent.click(knopf("Kennwort vergessen?"));
    await screen.findByText("Falls es zu ich@beispiel.de ein Konto gibt, ist eine E-Mail zum Zurücksetzen des Kennworts unterwegs.");
    expect(fake.state.mails).toEqual([{ type: "recovery", email: "ich@beispiel.de", redirect_to: null }]);
  });

  it("without a backend it says so and offers nothing to send", () => {
    const { eingeben, knopf } = zeigen({}, createKonto(null));
    expect(screen.getByText(KEIN_DIENST)).toBeTruthy();
    eingeben("ich@beispiel.de", KENNWORT);
    expect([knopf("Anmelden").disabled, knopf("Konto anlegen").disabled, knopf("Kennwort vergessen?").disabled]).toEqual([
      true,
      true,
      true,
    ]);
  });

  it("shows the way out only when the host offers one", () => {
    zeigen();
    expect(screen.queryByRole("button", { name: "Ohne Konto fortfahren" })).toBeNull();
    cleanup();

    const onAusweg = vi.fn();
    const { knopf } = zeigen({ onAusweg, auswegErklaerung: "Diktat läuft auch so." });
    fireEvent.click(knopf("Ohne Konto fortfahren"));
    expect(onAusweg).toHaveBeenCalledTimes(1);
    expect(screen.getByText("Diktat läuft auch so.")).toBeTruthy();
    cleanup();

    zeigen({ onAusweg, auswegLabel: "Weiterhin ohne Konto" });
    expect(screen.getByRole("button", { name: "Weiterhin ohne Konto" })).toBeTruthy();
  });
});
