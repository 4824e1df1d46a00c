import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createKonto, KEIN_DIENST, NICHT_ANGEMELDET, OHNE_SITZUNG, type Konto } from "./konto";
import { fehlerText } from "./kontomaske-regeln";
import { fakeBackend, type FakeBackend } from "../testing/backend";
import { Speicher } from "../testing/speicher";

const backend = fakeBackend();
const konto = (speicher?: Storage) => backend.konto(speicher);
let fake: FakeBackend;
beforeEach(() => {
  fake = backend.fake;
});
afterEach(() => vi.restoreAllMocks());

const KENNWORT = "richtig-geheim";

describe("session", () => {
  it("sign-in with a padded address keeps the session in the given storage; sign-out removes it", async () => {
    const nutzer = fake.addUser("ich@beispiel.de", KENNWORT);
    const speicher = new Speicher();
    const k = konto(speicher);
    expect(await k.zustand()).toEqual(OHNE_SITZUNG);
    expect(await k.zugangsToken()).toEqual({ grund: NICHT_ANGEMELDET });

    const sitzung = await k.anmelden("  ich@beispiel.de\t", KENNWORT);
    expect(fake.requests("/auth/v1/token").map((r) => r.body)).toEqual([
      expect.objectContaining({ email: "ich@beispiel.de", password: KENNWORT }),
    ]);
    expect(speicher.alles()).toContain(sitzung.refresh_token);

    // Another client over the same storage is another window: it finds the session.
    const anderesFenster = konto(speicher);
    expect(await anderesFenster.zustand()).toEqual({
      sitzung: true,
      email: "ich@beispiel.de",
      zugangsToken: sitzung.access_token,
    });
    const token = await anderesFenster.zugangsToken();
    expect(token).toEqual({ token: sitzung.access_token });
    expect(await anderesFenster.hatSitzung()).toBe(true);
    expect(JSON.parse(atob(sitzung.access_token.split(".")[1]!)).sub).toBe(nutzer.id);

    await k.abmelden();
    expect(speicher.alles()).not.toContain(sitzung.refresh_token);
    expect(await anderesFenster.zustand()).toEqual(OHNE_SITZUNG);
  });

  it("sign-up answers the session, or none while the address awaits its confirmation", async () => {
    const sofort = await konto().anlegen(" neu@beispiel.de ", KENNWORT);
    expect(sofort?.user.email).toBe("neu@beispiel.de");

    fake.configure({ signup: "confirm" });
    const speicher = new Speicher();
    const k = konto(speicher);
    expect(await k.anlegen("spaeter@beispiel.de", KENNWORT)).toBeNull();
    expect(await k.hatSitzung()).toBe(false);
  });

  it("the confirmation and reset mails carry no address of the program's own", async () => {
    fake.configure({ signup: "confirm" });
    const k = konto();
    await k.anlegen("neu@beispiel.de", KENNWORT);
    await k.kennwortZuruecksetzen(" neu@beispiel.de ");
    expect(fake.state.mails).toEqual([
      { type: "signup", email: "neu@beispiel.de", redirect_to: null },
      { type: "recovery", email: "neu@beispiel.de", redirect_to: null },
    ]);
    for (const r of [...fake.requests("/auth/v1/signup"), ...fake.requests("/auth/v1/recover")]) {
      expect(JSON.stringify(r)).not.toMatch(/wortfang:|redirect/i);
    }
  });

  it("a session the backend no longer refreshes counts as none and says so in the log", async () => {
    const fehler = vi.spyOn(console, "error").mockImplementation(() => {});
    fake.addUser("ich@beispiel.de", KENNWORT);
    fake.configure({ accessTokenSeconds: 1 });
    const k = konto();
    const { expires_at } = await k.anmelden("ich@beispiel.de", KENNWORT);
    // Until the access token has run out the client still hands out the session.
    await new Promise((r) => setTimeout(r, expires_at! * 1000 - Date.now() + 50));
    // The backend forgets every session: the stored refresh token is refused.
    await fetch(`${fake.url}/__fake/reset`, { method: "POST" });

    expect(await k.hatSitzung()).toBe(false);
    expect(await k.zustand()).toEqual(OHNE_SITZUNG);
    expect(await k.zugangsToken()).toEqual({ grund: NICHT_ANGEMELDET });
    expect(fehler).toHaveBeenCalledWith("[KONTO] Sitzung nicht lesbar:", expect.anything());
  });

  it("without a backend there is no session and every operation names the missing service", async () => {
    const k = createKonto(null);
    expect(k.eingerichtet).toBe(false);
    expect(await k.zustand()).toEqual(OHNE_SITZUNG);
    expect(await k.zugangsToken()).toEqual({ grund: NICHT_ANGEMELDET });
    await expect(k.anmelden("ich@beispiel.de", KENNWORT)).rejects.toThrow(KEIN_DIENST);
    await expect(k.kennwortZuruecksetzen("ich@beispiel.de")).rejects.toThrow(KEIN_DIENST);
  });
});

describe("what the account form shows for the backend's refusals", () => {
  it.each<[string, (f: FakeBackend) => void, (k: Konto) => Promise<unknown>, string | RegExp]>([
    [
      "wrong password",
      (f) => f.addUser("ich@beispiel.de", KENNWORT),
      (k) => k.anmelden("ich@beispiel.de", "falsch-geraten"),
      'Adresse oder Kennwort stimmen nicht. Falls Sie noch kein Konto haben: „Konto anlegen“.',
    ],
    [
      "unknown address",
      () => {},
      (k) => k.anmelden("niemand@beispiel.de", KENNWORT),
      'Adresse oder Kennwort stimmen nicht. Falls Sie noch kein Konto haben: „Konto anlegen“.',
    ],
    [
      "rate limit",
      (f) => f.configure({ rateLimit: 1 }),
      (k) => k.anmelden("ich@beispiel.de", KENNWORT),
      "Zu viele Versuche in kurzer Zeit. Bitte einen Moment warten.",
    ],
    [
      "existing user",
      (f) => f.addUser("ich@beispiel.de", KENNWORT),
      (k) => k.anlegen("ich@beispiel.de", "ein-anderes"),
      "Zu dieser Adresse gibt es bereits ein Konto. Bitte anmelden.",
    ],
    [
      "sign-ups disabled",
      (f) => f.configure({ signup: "disabled" }),
      (k) => k.anlegen("neu@beispiel.de", KENNWORT),
      'Neue Konten sind in diesem Supabase-Projekt abgeschaltet (Authentication → Providers → Email → „Allow new users to sign up“).',
    ],
    [
      "weak password",
      (f) => f.configure({ minPasswordLength: 12 }),
      (k) => k.anlegen("neu@beispiel.de", "nur-acht"),
      /^Das Kennwort wurde abgelehnt: .*12/,
    ],
  ])("%s", async (_name, vorbereiten, aktion, text) => {
    vorbereiten(fake);
    const fehler = await aktion(konto()).then(
      () => null,
      (e: unknown) => e,
    );
    expect(fehler).toBeInstanceOf(Error);
    if (typeof text === "string") expect(fehlerText(fehler)).toBe(text);
    else expect(fehlerText(fehler)).toMatch(text);
  });

  it("an unreachable backend", async () => {
    const fehler = await backend
      .konto(new Speicher(), await backend.totesZiel())
      .anmelden("ich@beispiel.de", KENNWORT)
      .catch((e: unknown) => e);
    expect(fehlerText(fehler)).toBe("Keine Verbindung. Für die Einrichtung wird einmalig Internet benötigt.");
  });
});
