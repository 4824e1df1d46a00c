// What the panel's frame says to the user. The dictation view keeps its own texts beside it.

export const TEXTE = {
  tabs: {
    mic: "Aufnahme",
    text: "Text",
    screenshot: "Screenshot",
  },
  tabsLabel: "Ansichten",
  einstellungen: "Einstellungen",
  schliessen: "Fenster schließen",
  schliessenTipp: "Schließen — läuft im Infobereich weiter",

  kuerzelBelegt: (kuerzel: string) =>
    `Das Tastenkürzel ${kuerzel} ist von einer anderen Anwendung belegt und derzeit ohne Wirkung.`,
  anderesKuerzel: "Anderes Kürzel",
  schwebeknopfZeigen: "Schwebenden Knopf anzeigen",
  hinweisWeg: "Hinweis ausblenden",
  hinweisWegZeichen: "✕",

  ohneKonto: "Ohne Konto bleiben Text und Screenshot aus. Das Diktat läuft unverändert.",
  kontoAnlegen: "Konto anlegen",

  // Title and text of the model notice are shared with the settings window (modellpruefung.ts).
  modell: {
    oeffnen: "Modellordner öffnen",
    fehler: (grund: string) => `Der Modellordner ließ sich nicht öffnen: ${grund}`,
  },

  zustimmung: {
    titel: { text: "Textmodus", screenshot: "Screenshot-Modus" },
    was: { text: "Der markierte Text wird ", screenshot: "Der gewählte Bildausschnitt wird " },
    wohin: "an Norvano übertragen und von dort an OpenAI weitergegeben. Ein eigener Zugang ist dafür nicht nötig.",
    diktatBleibt: "Das Diktat bleibt davon unberührt und weiterhin auf diesem Rechner.",
    gesperrt: "🔒 Ihre IT-Abteilung hat diese Funktion abgeschaltet.",
    erlauben: "Erlauben",
    moment: "Moment…",
    widerruf: "Jederzeit widerrufbar in den Einstellungen unter „Datenschutz“.",
    fehler: "Die Einstellung konnte nicht gespeichert werden.",
  },

  bereit: "bereit",
  keinModell: "Kein Modell",
  zuruecksetzen: "Zurücksetzen",
  aktionen: "Aktionen",
} as const;
