// The settings store every view shares. The core only moves text; this module
// knows the keys, their defaults and checks, migrates old records, lays the
// administrator's policy over the user's values and decides what is written back.
//
// The working copy lives in localStorage (shared by all views of the program);
// the file is the lasting copy. Only values that differ from their defaults are
// written, so a changed default reaches everyone who never touched the setting.

import { einstellungenLesen, einstellungenSchreiben, richtlinieLesen, syncTheme } from "../kern/commands";
import { emitToAll, listen, type Theme } from "../kern/events";
import { fehlerText } from "../kern/bridge";

export interface CustomAction {
  id: string;
  name: string;
  prompt: string;
}

export type NachDerTranskription = "nichts" | "kopieren" | "einfuegen" | "beides";

export interface Einstellungen {
  outputDirectory: string;
  startMinimized: boolean;
  autoStartRecording: boolean;
  minimizeAfterTranscription: boolean;
  einfuehrungStand: number;
  ohneKonto: boolean;
  kuerzelHinweisWeg: string;
  selectedDeviceName: string;
  /** Percent, 0 to 300. */
  mikrofonVerstaerkung: number;
  language: string;
  /** Absent: no explicit choice, the route rule decides. */
  transcriptionMode?: "api" | "local";
  sttModel: string;
  fachwortschatz: string;
  satzzeichenAnregen: boolean;
  satzzeichenEntfernen: boolean;
  nurZahlen: boolean;
  stilleKuerzen: boolean;
  nachDerTranskription: NachDerTranskription;
  einfuegeSperrliste: string;
  /** An inserted dictation ends with a space, so the next one does not run into it. */
  leerzeichenDanach: boolean;
  dictationMode: boolean;
  aufnahmeModus: "umschalten" | "halten";
  schwebeknopf: boolean;
  schwebeknopfOrt: string;
  overlayPosition: "aus" | "oben" | "unten";
  overlayGroesse: "normal" | "kompakt" | "mini";
  overlayStil: "voll" | "glas";
  /** Percent, 0 to 100; 0 means no tone. */
  signaltonLautstaerke: number;
  stillesMikrofonSekunden: number;
  stilleNachSpracheSekunden: number;
  hoechstdauerMinuten: number;
  keyStopWithoutTranscription: string;
  keyStopWithTranscription: string;
  globalShortcut: string;
  focusShortcut: string;
  cancelShortcut: string;
  screenshotShortcut: string;
  textAnalyseShortcut: string;
  kiAktionen: boolean;
  screenshotModel: string;
  textAnalyseModel: string;
  spellcheckPrompt: string;
  lookupPrompt: string;
  customActions: CustomAction[];
  shellBefehleErlauben: boolean;
  aufbewahrungTage: number;
  letzteAufnahmenBehalten: boolean;
  cloudVerlauf: boolean;
  telemetrie: boolean;
  /** Only ever from the policy. */
  openaiApiKey: string;
  einstellungenStand: number;
}

export type Schluessel = keyof Einstellungen;

type JsonObjekt = Record<string, unknown>;

/** localStorage key of the settings cache. */
export const CACHE_SCHLUESSEL = "murmelwerk-settings";
/** localStorage key of the colour theme. */
export const THEME_SCHLUESSEL = "theme";
/** Migration level a loaded record is brought to. */
export const AKTUELLER_STAND = 5;

// ---- Key table -----------------------------------------------------------------

// A check returns the value to keep, or undefined when the default applies.
type Pruefung<T> = (v: unknown) => T | undefined;

const text: Pruefung<string> = (v) => (typeof v === "string" ? v : undefined);
const wahr: Pruefung<boolean> = (v) => (typeof v === "boolean" ? v : undefined);
const zahl: Pruefung<number> = (v) => (typeof v === "number" && Number.isFinite(v) ? v : undefined);
const bereich =
  (min: number, max: number): Pruefung<number> =>
  (v) => {
    const n = zahl(v);
    return n !== undefined && n >= min && n <= max ? n : undefined;
  };
const eines =
  <T extends string>(...werte: T[]): Pruefung<T> =>
  (v) => (werte as unknown[]).includes(v) ? (v as T) : undefined;

const aktionen: Pruefung<CustomAction[]> = (v) => {
  if (!Array.isArray(v)) return [];
  const ergebnis: CustomAction[] = [];
  for (const e of v) {
    if (typeof e !== "object" || e === null || Array.isArray(e)) continue;
    const o = e as JsonObjekt;
    const a = { id: text(o.id) ?? "", name: text(o.name) ?? "", prompt: text(o.prompt) ?? "" };
    if (a.id !== "") ergebnis.push(a);
  }
  return ergebnis;
};

interface Eintrag {
  schluessel: Schluessel;
  vorgabe: unknown;
  pruefe: Pruefung<unknown>;
}

function eintrag<K extends Schluessel>(
  schluessel: K,
  vorgabe: Einstellungen[K],
  pruefe: Pruefung<Einstellungen[K]>,
): Eintrag {
  return { schluessel, vorgabe, pruefe };
}

// Order matters: records are built in this order.
const TABELLE: readonly Eintrag[] = [
  eintrag("outputDirectory", "", text),
  eintrag("startMinimized", false, wahr),
  eintrag("autoStartRecording", false, wahr),
  eintrag("minimizeAfterTranscription", true, wahr),
  eintrag("einfuehrungStand", 0, zahl),
  eintrag("ohneKonto", false, wahr),
  eintrag("kuerzelHinweisWeg", "", text),
  eintrag("selectedDeviceName", "", text),
  eintrag("mikrofonVerstaerkung", 100, bereich(0, 300)),
  eintrag("language", "de-DE", text),
  eintrag("transcriptionMode", undefined, eines("api", "local")),
  eintrag("sttModel", "", text),
  eintrag("fachwortschatz", "", text),
  eintrag("satzzeichenAnregen", true, wahr),
  eintrag("satzzeichenEntfernen", false, wahr),
  eintrag("nurZahlen", false, wahr),
  eintrag("stilleKuerzen", true, wahr),
  eintrag("nachDerTranskription", "einfuegen", eines("nichts", "kopieren", "einfuegen", "beides")),
  eintrag("einfuegeSperrliste", "", text),
  eintrag("leerzeichenDanach", true, wahr),
  eintrag("dictationMode", false, wahr),
  eintrag("aufnahmeModus", "umschalten", eines("umschalten", "halten")),
  eintrag("schwebeknopf", false, wahr),
  eintrag("schwebeknopfOrt", "", text),
  eintrag("overlayPosition", "oben", eines("aus", "oben", "unten")),
  eintrag("overlayGroesse", "normal", eines("normal", "kompakt", "mini")),
  eintrag("overlayStil", "voll", eines("voll", "glas")),
  eintrag("signaltonLautstaerke", 50, bereich(0, 100)),
  eintrag("stillesMikrofonSekunden", 0, zahl),
  eintrag("stilleNachSpracheSekunden", 0, zahl),
  eintrag("hoechstdauerMinuten", 60, zahl),
  eintrag("keyStopWithoutTranscription", "Escape", text),
  eintrag("keyStopWithTranscription", "Enter", text),
  eintrag("globalShortcut", "Ctrl+Shift+Space", text),
  eintrag("focusShortcut", "Ctrl+Shift+F", text),
  eintrag("cancelShortcut", "Ctrl+Shift+X", text),
  eintrag("screenshotShortcut", "Ctrl+Shift+S", text),
  eintrag("textAnalyseShortcut", "Ctrl+Shift+T", text),
  eintrag("kiAktionen", false, wahr),
  eintrag("screenshotModel", "gpt-4o", text),
  eintrag("textAnalyseModel", "gpt-4o-mini", text),
  eintrag("spellcheckPrompt", "", text),
  eintrag("lookupPrompt", "", text),
  eintrag("customActions", [], aktionen),
  eintrag("shellBefehleErlauben", false, wahr),
  eintrag("aufbewahrungTage", 30, zahl),
  eintrag("letzteAufnahmenBehalten", false, wahr),
  eintrag("cloudVerlauf", true, wahr),
  eintrag("telemetrie", false, wahr),
  eintrag("openaiApiKey", "", text),
  eintrag("einstellungenStand", 0, zahl),
];

/** Every known key, in table order. */
export const SCHLUESSEL: readonly Schluessel[] = TABELLE.map((e) => e.schluessel);

const BEKANNT: ReadonlySet<string> = new Set(SCHLUESSEL);

export function istBekannt(key: string): key is Schluessel {
  return BEKANNT.has(key);
}

// Removed from every record that is loaded; two of them feed the migration first.
export const ALTSCHLUESSEL: readonly string[] = [
  "whisperBinaryPath",
  "whisperExtraArgs",
  "whisperCtranslate2Binary",
  "whisperModelName",
  "whisperStreamingExtraArgs",
  "streamingCaptureDevice",
  "whisperModelPath",
  "dictationBeep",
  "zwischenablageWiederherstellen",
  "openaiApiKey",
];

// Values that may sit in a view's memory but are never put into localStorage,
// which any page of the program can read and which lives unencrypted on disk.
const GEHEIM: readonly string[] = ["openaiApiKey"];

const klon = <T>(v: T): T => (v === undefined ? v : (JSON.parse(JSON.stringify(v)) as T));

/** A fresh record with every default (`transcriptionMode` absent). */
export function vorgaben(): Einstellungen {
  const r: JsonObjekt = {};
  for (const e of TABELLE) if (e.vorgabe !== undefined) r[e.schluessel] = klon(e.vorgabe);
  return r as unknown as Einstellungen;
}

/** Builds a full record from any value: checked stored values, else defaults; unknown keys dropped. */
export function normalisieren(quelle: unknown): Einstellungen {
  const o = istObjekt(quelle) ? quelle : {};
  const r: JsonObjekt = {};
  for (const e of TABELLE) {
    const wert = Object.hasOwn(o, e.schluessel) ? e.pruefe(o[e.schluessel]) : undefined;
    const gilt = wert !== undefined ? wert : klon(e.vorgabe);
    if (gilt !== undefined) r[e.schluessel] = gilt;
  }
  return r as unknown as Einstellungen;
}

function gleich(a: unknown, b: unknown): boolean {
  if (Array.isArray(a) || Array.isArray(b)) return JSON.stringify(a) === JSON.stringify(b);
  return a === b;
}

/** Known keys whose value differs from the default, in table order (`einstellungenStand` included). */
export function abweichungen(record: Einstellungen): Partial<Einstellungen> {
  const quelle = record as unknown as JsonObjekt;
  const r: JsonObjekt = {};
  for (const e of TABELLE) {
    const v = quelle[e.schluessel];
    if (v !== undefined && !gleich(v, e.vorgabe)) r[e.schluessel] = v;
  }
  return r as Partial<Einstellungen>;
}

// ---- Record migration ----------------------------------------------------------

export function istObjekt(v: unknown): v is JsonObjekt {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

/** Brings a record of any earlier version to the current level. Returns a new object. */
export function migrieren(alt: JsonObjekt): JsonObjekt {
  const r: JsonObjekt = { ...alt };
  if (r.sttModel === "quality") r.sttModel = "ggml-small-q5_1.bin";
  else if (r.sttModel === "speed") r.sttModel = "ggml-base.bin";

  const vorher = { ...r };
  for (const k of ALTSCHLUESSEL) delete r[k];

  if (r.transcriptionMode === "streaming") r.transcriptionMode = "local";

  const stand = typeof r.einstellungenStand === "number" ? r.einstellungenStand : 0;
  // A record with anything besides its level belongs to an installation in use.
  const inGebrauch = Object.keys(r).some((k) => k !== "einstellungenStand");
  const fehlt = (k: string) => !Object.hasOwn(r, k);

  if (stand < 2 && r.transcriptionMode === "api") delete r.transcriptionMode;
  // An existing installation keeps recognising on this computer.
  if (stand < 3 && fehlt("transcriptionMode") && inGebrauch) r.transcriptionMode = "local";
  if (stand < 4 && fehlt("nachDerTranskription")) {
    r.nachDerTranskription =
      vorher.zwischenablageWiederherstellen === false
        ? "beides"
        : r.minimizeAfterTranscription === false
          ? "kopieren"
          : "einfuegen";
  }
  if (stand < 5 && fehlt("signaltonLautstaerke")) {
    r.signaltonLautstaerke = vorher.dictationBeep === false ? 0 : 50;
  }
  r.einstellungenStand = AKTUELLER_STAND;
  return r;
}

// ---- The store -----------------------------------------------------------------

export interface EinstellungenStore {
  /**
   * Fills the cache and this store's locked keys from file, cache and policy. Each
   * view calls it once before showing anything; it never rejects. Returns the record.
   */
  load(): Promise<Einstellungen>;
  /** The normalised record: every known key from the cache where its value passes, else the default. */
  read(): Einstellungen;
  /**
   * Stores a full record: unknown keys from the cache, the level, then what differs from the
   * defaults. Answers null when the file was written, else the error text of the failed write.
   */
  save(record: Einstellungen): Promise<string | null>;
  /**
   * Writes an object as given: to the cache, and without the locked keys to the file,
   * so a policy value is never taken for the user's own. In the cache the locked keys
   * keep the policy's values whatever the object says, since every window reads them
   * from there. A failed file write is logged and answered with its error text (null when
   * written); the cache keeps the new values either way.
   */
  storeRaw(objekt: JsonObjekt): Promise<string | null>;
  isLocked(key: string): boolean;
  lockedKeys(): string[];
  /**
   * The record with every locked key at the policy's value (checked like a stored value).
   * Whatever a view builds as a whole new record (an import, the defaults, a backup) goes
   * through here, so an administrator's setting never turns into something else.
   */
  mitRichtlinie(record: Einstellungen): Einstellungen;
  /**
   * Calls `handler` whenever the cache changes: through this store, or in another
   * window (the shared storage's "storage" event). Returns the function that stops it.
   */
  onChange(handler: () => void): () => void;
}

/** What the store needs from its surroundings; tests hand in their own. */
export interface EinstellungenUmgebung {
  /** The shared key-value storage; the page's localStorage by default. */
  storage?: Storage;
  /** Where "storage" events of other windows arrive; the page's window by default. */
  ereignisse?: Pick<EventTarget, "addEventListener" | "removeEventListener">;
  commands?: {
    einstellungenLesen: typeof einstellungenLesen;
    einstellungenSchreiben: typeof einstellungenSchreiben;
    richtlinieLesen: typeof richtlinieLesen;
  };
}

function ohne(o: JsonObjekt, weg: readonly string[]): JsonObjekt {
  return Object.fromEntries(Object.entries(o).filter(([k]) => !weg.includes(k)));
}

/** The text without a leading byte-order mark, which the core accepts and JSON.parse does not. */
export const ohneBom = (s: string) => (s.charCodeAt(0) === 0xfeff ? s.slice(1) : s);

function alsObjekt(s: string, was: string): JsonObjekt {
  const v: unknown = JSON.parse(s);
  if (!istObjekt(v)) throw new Error(`${was} ist kein JSON-Objekt`);
  return v;
}

interface Nutzerdaten {
  datensatz: JsonObjekt;
  /** No file yet, but the cache holds settings: they go into the file during this load. */
  umzug: boolean;
}

/**
 * One store per view. Usage:
 *
 *   const store = createEinstellungenStore();
 *   await store.load();              // once, before the page shows anything
 *   const s = store.read();          // wherever a fresh value is needed
 *   await store.save({ ...s, language: "en-US" });
 */
export function createEinstellungenStore(umgebung: EinstellungenUmgebung = {}): EinstellungenStore {
  const kern = umgebung.commands ?? { einstellungenLesen, einstellungenSchreiben, richtlinieLesen };
  const speicher = (): Storage => umgebung.storage ?? globalThis.localStorage;
  const ereignisse = () => umgebung.ereignisse ?? (globalThis.window as EventTarget | undefined);

  // Set by this store's last load: the locked keys and the values the policy gives them.
  let gesperrt: string[] = [];
  let festgesetzt: JsonObjekt = {};
  const beobachter = new Set<() => void>();

  function melden(): void {
    for (const b of [...beobachter]) {
      try {
        b();
      } catch (e) {
        console.error("[EINSTELLUNGEN] Beobachter fehlgeschlagen:", e);
      }
    }
  }

  function cacheSchreiben(o: JsonObjekt): void {
    speicher().setItem(CACHE_SCHLUESSEL, JSON.stringify(ohne(o, GEHEIM)));
    melden();
  }

  /** The cache as an object; anything else (missing, broken, not an object) as {}. */
  function cacheObjekt(): JsonObjekt {
    try {
      const v: unknown = JSON.parse(speicher().getItem(CACHE_SCHLUESSEL) ?? "");
      return istObjekt(v) ? v : {};
    } catch {
      return {};
    }
  }

  function cacheMigrieren(): void {
    const roh = speicher().getItem(CACHE_SCHLUESSEL);
    if (roh === null) return;
    let alt: unknown;
    try {
      alt = JSON.parse(roh);
    } catch {
      return;
    }
    if (!istObjekt(alt)) return;
    const neu = migrieren(alt);
    if (JSON.stringify(neu) !== JSON.stringify(alt)) cacheSchreiben(neu);
  }

  async function nutzerDatensatz(): Promise<Nutzerdaten> {
    try {
      const datei = await kern.einstellungenLesen();
      if (datei !== null) return { datensatz: alsObjekt(ohneBom(datei), "Die Einstellungsdatei"), umzug: false };

      const roh = speicher().getItem(CACHE_SCHLUESSEL);
      if (roh === null || roh === "") return { datensatz: {}, umzug: false };
      return { datensatz: alsObjekt(roh, "Der Zwischenspeicher"), umzug: true };
    } catch (e) {
      console.error("[EINSTELLUNGEN] Datei nicht lesbar, nutze den Zwischenspeicher:", e);
      return { datensatz: cacheObjekt(), umzug: false };
    }
  }

  async function richtlinie(): Promise<JsonObjekt> {
    let roh: string | null;
    try {
      roh = await kern.richtlinieLesen();
    } catch (e) {
      console.error("[RICHTLINIE] nicht lesbar:", e);
      return {};
    }
    if (roh === null) return {};
    let v: unknown;
    try {
      v = JSON.parse(ohneBom(roh));
    } catch {
      console.warn("[RICHTLINIE] Datei ist kein gültiges JSON — wird ignoriert");
      return {};
    }
    return istObjekt(v) ? v : {};
  }

  const store: EinstellungenStore = {
    async load() {
      try {
        cacheMigrieren();
        const { datensatz, umzug } = await nutzerDatensatz();
        const vorgabe = await richtlinie();
        if (umzug) {
          // Older installations kept their settings only in localStorage: move them
          // once. The cache also holds the policy's values from the last load, and
          // those must not become the user's own, so the policy is read first.
          console.log("[EINSTELLUNGEN] Umzug aus dem lokalen Speicher in die Einstellungsdatei");
          const gesetzt = Object.keys(vorgabe).filter((k) => vorgabe[k] !== null);
          await kern
            .einstellungenSchreiben({ inhalt: JSON.stringify(ohne(datensatz, gesetzt), null, 2) })
            .catch((e: unknown) => console.error("[EINSTELLUNGEN] Datei nicht schreibbar:", e));
        }
        const nutzer = migrieren(datensatz);

        const neuGesperrt: string[] = [];
        const neuFestgesetzt: JsonObjekt = {};
        const eintraege = Object.entries(nutzer);
        for (const [k, v] of Object.entries(vorgabe)) {
          if (v === null) continue;
          eintraege.push([k, v]);
          neuGesperrt.push(k);
          neuFestgesetzt[k] = v;
        }
        // fromEntries keeps the first position of a key and the last value.
        const gemischt = Object.fromEntries(eintraege);

        gesperrt = neuGesperrt;
        festgesetzt = neuFestgesetzt;
        if (gesperrt.length) console.log(`[RICHTLINIE] festgesetzt: ${gesperrt.join(", ")}`);
        cacheSchreiben(gemischt);
      } catch (e) {
        console.error("[EINSTELLUNGEN] Laden fehlgeschlagen:", e);
      }
      return store.read();
    },

    read() {
      const geheim = Object.entries(festgesetzt).filter(([k]) => GEHEIM.includes(k));
      return normalisieren({ ...cacheObjekt(), ...Object.fromEntries(geheim) });
    },

    save(record) {
      const unbekannt = Object.entries(cacheObjekt()).filter(([k]) => !istBekannt(k));
      const { einstellungenStand: _stand, ...rest } = abweichungen(record);
      const gespeichert = Object.fromEntries([
        ...unbekannt,
        ["einstellungenStand", record.einstellungenStand],
        ...Object.entries(rest),
      ]);
      return store.storeRaw(gespeichert);
    },

    async storeRaw(objekt) {
      cacheSchreiben({ ...objekt, ...festgesetzt });
      const inhalt = JSON.stringify(ohne(objekt, gesperrt), null, 2);
      try {
        await kern.einstellungenSchreiben({ inhalt });
        return null;
      } catch (e) {
        console.error("[EINSTELLUNGEN] Datei nicht schreibbar:", e);
        return fehlerText(e);
      }
    },

    isLocked: (key) => gesperrt.includes(key),
    lockedKeys: () => [...gesperrt],
    mitRichtlinie: (record) => normalisieren({ ...record, ...festgesetzt }),

    onChange(handler) {
      beobachter.add(handler);
      const ziel = ereignisse();
      const vonAussen = (e: Event) => {
        const k = (e as StorageEvent).key;
        // A cleared storage reports no key.
        if (k === CACHE_SCHLUESSEL || k === null) handler();
      };
      ziel?.addEventListener("storage", vonAussen);
      return () => {
        beobachter.delete(handler);
        ziel?.removeEventListener("storage", vonAussen);
      };
    },
  };
  return store;
}

// ---- Theme ---------------------------------------------------------------------

function alsTheme(v: unknown): Theme {
  return v === "dark" ? "dark" : "light";
}

export function theme(): Theme {
  try {
    return alsTheme(globalThis.localStorage.getItem(THEME_SCHLUESSEL));
  } catch {
    return "light";
  }
}

/** Puts the theme on this view's document root (a no-op outside a page). */
export function applyTheme(name: Theme): void {
  globalThis.document?.documentElement.setAttribute("data-theme", name);
}

/** Stores the theme, applies it here, tells every view and the core; failures to tell are only logged. */
export async function setTheme(name: Theme): Promise<void> {
  globalThis.localStorage.setItem(THEME_SCHLUESSEL, name);
  applyTheme(name);
  await Promise.all([
    emitToAll("theme-changed", name).catch((e: unknown) => console.error("[THEMA] Ereignis nicht sendbar:", e)),
    syncTheme({ theme: name }).catch((e: unknown) => console.error("[THEMA] sync_theme fehlgeschlagen:", e)),
  ]);
}

/** Subscribes to theme changes made in any view; returns the function that stops listening. */
export function onThemeChange(handler: (name: Theme) => void): () => void {
  return listen("theme-changed", (payload) => handler(alsTheme(payload)));
}
