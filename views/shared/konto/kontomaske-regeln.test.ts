import { AuthRetryableFetchError } from "@supabase/supabase-js";
import { describe, expect, it } from "vitest";
import { eingabeGueltig, fehlerText } from "./kontomaske-regeln";

describe("account form input", () => {
  const ACHT = "12345678";
  it.each([
    ["ich@beispiel.de", ACHT, true],
    ["ich@beispiel.de", "1234567", false],
    ["  ich@beispiel.de \t", ACHT, true],
    ["vor.name+tag@mail.beispiel.de", ACHT, true],
    ["ich@beispiel", ACHT, false],
    ["ich@.de", ACHT, false],
    ["ich@beispiel.", ACHT, false],
    ["@beispiel.de", ACHT, false],
    ["ich@@beispiel.de", ACHT, false],
    ["ich@bei@spiel.de", ACHT, false],
    ["i ch@beispiel.de", ACHT, false],
    ["ich@beispiel .de", ACHT, false],
    ["", ACHT, false],
    // The password is taken as typed: spaces count.
    ["ich@beispiel.de", "       x", true],
  ])("%j with a password of %j → %s", (email, kennwort, gueltig) => {
    expect(eingabeGueltig(email, kennwort)).toBe(gueltig);
  });
});

describe("account error texts", () => {
  // Where a message matches several rules the earlier one wins.
  it.each([
    ["TypeError: fetch failed", "Keine Verbindung. Für die Einrichtung wird einmalig Internet benötigt."],
    ["Too Many Requests", "Zu viele Versuche in kurzer Zeit. Bitte einen Moment warten."],
    [
      "Invalid login credentials: password mismatch",
      'Adresse oder Kennwort stimmen nicht. Falls Sie noch kein Konto haben: „Konto anlegen“.',
    ],
    ["Password should be at least 8 characters.", "Das Kennwort wurde abgelehnt: Password should be at least 8 characters."],
    ["Anonymous sign-ins are disabled", expect.stringContaining("Neue Konten sind in diesem Supabase-Projekt abgeschaltet")],
    ["Unable to validate email address: invalid format", "Unable to validate email address: invalid format"],
  ])("%j", (meldung, text) => {
    expect(fehlerText(new Error(meldung))).toEqual(text);
  });

  it("a request without an answer is the connection's fault whatever the web view calls it", () => {
    expect(fehlerText(new AuthRetryableFetchError("Load failed", 0))).toBe(
      "Keine Verbindung. Für die Einrichtung wird einmalig Internet benötigt.",
    );
    // An answer came, just a poor one: the message stands.
    expect(fehlerText(new AuthRetryableFetchError("Bad Gateway", 502))).toBe("Bad Gateway");
  });

  it("shows what a thrown non-error carries", () => {
    expect(fehlerText("kaputt")).toBe("kaputt");
    expect(fehlerText({ status: 500 })).toBe('{"status":500}');
  });
});
