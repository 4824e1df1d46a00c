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

  bereit: "bereit",
  zuruecksetzen: "Zurücksetzen",
  aktionen: "Aktionen",
} as const;
