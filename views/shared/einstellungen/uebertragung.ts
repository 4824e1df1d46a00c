// Moving a configuration between computers, the backup slots as the settings
// window shows them, and the two resets. Pure functions: the window does the
// dialogs and the commands.

import type { WerksresetErgebnis } from "../kern/commands";
import {
  abweichungen,
  istObjekt,
  normalisieren,
  ohneBom,
  vorgaben,
  type Einstellungen,
  type Schluessel,
  type EinstellungenStore,
} from "./einstellungen";

/** The part of a settings store that knows the administrator's policy. */
export type Richtlinie = Pick<EinstellungenStore, "isLocked" | "mitRichtlinie">;

export const EXPORT_ART = "wortfang-einstellungen";
export const EXPORT_FASSUNG = 1;
export const EXPORT_DATEINAME = "wortfang-einstellungen.json";
export const DATEI_FILTER = { name: "WortFang-Einstellungen", extensions: ["json"] };

// ---- Keys that stay on this computer -------------------------------------------

export interface Ausschluss {
  schluessel: Schluessel;
  grund: string;
}

/** Left out of an export and removed again on import; the reason is shown in the window. */
export const AUSGESCHLOSSEN: readonly Ausschluss[] = [
  {
    schluessel: "selectedDeviceName",
    grund: "Gerätegebunden. Ein Mikrofonname, den es hier nicht gibt, lässt start_recording scheitern — die Installation nähme dann gar nicht mehr auf.",
  },
  {
    schluessel: "outputDirectory",
    grund: "Ein absoluter Pfad dieses Rechners. Auf einem anderen zeigt er ins Leere oder auf ein Laufwerk, das es nicht gibt.",
  },
  {
    schluessel: "schwebeknopfOrt",
    grund: "Monitorgebunden. Eine Koordinate vom Dreischirm-Arbeitsplatz liegt auf dem Laptop außerhalb — der Knopf wäre eingeschaltet und unsichtbar.",
  },
  {
    schluessel: "einfuehrungStand",
    grund: "Gerätegebunden. Die Einführung fragt nach Mikrofon und Tastenkürzel — beides gilt nur hier. Ein mitgebrachter Stand unterdrückte sie auf dem neuen Rechner genau dort, wo sie gebraucht wird.",
  },
  {
    schluessel: "ohneKonto",
    grund: "Die Antwort eines Menschen an einem Rechner, keine Einrichtung. Verteilt die IT sie mit, hätten alle die Kontofrage scheinbar schon verneint.",
  },
  {
    schluessel: "kuerzelHinweisWeg",
    grund: "Weggeklickt wurde ein Hinweis auf **diesem** Rechner. Ob dort ein Kürzel belegt ist, weiß nur die Zielinstallation selbst.",
  },
  {
    schluessel: "einstellungenStand",
    grund: "Buchführung der Migration, keine Präferenz. Ein fremder Stand ließe die Zielseite Schritte überspringen, die sie noch braucht.",
  },
  {
    schluessel: "openaiApiKey",
    grund: "Kommt ausschließlich aus richtlinie.json und steht nie in den Nutzereinstellungen. Hier zusätzlich gesperrt, damit eine von Hand bearbeitete Datei keinen einschleust.",
  },
];

const AUSGESCHLOSSENE: readonly string[] = AUSGESCHLOSSEN.map((a) => a.schluessel);

function ohneAusgeschlossene(o: Record<string, unknown>): [string, unknown][] {
  return Object.entries(o).filter(([k]) => !AUSGESCHLOSSENE.includes(k));
}

// ---- Export --------------------------------------------------------------------

export interface ExportDatei {
  art: typeof EXPORT_ART;
  fassung: typeof EXPORT_FASSUNG;
  /** UTC, ISO 8601 with milliseconds and "Z". */
  erzeugt: string;
  einstellungen: Record<string, unknown>;
}

/** Only what differs from the defaults goes out; otherwise the file would freeze today's defaults. */
export function exportObjekt(record: Einstellungen, jetzt: Date = new Date()): ExportDatei {
  return {
    art: EXPORT_ART,
    fassung: EXPORT_FASSUNG,
    erzeugt: jetzt.toISOString(),
    einstellungen: Object.fromEntries(ohneAusgeschlossene(abweichungen(record))),
  };
}

export function exportText(record: Einstellungen, jetzt: Date = new Date()): string {
  return JSON.stringify(exportObjekt(record, jetzt), null, 2);
}

// ---- Import check --------------------------------------------------------------

export type ImportGrund = "kein-json" | "keine-wortfang-datei" | "leer";

export const IMPORT_MELDUNGEN: Readonly<Record<ImportGrund, string>> = {
  "kein-json": "Die Datei ist nicht lesbar — sie enthält kein gültiges JSON.",
  "keine-wortfang-datei":
    'Das ist keine WortFang-Einstellungsdatei. Erwartet wird eine Datei, die mit „Exportieren“ erzeugt wurde.',
  leer: "Die Datei enthält keine übertragbaren Einstellungen.",
};

export type ImportErgebnis =
  /** `gesperrt`: keys the file names but the policy fixes; they are not taken over. */
  | { ok: true; werte: Einstellungen; uebernommen: number; gesperrt: string[] }
  | { ok: false; grund: ImportGrund; meldung: string };

const abgelehnt = (grund: ImportGrund): ImportErgebnis => ({ ok: false, grund, meldung: IMPORT_MELDUNGEN[grund] });

/**
 * Checks an import file against the window's current record. Keys the file does
 * not name keep their current value; the excluded keys always keep theirs, and the
 * keys the policy locks keep the policy's.
 */
export function importPruefen(text: string, aktuell: Einstellungen, richtlinie: Richtlinie): ImportErgebnis {
  const { isLocked, mitRichtlinie } = richtlinie;
  let datei: unknown;
  try {
    datei = JSON.parse(ohneBom(text));
  } catch {
    return abgelehnt("kein-json");
  }
  if (!istObjekt(datei) || datei.art !== EXPORT_ART) return abgelehnt("keine-wortfang-datei");
  if (!istObjekt(datei.einstellungen)) return abgelehnt("leer");
  const benannt = ohneAusgeschlossene(datei.einstellungen);
  const mitgebracht = benannt.filter(([k]) => !isLocked(k));
  if (mitgebracht.length === 0) return abgelehnt("leer");

  const basis = Object.entries({ einstellungenStand: aktuell.einstellungenStand, ...abweichungen(aktuell) });
  return {
    ok: true,
    werte: mitRichtlinie(normalisieren(Object.fromEntries([...basis, ...mitgebracht]))),
    uebernommen: mitgebracht.length,
    gesperrt: benannt.filter(([k]) => isLocked(k)).map(([k]) => k),
  };
}

export function importFrage(n: number): string {
  return `${n} Einstellungen aus der Datei übernehmen?\n\nDie bisherigen Werte werden überschrieben. Mikrofon und Ausgabeverzeichnis dieses Rechners bleiben unverändert.`;
}

// ---- Backup slots --------------------------------------------------------------

export interface SicherungsPlatz {
  endung: string;
  datei: string;
  mindestalterS: number;
  label: string;
}

export const SICHERUNGS_PLAETZE: readonly SicherungsPlatz[] = [
  { endung: "sicherung-kurz", datei: "einstellungen.json.sicherung-kurz", mindestalterS: 900, label: "Kurz zuvor" },
  { endung: "sicherung-tag", datei: "einstellungen.json.sicherung-tag", mindestalterS: 86400, label: "Vom Tag davor" },
  { endung: "sicherung-woche", datei: "einstellungen.json.sicherung-woche", mindestalterS: 604800, label: "Aus der Woche davor" },
];

/** The slot's label, or its name when it has none. */
export function platzLabel(endung: string): string {
  return SICHERUNGS_PLAETZE.find((p) => p.endung === endung)?.label ?? endung;
}

const EINHEITEN: readonly [sekunden: number, eins: string, mehr: string][] = [
  [86400, "Tag", "Tagen"],
  [3600, "Stunde", "Stunden"],
  [60, "Minute", "Minuten"],
];

/**
 * The record a restored backup gives (the text `sicherung_wiederherstellen` returned):
 * checked like a stored record; the locked keys keep the policy's values.
 */
export function zurueckgeholt(text: string, richtlinie: Richtlinie): Einstellungen {
  return richtlinie.mitRichtlinie(normalisieren(JSON.parse(ohneBom(text))));
}

/** "vor 3 Stunden" from an age in whole seconds. */
export function alterText(alterS: number): string {
  const s = Number.isFinite(alterS) ? Math.max(0, alterS) : 0;
  for (const [einheit, eins, mehr] of EINHEITEN) {
    if (s >= einheit) {
      const n = Math.floor(s / einheit);
      return `vor ${n} ${n === 1 ? eins : mehr}`;
    }
  }
  return "gerade eben";
}

// ---- Resets --------------------------------------------------------------------

/**
 * Every default, at the record's current migration level (a lower level would migrate
 * again); the locked keys keep the policy's values.
 */
export function aufStandardwerte(aktuell: Einstellungen, richtlinie: Richtlinie): Einstellungen {
  return richtlinie.mitRichtlinie({ ...vorgaben(), einstellungenStand: aktuell.einstellungenStand });
}

/**
 * The record after a complete factory reset: every default at level 0, as on a fresh
 * installation; the locked keys keep the policy's values.
 */
export function nachWerksreset(richtlinie: Richtlinie): Einstellungen {
  return richtlinie.mitRichtlinie({ ...vorgaben(), einstellungenStand: 0 });
}

export const WERKSRESET_WORT = "LÖSCHEN";

/** The typed confirmation; null is a cancelled prompt. */
export function werksresetBestaetigt(antwort: string | null): boolean {
  return antwort !== null && antwort.trim().toUpperCase() === WERKSRESET_WORT;
}

/** Result to show when the command itself failed. */
export function werksresetFehlschlag(fehler: string): WerksresetErgebnis {
  return { phasen: [{ titel: "Werksreset", erledigt: false, fehler }], vollstaendig: false };
}

export function werksresetZeilen(ergebnis: WerksresetErgebnis): string[] {
  return ergebnis.phasen.map(
    (p) => `${p.erledigt ? "✓" : "✗"} ${p.titel}${p.fehler ? ` — ${p.fehler}` : ""}`,
  );
}

export function werksresetSchluss(ergebnis: WerksresetErgebnis): string {
  return ergebnis.vollstaendig
    ? "Werksreset abgeschlossen. Bitte die App neu starten."
    : "Werksreset unvollständig. Bitte die App neu starten und erneut versuchen.";
}
