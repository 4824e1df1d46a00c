// The account form's rules, apart from its drawing: when the input is complete, and what a
// failed sign-in, sign-up or reset tells the user.

import { isAuthRetryableFetchError } from "@supabase/supabase-js";

export const KONTOMASKE_TEXTE = {
  email: "E-Mail-Adresse",
  emailBeispiel: "name@beispiel.de",
  kennwort: "Kennwort",
  kennwortHinweis: "mindestens 8 Zeichen",
  anmelden: "Anmelden",
  moment: "Moment…",
  anlegen: "Konto anlegen",
  vergessen: "Kennwort vergessen?",
  ausweg: "Ohne Konto fortfahren",
  bestaetigen:
    'Konto angelegt, aber noch nicht nutzbar: Supabase verlangt eine Bestätigung per E-Mail. Abzuschalten unter Authentication → Providers → Email → „Confirm email“.',
  zuruecksetzenUnterwegs: (email: string) =>
    `Falls es zu ${email} ein Konto gibt, ist eine E-Mail zum Zurücksetzen des Kennworts unterwegs.`,
  zuruecksetzenBrauchtAdresse: "Für eine neue Kennwort-E-Mail zuerst die Adresse eintragen.",
} as const;

export const MINDESTLAENGE_KENNWORT = 8;

/** Local part, "@", domain with a dot inside; no whitespace or second "@" anywhere. */
export function adresseGueltig(email: string): boolean {
  return /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(email.trim());
}

export function eingabeGueltig(email: string, kennwort: string): boolean {
  return adresseGueltig(email) && kennwort.length >= MINDESTLAENGE_KENNWORT;
}

// First match wins; the backend's own message decides.
const REGELN: ReadonlyArray<[readonly string[], (meldung: string) => string]> = [
  [["fetch", "network"], () => "Keine Verbindung. Für die Einrichtung wird einmalig Internet benötigt."],
  [["rate limit", "too many"], () => "Zu viele Versuche in kurzer Zeit. Bitte einen Moment warten."],
  [
    ["invalid login", "invalid credentials"],
    () => 'Adresse oder Kennwort stimmen nicht. Falls Sie noch kein Konto haben: „Konto anlegen“.',
  ],
  [
    ["already registered", "already exists", "user_already"],
    () => "Zu dieser Adresse gibt es bereits ein Konto. Bitte anmelden.",
  ],
  [["password"], (m) => `Das Kennwort wurde abgelehnt: ${m}`],
  [
    ["signup", "disabled", "not allowed"],
    () =>
      'Neue Konten sind in diesem Supabase-Projekt abgeschaltet (Authentication → Providers → Email → „Allow new users to sign up“).',
  ],
];

export function fehlermeldung(fehler: unknown): string {
  if (fehler instanceof Error) return fehler.message;
  if (typeof fehler === "string") return fehler;
  try {
    return JSON.stringify(fehler) ?? String(fehler);
  } catch {
    return String(fehler);
  }
}

// A request that never got an answer: the client says so by its error's kind and status 0, while
// the message is the web view's own ("Load failed" in WebKit) and names neither fetch nor network.
function ohneAntwort(fehler: unknown): boolean {
  return isAuthRetryableFetchError(fehler) && fehler.status === 0;
}

/** The text the form shows for a failed account operation. */
export function fehlerText(fehler: unknown): string {
  const meldung = fehlermeldung(fehler);
  const klein = meldung.toLowerCase();
  const regel = ohneAntwort(fehler) ? REGELN[0] : REGELN.find(([teile]) => teile.some((t) => klein.includes(t)));
  return regel ? regel[1](meldung) : meldung;
}
