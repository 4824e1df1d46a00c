// The history list's items: one per row of the history (a recording with two transcripts
// gives two rows with the same id), with the texts of their line.

import type { VerlaufEintrag } from "../../shared/kern/commands";
import { tagDavor, tagTeile, tagText } from "./zeit";

/** When the core finds no file for the entry or the player cannot read it. */
export const ABSPIELFEHLER = "Die Aufnahme lässt sich nicht abspielen: Die Datei fehlt oder ist beschädigt.";

/** How many rows the list reads. */
export const LISTENGRENZE = 200;

export interface Posten {
  /** Unique per row: the id repeats when a recording has several transcripts. */
  schluessel: string;
  id: number;
  name: string;
  pfad: string;
  aufgenommenAm: string;
  sekunden: number;
  bytes: number;
}

export interface Transkript {
  text: string;
  sprache: string | null;
}

export interface Liste {
  posten: Posten[];
  /** By recording id; with several transcripts the last one in list order. */
  transkripte: Map<number, Transkript>;
}

/** The last part of a path, after "/" or "\". */
export function dateiname(pfad: string): string {
  return pfad.slice(Math.max(pfad.lastIndexOf("/"), pfad.lastIndexOf("\\")) + 1);
}

export function listeBilden(eintraege: readonly VerlaufEintrag[]): Liste {
  const posten: Posten[] = [];
  const transkripte = new Map<number, Transkript>();
  const gesehen = new Map<number, number>();
  for (const e of eintraege) {
    const n = gesehen.get(e.id) ?? 0;
    gesehen.set(e.id, n + 1);
    posten.push({
      schluessel: `${e.id}-${n}`,
      id: e.id,
      name: dateiname(e.datei),
      pfad: e.datei,
      aufgenommenAm: e.aufgenommen_am,
      sekunden: e.dauer_sekunden,
      bytes: e.groesse_bytes,
    });
    if (e.text !== null) transkripte.set(e.id, { text: e.text, sprache: e.sprache });
  }
  return { posten, transkripte };
}

/** The items whose file name contains the search text, in any case. */
export function postenFiltern(posten: readonly Posten[], suche: string): Posten[] {
  const s = suche.toLowerCase();
  return s ? posten.filter((p) => p.name.toLowerCase().includes(s)) : [...posten];
}

const zwei = (n: number) => String(n).padStart(2, "0");

/** "Heute 09:05", "Gestern 23:10" or "07.03.2025 09:05". */
export function zeitText(aufgenommenAm: string, jetzt: Date = new Date()): string {
  const t = tagTeile(aufgenommenAm);
  const uhr = /T(\d\d):(\d\d)/.exec(aufgenommenAm);
  if (!t || !uhr) return aufgenommenAm;
  const tag = aufgenommenAm.slice(0, 10);
  const uhrzeit = `${uhr[1]}:${uhr[2]}`;
  if (tag === tagText(jetzt)) return `Heute ${uhrzeit}`;
  if (tag === tagDavor(jetzt, 1)) return `Gestern ${uhrzeit}`;
  return `${t.tag}.${t.monat}.${t.jahr} ${uhrzeit}`;
}

/** Minutes and two-digit seconds: "1:05". */
export function dauerText(sekunden: number): string {
  const s = Number.isFinite(sekunden) && sekunden > 0 ? Math.round(sekunden) : 0;
  return `${Math.floor(s / 60)}:${zwei(s % 60)}`;
}

/** "512 B", "1.5 KB", "3.2 MB": binary units, always a decimal point. */
export function groesseText(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

export function zeileText(p: Posten, transkribiert: boolean, jetzt: Date = new Date()): string {
  const teile = [zeitText(p.aufgenommenAm, jetzt), dauerText(p.sekunden), groesseText(p.bytes)];
  if (transkribiert) teile.push("📝 Transkribiert");
  return teile.join(" • ");
}

export const loeschFrage = (name: string) => `Möchten Sie "${name}" wirklich löschen?`;

export const keineTreffer = (suche: string) => (suche ? `Keine Aufnahmen gefunden für "${suche}"` : "Noch keine Aufnahmen vorhanden");

export const LOESCHFEHLER = "Fehler beim Löschen: Error: Eintrag konnte nicht gelöscht werden";
