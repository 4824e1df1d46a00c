// The nineteen sections of the area "Einstellungen" in their fixed order: titles, subtitles and
// the words the search finds them by. The card order and the search both read this one table.

import type { Schluessel } from "../shared/einstellungen/einstellungen";

/** The name under which the relay service is shown to the user. */
export const DIENST = "WortFang-Cloud";

export type AbschnittsSchluessel =
  | "oberflaeche"
  | "start"
  | "spracherkennung"
  | "nachbearbeitung"
  | "audio"
  | "ablauf"
  | "diktiermodus"
  | "aufnahmeanzeige"
  | "aufnahmeschutz"
  | "schwebeknopf"
  | "tastenkuerzel"
  | "textUndScreenshot"
  | "sprachbefehle"
  | "vorlagen"
  | "aufbewahrung"
  | "datenschutz"
  | "uebertragung"
  | "erweitert"
  | "ueber";

export interface Feld {
  schluessel: Schluessel;
  titel: string;
  synonyme: readonly string[];
}

export interface Abschnitt {
  schluessel: AbschnittsSchluessel;
  titel: string;
  untertitel: string;
  synonyme: readonly string[];
  felder: readonly Feld[];
}

const feld = (schluessel: Schluessel, titel: string, synonyme: string): Feld => ({
  schluessel,
  titel,
  synonyme: synonyme.split(", "),
});

const abschnitt = (
  schluessel: AbschnittsSchluessel,
  titel: string,
  untertitel: string,
  synonyme: string,
  felder: Feld[] = [],
): Abschnitt => ({ schluessel, titel, untertitel, synonyme: synonyme.split(", "), felder });

const OPENAI_ZUGANG = feld("openaiApiKey", "Eigener OpenAI-Zugang", "api key, schlüssel, byok, richtlinie");

export const ABSCHNITTE: readonly Abschnitt[] = [
  abschnitt(
    "oberflaeche",
    "Oberfläche",
    "Wie die App aussieht und wohin sie schreibt.",
    "theme, hell, dunkel, design, erscheinungsbild, aussehen, dark mode, light mode, appearance, ordner, folder, pfad",
    [feld("outputDirectory", "Ausgabeverzeichnis", "ordner, speicherort, verzeichnis, output directory, path")],
  ),
  abschnitt(
    "start",
    "Start und Fenster",
    "Was beim Öffnen und nach dem Diktat passiert.",
    "autostart, startup, launch, minimiert, minimized, taskleiste, einführung, einrichtung, assistent, tour, onboarding, erster start",
    [
      feld("einfuehrungStand", "Einführung", "erneut zeigen, wiederholen, nochmal, tour, assistent, einrichtung, erster start, onboarding"),
      feld("startMinimized", "Minimiert starten", "taskleiste, versteckt, tray, start minimized"),
      feld("autoStartRecording", "Aufnahme automatisch beim Start beginnen", "sofort aufnehmen, auto record"),
      feld("minimizeAfterTranscription", "App nach Transkription minimieren", "ausblenden, verstecken, hide after"),
    ],
  ),
  abschnitt(
    "spracherkennung",
    "Spracherkennung",
    "Wo das Diktat gerechnet wird und mit welchem Modell.",
    "whisper, stt, speech to text, modell, model, lokal, local, cloud, endpunkt, api, geschwindigkeit, benchmark, messen, " +
      "modell laden, herunterladen, download, modell löschen",
    [
      feld(
        "transcriptionMode",
        "Transkriptions-Modus",
        `lokal, auf diesem gerät, über ${DIENST}, cloud, offline, datenschutz, verarbeitung`,
      ),
      feld("sttModel", "Erkennung", "modell, ggml, base, small, genauigkeit, model"),
      feld("fachwortschatz", "Fachwortschatz", "vokabular, begriffe, namen, wörterbuch, vocabulary, prompt"),
      feld(
        "satzzeichenAnregen",
        "Satzzeichen anregen",
        "interpunktion, punkt, komma, punctuation, prompt, ohne satzzeichen, fliesstext",
      ),
      feld(
        "stilleKuerzen",
        "Stille am Ende entfernen",
        "vielen dank, halluzination, erfundener satz, untertitel, vad, stille, rauschen, schlusssatz",
      ),
      feld("language", "Sprache", "deutsch, english, sprache erkennen, language"),
      OPENAI_ZUGANG,
    ],
  ),
  abschnitt(
    "nachbearbeitung",
    "Transkript-Nachbearbeitung",
    "Was am fertigen Text noch geändert wird.",
    "satzzeichen, interpunktion, punkt, komma, ziffern, zahlen, nummern, aktenzeichen, telefonnummer, formatierung",
    [
      feld("satzzeichenEntfernen", "Satzzeichen entfernen", "ohne punkt, ohne komma, kein satzzeichen"),
      feld("nurZahlen", "Nur Zahlen", "ziffern, zahlwörter, diktierte nummer, aktenzeichen"),
      feld("leerzeichenDanach", "Leerzeichen nach dem Diktat", "leerzeichen, abstand, zwischenraum, space, weiterschreiben"),
    ],
  ),
  abschnitt("audio", "Audio", "Womit aufgenommen wird.", "mikrofon, microphone, eingang, input, gerät, device, headset", [
    feld(
      "mikrofonVerstaerkung",
      "Eingangsverstärkung",
      "gain, lauter, leiser, pegel, zu leise, übersteuert, aussteuerung",
    ),
    feld("selectedDeviceName", "Mikrofon", "aufnahmegerät, input device, headset, webcam"),
  ]),
  abschnitt(
    "ablauf",
    "Nach der Aufnahme",
    "Was mit einer fertigen Aufnahme geschieht.",
    "transkribieren, transcribe, automatisch, zwischenablage, clipboard, einfügen, paste",
    [
      feld(
        "nachDerTranskription",
        "Nach der Transkription",
        "zwischenablage, clipboard, einfügen, paste, kopieren, automatisch einfügen, cursor, wiederherstellen, zurücklegen",
      ),
      feld(
        "einfuegeSperrliste",
        "Nicht einfügen in",
        "sperrliste, blocklist, ausnahme, terminal, konsole, passwortmanager, 1password, kennwort, sicherheit, cmd, powershell",
      ),
    ],
  ),
  abschnitt(
    "diktiermodus",
    "Diktiermodus",
    "Aufnehmen, ohne das aktive Fenster zu verlassen.",
    "hintergrund, background, ton, sound, beep, signalton, push to talk, hotkey",
    [
      feld("dictationMode", "Diktiermodus (Hintergrund-Aufnahme)", "hintergrundaufnahme, systemweit, überall diktieren"),
      feld("signaltonLautstaerke", "Lautstärke der Signaltöne", "ton, piep, stumm, sound, beep, mute, leise, laut, aus"),
    ],
  ),
  abschnitt(
    "aufnahmeanzeige",
    "Aufnahmeanzeige",
    "Die rote Pille, solange aufgenommen wird.",
    "overlay, pille, anzeige, hinweis, rot, einblendung, sichtbar, hört das mit",
    [
      feld("overlayPosition", "Position", "oben, unten, aus, ausblenden, wo"),
      feld("overlayGroesse", "Größe", "klein, kompakt, mini, groß"),
      feld("overlayStil", "Stil", "glas, durchscheinend, transparent, volldeckend"),
    ],
  ),
  abschnitt(
    "aufnahmeschutz",
    "Aufnahme-Schutz",
    "Wann eine Aufnahme von selbst endet.",
    "stille, silence, timeout, totmann, vergessen, auto stopp, höchstdauer, maximale dauer, begrenzen, minuten, diktatminuten",
    [
      feld("hoechstdauerMinuten", "Höchstdauer einer Aufnahme", "maximal, unbegrenzt, minuten, grenze, max duration"),
      feld(
        "stillesMikrofonSekunden",
        "Abbrechen, wenn nichts ankommt",
        "stummes mikrofon, kein ton, defekt, falscher eingang, stumm geschaltet",
      ),
      feld("stilleNachSpracheSekunden", "Stoppen nach Stille", "auto stopp, automatisch beenden, pause, freihändig"),
    ],
  ),
  abschnitt(
    "schwebeknopf",
    "Schwebender Knopf",
    "Ein Knopf über allen Fenstern, wenn kein Kürzel frei ist.",
    "schwebend, floating button, button, knopf, overlay knopf, immer sichtbar, aufnahmeknopf, schaltfläche, blase, bubble",
    [
      feld("schwebeknopf", "Schwebenden Knopf anzeigen", "einblenden, anzeigen"),
      feld("schwebeknopfOrt", "Abgelegte Stelle", "position, ort, stelle, verschieben, zurücksetzen"),
    ],
  ),
  abschnitt(
    "tastenkuerzel",
    "Tastenkürzel",
    "Welche Taste was auslöst — global und im Fenster.",
    "hotkey, shortcut, tastenkombination, tastatur, keyboard, taste, kürzel",
    [
      feld("keyStopWithoutTranscription", "Stoppen ohne Transkription", "escape, abbrechen, verwerfen"),
      feld("keyStopWithTranscription", "Starten und Stoppen mit Transkription", "enter, return"),
      feld("globalShortcut", "Aufnahme starten/stoppen (Global)", "global, systemweit, aufnahme"),
      feld(
        "aufnahmeModus",
        "Wie die Taste wirkt",
        "push to talk, ptt, halten, gedrückt halten, umschalten, toggle, walkie talkie, sprechtaste",
      ),
      feld("focusShortcut", "App in den Vordergrund holen (Global)", "fenster zeigen, vordergrund, focus"),
      feld("cancelShortcut", "Aufnahme/Transkription abbrechen (Global)", "abbrechen, cancel, stopp"),
      feld("screenshotShortcut", "Screenshot starten (Global)", "bildschirmfoto, screenshot"),
      feld("textAnalyseShortcut", "Text starten (Global)", "textmodus, text analyse"),
    ],
  ),
  abschnitt(
    "textUndScreenshot",
    "Text und Screenshot",
    "Die KI-Aktionen: welche Modelle rechnen und mit welchem Auftrag.",
    "ki, ai, gpt, openai, prompt, rechtschreibung, nachschlagen, korrektur, buttons, knöpfe",
    [
      feld("kiAktionen", "KI-Aktionen erlauben (Text und Screenshot)", "zustimmung, freigabe, erlauben, datenschutz"),
      feld("screenshotModel", "Modell für Screenshot", "gpt-4o, vision, bild"),
      feld("textAnalyseModel", "Modell für Text", "gpt-4o-mini, reasoning, o3"),
      feld("spellcheckPrompt", "Prompt: Rechtschreibung", "korrektur, grammatik, spellcheck"),
      feld("lookupPrompt", "Prompt: Nachschlagen", "definition, erklären, lookup"),
      feld("customActions", "Eigene Buttons", "eigene aktionen, custom actions, zusammenfassen"),
      OPENAI_ZUGANG,
    ],
  ),
  abschnitt(
    "sprachbefehle",
    "Sprachbefehle",
    "Gesprochene Auslöser, die etwas tun statt Text einzufügen.",
    "befehl, command, triggerwort, shell, programm starten, makro",
    [feld("shellBefehleErlauben", "Sprachbefehle dürfen Programme starten", "shell, exe, ausführen, sicherheit")],
  ),
  abschnitt("vorlagen", "Vorlagen", "Wiederkehrende Textbausteine.", "textbaustein, snippet, template, vorlage, muster"),
  abschnitt(
    "aufbewahrung",
    "Verlauf und Aufbewahrung",
    "Wie lange Aufnahmen liegen bleiben.",
    "historie, history, verlauf, löschen, delete, aufräumen, speicherplatz, retention",
    [feld("aufbewahrungTage", "Aufnahmen aufbewahren", "tage, unbegrenzt, löschen, papierkorb, aufbewahrungsfrist")],
  ),
  abschnitt(
    "datenschutz",
    "Datenschutz",
    "Was diesen Rechner verlässt — und was nicht.",
    "privatsphäre, privacy, dsgvo, gdpr, telemetrie, analytics, cloud, spiegeln, betriebsrat, cloud-daten löschen",
    [
      feld(
        "cloudVerlauf",
        "Transkripte zusätzlich in der Cloud speichern",
        "spiegeln, sync, geräteübergreifend, konto",
      ),
      feld(
        "letzteAufnahmenBehalten",
        "Letzte Aufnahmen behalten",
        "nachvollziehen, audio behalten, nachhören, kontrolle",
      ),
      feld(
        "telemetrie",
        "Anonyme Nutzungsdaten senden",
        "analytics, statistik senden, nutzungsdaten, betriebsrat, mitbestimmung",
      ),
    ],
  ),
  abschnitt(
    "uebertragung",
    "Sicherung und Übertragung",
    "Die Einrichtung mitnehmen oder verteilen.",
    "export, import, sicherung, backup, übertragen, umzug, neuer rechner, ausrollen, verteilen, datei, json",
  ),
  abschnitt(
    "erweitert",
    "Erweitert",
    "Für die Fehlersuche.",
    "diagnose, log, logs, protokoll, fehler, support, debug, troubleshooting, werksreset, zurücksetzen, standardwerte, löschen, reset, von vorn",
  ),
  abschnitt("ueber", "Über", "Welche Fassung hier läuft.", "version, build, commit, branch, datum, about, impressum"),
];

export function abschnittZu(schluessel: AbschnittsSchluessel): Abschnitt {
  return ABSCHNITTE.find((a) => a.schluessel === schluessel)!;
}

// ---- Search --------------------------------------------------------------------

const ERSATZ: Readonly<Record<string, string>> = {
  ä: "a", ö: "o", ü: "u", ß: "ss",
  à: "a", á: "a", â: "a", ã: "a", å: "a",
  è: "e", é: "e", ê: "e", ë: "e",
  ì: "i", í: "i", î: "i", ï: "i",
  ò: "o", ó: "o", ô: "o", õ: "o", ø: "o",
  ù: "u", ú: "u", û: "u",
  ñ: "n", ç: "c", œ: "oe", æ: "ae",
};

/** Lower case with umlauts and accents folded, so "Größe" and "grosse" meet. */
export function falten(text: string): string {
  return [...text.toLowerCase()].map((z) => ERSATZ[z] ?? z).join("");
}

const suchtexte = new Map(
  ABSCHNITTE.map((a) => [
    a.schluessel,
    falten(
      [a.titel, a.untertitel, ...a.synonyme, ...a.felder.flatMap((f) => [f.titel, ...f.synonyme])].join(" "),
    ),
  ]),
);

/** Whether every word of the search text occurs in the section's words. */
export function passt(a: Abschnitt, suche: string): boolean {
  const woerter = falten(suche).split(/\s+/).filter(Boolean);
  const text = suchtexte.get(a.schluessel)!;
  return woerter.every((w) => text.includes(w));
}

/** The cards to show, in order: "Datenschutz" only with the relay route, and only matching ones. */
export function gezeigteAbschnitte(suche: string, lokal: boolean): Abschnitt[] {
  return ABSCHNITTE.filter((a) => !(lokal && a.schluessel === "datenschutz") && passt(a, suche));
}
