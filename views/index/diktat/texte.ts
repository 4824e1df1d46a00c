// What the dictation view and its controller say to the user.

export const TEXTE = {
  startFehler: (fehler: string) => `Fehler beim Starten: ${fehler}`,
  stoppFehler: (fehler: string) => `Fehler beim Stoppen: ${fehler}`,
  aufnahmeGespeichert: "Aufnahme gespeichert",
  aufnahmeAbgebrochen: "Aufnahme abgebrochen",
  transkriptionAbgebrochen: "Transkription abgebrochen",
  transkriptionFehler: (fehler: string) => `Fehler bei der Transkription: ${fehler}`,
  lokalWeiter: "Diktat läuft mit dem lokalen Modell weiter.",
  modellErsetzt: (statt: string, datei: string) => `Modell „${statt}“ fehlt — erkannt mit „${datei}“`,
  gesperrtNachDiktat: (programm: string) =>
    `Nicht eingefügt — „${programm}“ steht auf Ihrer Sperrliste. Der Text liegt in der Zwischenablage.`,
  gesperrt: (programm: string) => `Nicht eingefügt — „${programm}“ steht auf Ihrer Sperrliste.`,
  einfuegenFehler: "Einfügen fehlgeschlagen",
  inZwischenablage: "In der Zwischenablage — mit Strg+V einfügen",
  textKopiert: "Text in Zwischenablage kopiert!",

  // Steps
  schrittAufnahme: "Aufnahme",
  schrittAufnahmeLaeuft: "Aufnahme läuft",
  schrittErgebnis: "Ergebnis",
  transkribiere: (prozent: number | null) => (prozent === null ? "Transkribiere…" : `Transkribiere… ${prozent} %`),
  hinweisHalten: (kuerzel: string) => `${kuerzel} loslassen beendet und fügt an der Cursorposition ein`,
  hinweisUmschalten: (kuerzel: string) => `${kuerzel} beendet und fügt an der Cursorposition ein`,
  hinweisBereit: (kuerzel: string) => `Klicken oder ${kuerzel} drücken`,
  transkriptBeschriftung: "Transkript",
  zeichen: (n: number) => `${n} Zeichen`,
  ansehen: "ansehen",
  aendern: "ändern",
  schrittAktion: "Aktion",
  kiErgebnisBeschriftung: "Ergebnis der Aktion",

  // Quick actions on the transcript
  schnellaktionen: "Aktionen auf dem Transkript",
  rechtschreibung: "Rechtschreibung",
  nachschlagen: "Nachschlagen",
  unbenannt: "Unbenannt",
  kiLaeuft: "Wird verarbeitet…",
  keinText: "Kein Text vorhanden.",
  kiKopiert: "In Zwischenablage kopiert",

  // Action bar
  statusTranskribiere: (prozent: number | null) => (prozent === null ? "transkribiere" : `transkribiere ${prozent} %`),
  statusAufnahme: "Aufnahme",
  statusVerarbeite: "verarbeite",
  statusSchritt: (n: number) => `Schritt ${n} von 3`,
  aufnahmeStarten: "Aufnahme starten",
  beendenUndEinfuegen: "Beenden und einfügen",
  abbrechen: "Abbrechen",
  einfuegen: "Einfügen",
  kopieren: "Kopieren",
  zuruecksetzen: "Zurücksetzen",
  eingabeHinweis: "↵",
} as const;

/** Leading mark of a status line by its type. */
export const MELDUNG_ZEICHEN = {
  erfolg: "✓ ",
  fehler: "✕ ",
  warnung: "⚠ ",
  info: "ℹ ",
} as const;

/** Seconds as "m:ss". */
export function dauerAnzeige(sekunden: number): string {
  return `${Math.floor(sekunden / 60)}:${String(sekunden % 60).padStart(2, "0")}`;
}
