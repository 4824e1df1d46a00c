// The situations the text view answers by, and the user's own prompt texts for them.
//
//   const baum = baumLesen(localStorage);                 // once, when the text view opens
//   for (const b of blaetter(vorlagenLesen(localStorage))) feld(pfadText(b.pfad), b.vorlage ?? b.eingebaut);
//   vorlageSetzen(localStorage, "Formell", "Bitte sehr förmlich.");   // "" removes it again
//
// An override is keyed by the leaf's label alone, so every leaf with that label takes it:
// "Formell" under "Zustimmen" and under "Ablehnen" share one text. A label that names a
// branch somewhere ("Zustimmen" under "E-Mail") changes only the leaves of that name.

export interface Situation {
  label: string;
  /** Set on a leaf (possibly ""); a branch has children instead. */
  prompt?: string;
  kinder?: readonly Situation[];
}

/** What each level of chips is called, from the top. */
export const EBENEN = ["Kontext", "Aktion", "Ton"] as const;

export const VORLAGEN_SCHLUESSEL = "wortfang-selection-prompts";

export type Vorlagen = Record<string, string>;

type Speicher = Pick<Storage, "getItem" | "setItem">;

const blatt = (label: string, prompt: string): Situation => ({ label, prompt });
const zweig = (label: string, kinder: Situation[]): Situation => ({ label, kinder });

export const EINGEBAUTER_BAUM: readonly Situation[] = [
  zweig("E-Mail", [
    zweig("Zustimmen", [
      blatt("Formell", "Bitte zustimmend und formell-professionell antworten."),
      blatt("Informell", "Bitte zustimmend und locker-persönlich antworten."),
    ]),
    zweig("Ablehnen", [
      blatt("Formell", "Bitte höflich ablehnen, formell-professioneller Ton."),
      blatt("Informell", "Bitte höflich ablehnen, lockerer Ton."),
    ]),
    blatt("Termin bestätigen", "Bitte den genannten Termin bestätigen."),
    blatt("Rückfrage stellen", "Bitte eine höfliche Rückfrage zu den offenen Punkten stellen."),
  ]),
  zweig("Chat / Slack", [
    blatt("Zustimmen", "Kurz und direkt zustimmen."),
    blatt("Ablehnen", "Kurz und direkt ablehnen."),
    blatt("Kurz & knapp", "Bitte kurz und direkt antworten, kein Fließtext."),
  ]),
  zweig("Dokument / Aufgabe", [
    blatt("Zusammenfassen", "Bitte den Inhalt kurz zusammenfassen."),
    blatt("Feedback geben", "Bitte konstruktives Feedback zum Inhalt geben."),
    blatt("Überarbeiten", "Bitte den Text überarbeiten und verbessern."),
  ]),
  blatt("Sonstiges", ""),
];

export const istBlatt = (s: Situation): boolean => s.prompt !== undefined;

/** The stored overrides; {} when there are none or they cannot be read. Values that are no text are skipped. */
export function vorlagenLesen(speicher: Pick<Storage, "getItem">): Vorlagen {
  let roh: unknown;
  try {
    roh = JSON.parse(speicher.getItem(VORLAGEN_SCHLUESSEL) ?? "{}");
  } catch {
    return {};
  }
  if (typeof roh !== "object" || roh === null || Array.isArray(roh)) return {};
  return Object.fromEntries(Object.entries(roh).filter(([, v]) => typeof v === "string")) as Vorlagen;
}

/** The tree with every leaf whose label has an override taking its text. */
export function mitVorlagen(vorlagen: Vorlagen, baum: readonly Situation[] = EINGEBAUTER_BAUM): Situation[] {
  return baum.map((s) =>
    s.kinder
      ? { label: s.label, kinder: mitVorlagen(vorlagen, s.kinder) }
      : { label: s.label, prompt: Object.hasOwn(vorlagen, s.label) ? vorlagen[s.label] : s.prompt },
  );
}

/** The tree the text view shows. */
export function baumLesen(speicher: Pick<Storage, "getItem">): Situation[] {
  return mitVorlagen(vorlagenLesen(speicher));
}

export interface Blatt {
  /** Labels from the top down to the leaf. */
  pfad: string[];
  eingebaut: string;
  /** The stored override, if any. */
  vorlage?: string;
}

/** Every leaf in tree order, for the settings window's list of prompt texts. */
export function blaetter(vorlagen: Vorlagen = {}, baum: readonly Situation[] = EINGEBAUTER_BAUM, ueber: string[] = []): Blatt[] {
  return baum.flatMap((s): Blatt[] => {
    const pfad = [...ueber, s.label];
    if (s.kinder) return blaetter(vorlagen, s.kinder, pfad);
    const b: Blatt = { pfad, eingebaut: s.prompt ?? "" };
    if (Object.hasOwn(vorlagen, s.label)) b.vorlage = vorlagen[s.label];
    return [b];
  });
}

export const pfadText = (pfad: readonly string[]): string => pfad.join(" → ");

/** Stores `text` for every leaf called `label`; an empty text removes the override. */
export function vorlageSetzen(speicher: Speicher, label: string, text: string): void {
  const vorlagen = vorlagenLesen(speicher);
  if (text === "") delete vorlagen[label];
  else vorlagen[label] = text;
  speicher.setItem(VORLAGEN_SCHLUESSEL, JSON.stringify(vorlagen));
}
