// What the text and the screenshot view say to the user.

export const TEXTE = {
  // Both views
  statusGeneriert: "generiert",
  statusSchritt: (n: number) => `Schritt ${n} von 3`,
  weiter: "Weiter",
  ausfuehren: "Ausführen",
  generiertKnopf: "Generiert…",
  eingabeHinweis: "↵",
  kopieren: "Kopieren",
  kopiert: "Kopiert!",
  aendern: "ändern",
  zuruecksetzen: "Zurücksetzen",
  schrittErgebnis: "Ergebnis",
  ergebnisBeschriftung: "Antwort",

  // Text view
  textSchrittQuelle: "Welcher Text?",
  textPlatzhalter: "Text einfügen oder eingeben…",
  textHinweis: "Der Inhalt der Zwischenablage wird beim Öffnen automatisch übernommen.",
  quelle: "Quelle",
  quelleWert: (ausZwischenablage: boolean, zeichen: number) =>
    `${ausZwischenablage ? "aus Zwischenablage" : "eingegeben"}, ${zeichen} Zeichen`,
  textSchrittAktion: "Was soll damit passieren?",
  zusatzPlatzhalter: "Zusätzlicher Kontext (optional)…",
  aktion: "Aktion",
  ohneVorgabe: "ohne Vorgabe",
  neuAusfuehren: "Neu ausführen",
  textFehlt: "Text fehlt.",

  // Screenshot view
  bildSchritt: "Bereich bestätigen",
  bildAlt: "Ausschnitt",
  bereich: "Bereich",
  bereichWert: "Ausschnitt übernommen",
  ansehen: "ansehen",
  frageSchritt: "Was möchten Sie wissen?",
  fragePlatzhalter: "z. B. Fasse die Tabelle zusammen",
  schnellfragen: "Schnellfragen",
  frage: "Frage",
  ohneFrage: "ohne Frage",
  neuAufnehmen: "Neu aufnehmen",
  keinScreenshot: "Kein Screenshot vorhanden",
  screenshotMachen: "Screenshot machen",
  statusKeinBild: "Kein Bild",
  screenshotFehlt: "Screenshot fehlt.",
} as const;

/** Screenshot quick questions: chip label → the question it fills in. */
export const SCHNELLFRAGEN: ReadonlyArray<readonly [string, string]> = [
  ["Text erkennen", "Gib den gesamten Text im Bild wörtlich wieder."],
  ["Erklären", "Erkläre, was auf dem Bild zu sehen ist."],
  ["Übersetzen", "Übersetze den Text im Bild ins Deutsche."],
  ["Zusammenfassen", "Fasse den Inhalt des Bildes kurz zusammen."],
];
