// The dictation controller: turns start and stop requests (core events for the shortcut
// and the floating button, keys and buttons of the view, the recording guard, automatic
// starts) into start recording -> stop -> recognise -> post-process -> voice-command
// check -> copy and insert -> history, and keeps tray, floating button and indicator in
// step. All effects are commands to the core; everything it reaches is injected, so
// tests hand in fakes and a fake clock.
//
//   const s = createDiktatSteuerung({ store, fokussieren: () => el.focus() });
//   s.abonnieren(() => render(s.stand()));   // new object on every change
//   s.umschalten();                           // the view's start/stop button
//   s.beenden();                              // when the view goes away
//
// Guards read and write one synchronous state reference before the first command of
// every path, so two requests in the same instant (an event and a key, two bindings of
// one key) never both start or both stop.
//
// Beside it: typen.ts (what it shows, is handed and offers), anzeige.ts (what tray, button
// and indicator show for its state), stoppen.ts (how the kinds of stop differ) and
// schnellaktionen.ts (the quick actions and their run). The settings the core acts on by
// itself are sent by shared/einstellungen/abgleich.ts, not from here.

import { relayAdresse as relayAdresseAusKonfiguration } from "../../shared/backend/konfiguration";
import { createCloudVerlauf, type CloudId, type Spiegelung } from "../../shared/backend/cloud-verlauf";
import * as befehle from "../../shared/kern/commands";
import { clipboard, currentWindow, fehlerText } from "../../shared/kern/bridge";
import { listen, type EventName, type EventPayloads } from "../../shared/kern/events";
import { kiText, richtlinienSchluessel, textModell, type KiTextAnfrage } from "../../shared/ki/anfrage";
import { KI_AKTIONEN_GEAENDERT, kiVerfuegbarkeit } from "../../shared/ki/verfuegbarkeit";
import { fensterKonto, kontoZustand, OHNE_SITZUNG, type KontoZustand } from "../../shared/konto/konto";
import { protokolliert } from "../../shared/kern/logger";
import type { Einstellungen } from "../../shared/einstellungen/einstellungen";
import { sprachbefehlPruefen, type SprachbefehlUmgebung } from "../../shared/sprachbefehle/pruefung";
import { ereignisSenden } from "../../shared/backend/telemetrie";
import { aufnahmeSpeichern, transkriptSpeichern } from "../../shared/daten/verlauf";
import { angekommen, ausgabeFlags, uebergeben, type AusgabeFlags } from "./ausgabe";
import { erkennen, lokaleArgumente } from "./erkennung";
import { lokaleErkennung } from "../../shared/diktat/modellpruefung";
import { anzeigeFuer, aufnahmeanzeigeSenden, symbolUndKnopfSenden, type Aufnahmeanzeige } from "./anzeige";
import { anzeigedauer, kuerzen } from "./ergebnistext";
import { nachbearbeiten } from "../../shared/diktat/nachbearbeitung";
import { createSchnellaktionsLauf, schnellaktionen } from "./schnellaktionen";
import { createSignaltoene } from "./signaltoene";
import { sprachcode } from "./sprache";
import { STOPP_ARTEN, type StoppArt, type StoppRegeln } from "./stoppen";
import { TEXTE } from "./texte";

import type { Ausloeser, DiktatKern, DiktatOptionen, DiktatStand, DiktatSteuerung, Hoeren, Meldung, MeldungsArt, Uhr, Zustand } from "./typen";
import { knopfOrt } from "../../shared/einstellungen/knopfort";

export type * from "./typen";

export { KI_AKTIONEN_GEAENDERT };
export const AUTOSTART_MERKER = "hasAutoStarted";

const ZURUECK_NACH_FEHLER_MS = 3000;
const FOKUS_NACH_START_MS = 100;
const FOKUS_NACH_SYNC_MS = 200;
const AUTOSTART_MS = 500;
const FOKUSSTART_MS = 800;
const FOKUSSTART_SPERRE_MS = 2000;
const U32_MAX = 4294967295;

/** The primary action of the view in this state: what Enter and the main button do. */
export function primaerAktion(s: DiktatStand): "start" | "stopp" | "einfuegen" {
  if (s.zustand === "recording") return "stopp";
  if (s.transkribiert || s.transkript === null) return "start";
  return "einfuegen";
}

/** Whole numbers in the core's range: an imported file may hold fractions or negatives. */
export function ganzzahl(v: number, min: number, max: number): number {
  return Number.isFinite(v) ? Math.min(max, Math.max(min, Math.round(v))) : min;
}

const globaleUhr: Uhr = {
  setTimeout: (f, ms) => globalThis.setTimeout(f, ms),
  clearTimeout: (id) => globalThis.clearTimeout(id as ReturnType<typeof setTimeout>),
  setInterval: (f, ms) => globalThis.setInterval(f, ms),
  clearInterval: (id) => globalThis.clearInterval(id as ReturnType<typeof setInterval>),
};

// One stop's own part of the tail, so overlapping tails never share an id or a cancel.
interface StoppKontext {
  aufnahmeId: number | null;
  /** The recording's cloud row, still on its way: the transcript's row needs its id. */
  cloudAufnahme: Promise<Spiegelung<CloudId>> | null;
  abgebrochen: boolean;
}

export function createDiktatSteuerung(o: DiktatOptionen): DiktatSteuerung {
  const store = o.store;
  const kern: DiktatKern = o.kern ?? befehle;
  const hoeren: Hoeren = o.hoeren ?? listen;
  const zwischenablage = o.zwischenablage ?? clipboard;
  const fenster = o.fenster ?? currentWindow;
  const fensterZiel = o.fensterZiel ?? (globalThis.window as EventTarget | undefined);
  const fensterSichtbar = o.fensterSichtbar ?? (() => globalThis.document?.visibilityState !== "hidden");
  const jetzt = o.jetzt ?? (() => Date.now());
  const uhr = o.uhr ?? globaleUhr;
  const toene = o.toene ?? createSignaltoene();
  const relayAdresse = o.relayAdresse ?? relayAdresseAusKonfiguration;
  const sprachbefehl =
    o.sprachbefehl ??
    ((text: string, anzeigen: SprachbefehlUmgebung["anzeigen"]) =>
      sprachbefehlPruefen(text, { kern, speicher: o.lokalspeicher ?? globalThis.localStorage, anzeigen }));
  const verlauf = o.verlauf ?? { aufnahmeSpeichern, transkriptSpeichern };
  const cloud = o.cloud ?? createCloudVerlauf();
  const dialog = o.dialog ?? ((text: string) => globalThis.alert?.(text));
  const sitzung = (): Pick<Storage, "getItem" | "setItem"> | undefined => o.sitzungsspeicher ?? globalThis.sessionStorage;
  const nutzung = o.nutzung ?? ereignisSenden;
  const kiAnfrage = o.ki ?? ((a: KiTextAnfrage) => kiText(a));
  const fokussieren = () => {
    try {
      o.fokussieren?.();
    } catch (e) {
      console.warn("[FOCUS] Fokus nicht setzbar:", e);
    }
  };

  // ---- State ---------------------------------------------------------------------

  let ref: Zustand = "idle";
  let sekunden = 0;
  let letzteDauer = 0;
  let transkript: string | null = null;
  let ergebnistext: string | null = null;
  let ergebnisInZwischenablage = false;
  let fortschritt: number | null = null;
  let meldung: Meldung | null = null;
  let letzterStopp = 0;
  let schnappschuss: Einstellungen = store.read();
  let beendet = false;
  // Whether a session exists: read at start, then followed through its changes.
  let angemeldet = false;
  const laufend = new Set<StoppKontext>();
  const kontoLesen = (): Promise<KontoZustand> =>
    (o.konto ?? kontoZustand)().catch((e: unknown) => {
      console.error("[KONTO] Zustand nicht lesbar:", e);
      return OHNE_SITZUNG;
    });
  // A change that arrives before the first read is newer than what that read returns.
  let sitzungGewechselt = false;
  void kontoLesen().then((k) => {
    if (sitzungGewechselt || beendet) return;
    angemeldet = k.sitzung;
    if (angemeldet) melden();
  });

  // The quick actions' run: their answer, their error, and whether one is on its way.
  const ki = createSchnellaktionsLauf({ ki: kiAnfrage, melden: () => melden(), beendet: () => beendet });

  const beobachter = new Set<() => void>();
  let aktuell: DiktatStand = bauen();

  function bauen(): DiktatStand {
    return {
      zustand: ref,
      sekunden,
      letzteDauer,
      transkribiert: laufend.size > 0,
      fortschritt,
      transkript,
      ergebnistext,
      ergebnisInZwischenablage,
      meldung,
      einstellungen: schnappschuss,
      schnellaktionen:
        kiVerfuegbarkeit(angemeldet, schnappschuss) === "zeigen" ? schnellaktionen(schnappschuss) : [],
      kiLaeuft: ki.laeuft(),
      kiErgebnis: ki.ergebnis(),
      kiFehler: ki.fehler(),
    };
  }

  function melden(): void {
    anzeigeAbgleichen();
    aktuell = bauen();
    for (const b of [...beobachter]) b();
  }

  // ---- Timers the controller owns; dropped when it ends --------------------------

  const zeitgeber = new Set<unknown>();
  function spaeter(ms: number, f: () => void): unknown {
    const id = uhr.setTimeout(() => {
      zeitgeber.delete(id);
      f();
    }, ms);
    zeitgeber.add(id);
    return id;
  }
  function absagen(id: unknown): void {
    if (id === null || id === undefined) return;
    uhr.clearTimeout(id);
    zeitgeber.delete(id);
  }

  let zaehler: unknown = null;

  function setzeZustand(neu: Zustand): void {
    const alt = ref;
    ref = neu;
    if (alt === neu) return;
    if (neu === "recording") {
      sekunden = 0;
      zaehler = uhr.setInterval(() => {
        sekunden += 1;
        melden();
      }, 1000);
    } else if (alt === "recording") {
      uhr.clearInterval(zaehler);
      zaehler = null;
      if (sekunden > 0) letzteDauer = sekunden;
      sekunden = 0;
    }
    trayUndKnopf();
    melden();
  }

  function nachFehlerZurueck(): void {
    spaeter(ZURUECK_NACH_FEHLER_MS, () => {
      if (ref === "error") setzeZustand("idle");
    });
  }

  let meldungsNr = 0;
  let meldungsUhr: unknown = null;
  /** `ms` null: the message stays until the next one or the next start. */
  function zeigeMeldung(text: string, art: MeldungsArt, ms: number | null = 4000): void {
    absagen(meldungsUhr);
    meldung = { text, art, nr: ++meldungsNr };
    meldungsUhr =
      ms === null
        ? null
        : spaeter(ms, () => {
            meldung = null;
            melden();
          });
    melden();
  }

  function bleibendeMeldungWeg(): void {
    if (meldung === null || meldungsUhr !== null) return;
    meldung = null;
    melden();
  }

  function lautstaerke(): number {
    return store.read().signaltonLautstaerke;
  }

  // ---- Tray, floating button, indicator ------------------------------------------

  function anzeige() {
    const lage = {
      zustand: ref,
      arbeitet: laufend.size > 0,
      ergebnistext,
      ergebnisInZwischenablage,
      schwebeknopf: schnappschuss.schwebeknopf,
    };
    return anzeigeFuer(lage, store.read());
  }

  // On every change of state.
  function trayUndKnopf(): void {
    symbolUndKnopfSenden(kern, anzeige());
  }

  let anzeigePhase: Aufnahmeanzeige["phase"] = "aus";
  let anzeigeText: string | null = null;
  let anzeigeAblage = false;
  let ergebnisUhr: unknown = null;

  // On every report: the indicator follows what it shows, the result only for its display time.
  function anzeigeAbgleichen(): void {
    if (ref === "recording") ergebnistext = null;
    if (ergebnistext === null) ergebnisInZwischenablage = false;
    const a = anzeige().aufnahmeanzeige;
    if (a.phase === anzeigePhase && ergebnistext === anzeigeText && ergebnisInZwischenablage === anzeigeAblage) return;
    anzeigePhase = a.phase;
    anzeigeText = ergebnistext;
    anzeigeAblage = ergebnisInZwischenablage;
    absagen(ergebnisUhr);
    ergebnisUhr = null;
    aufnahmeanzeigeSenden(kern, a);
    if (a.phase === "ergebnis") {
      ergebnisUhr = spaeter(a.dauerMs, () => {
        ergebnisUhr = null;
        ergebnistext = null;
        melden();
      });
    }
  }

  // ---- Settings snapshot, and what follows from its changes ------------------------

  let vorladenBeiFokus = false;

  function vorladen(): void {
    kern
      .sttPreload({ model: schnappschuss.sttModel || null })
      .then((r) => console.log("[STT] Modell vorgeladen:", r?.datei))
      .catch(protokolliert("[STT] Vorladen fehlgeschlagen:"));
  }

  function schnappschussNehmen(erstes: boolean): void {
    const alt = erstes ? null : schnappschuss;
    schnappschuss = store.read();
    const e = schnappschuss;
    if (!alt || alt.schwebeknopf !== e.schwebeknopf || alt.schwebeknopfOrt !== e.schwebeknopfOrt) {
      const fehler = protokolliert("[KNOPF] Befehl fehlgeschlagen:");
      if (e.schwebeknopf) kern.schwebeknopfZeigen(knopfOrt(e.schwebeknopfOrt)).catch(fehler);
      else kern.schwebeknopfVerstecken().catch(fehler);
    }
    if (!alt || alt.transcriptionMode !== e.transcriptionMode || alt.sttModel !== e.sttModel) {
      vorladenBeiFokus = false;
      if (e.transcriptionMode === "local") {
        if (fensterSichtbar()) vorladen();
        else vorladenBeiFokus = true;
      } else if (e.transcriptionMode !== undefined) {
        kern.sttUnload().catch(protokolliert("[STT] Entladen fehlgeschlagen:"));
      }
    }
    if (!erstes) melden();
  }

  async function aufraeumen(e: Einstellungen): Promise<void> {
    if (!(e.aufbewahrungTage > 0)) return;
    try {
      // The default folder is where most recordings pile up; it needs the cleanup most.
      const verzeichnis = e.outputDirectory.trim() !== "" ? e.outputDirectory : await kern.getDefaultRecordingsDir();
      const n = await kern.aufnahmenAufraeumen({
        verzeichnis,
        tage: e.aufbewahrungTage,
        letzteBehalten: e.letzteAufnahmenBehalten,
      });
      if (n > 0) console.log(`[AUFRAEUMEN] ${n} Aufnahme(n) älter als ${e.aufbewahrungTage} Tage entfernt`);
    } catch (err) {
      console.error("[AUFRAEUMEN] fehlgeschlagen:", err);
    }
  }

  // The settings the core acts on by itself are the panel's start's and the changing window's
  // to send (einstellungen-abgleich.ts); this view only takes its snapshot and cleans up.
  function synchronisieren(erstes: boolean): void {
    schnappschussNehmen(erstes);
    void aufraeumen(schnappschuss);
  }

  // ---- Start -----------------------------------------------------------------------

  async function starten(ausloeser: Ausloeser): Promise<void> {
    if (ref !== "idle") {
      console.log("[START] BLOCKED - state is not idle:", ref);
      return;
    }
    const e = schnappschuss;
    if (e.transcriptionMode === "local") {
      kern.sttPreload({ model: e.sttModel || null }).catch(protokolliert("[STT] Vorladen fehlgeschlagen:"));
    }
    bleibendeMeldungWeg();
    setzeZustand("requesting");
    nutzung("recording_started", { trigger: ausloeser });
    try {
      const ordner = e.outputDirectory.trim() !== "" ? e.outputDirectory : await kern.getDefaultRecordingsDir();
      await kern.startRecording({
        deviceName: e.selectedDeviceName || null,
        outputDir: ordner,
        schutz: {
          stillesMikrofonS: ganzzahl(e.stillesMikrofonSekunden, 0, U32_MAX),
          stilleNachSpracheS: ganzzahl(e.stilleNachSpracheSekunden, 0, U32_MAX),
          hoechstdauerS: ganzzahl(e.hoechstdauerMinuten * 60, 0, U32_MAX),
        },
        verstaerkung: ganzzahl(e.mikrofonVerstaerkung, 0, 300),
        // The local engine recognises at the pauses already, so the stop finds the text ready.
        erkennung: lokaleErkennung(e, angemeldet) ? lokaleArgumente(e) : null,
      });
    } catch (err) {
      console.error("[START] Aufnahme nicht startbar:", err);
      setzeZustand("error");
      zeigeMeldung(TEXTE.startFehler(fehlerText(err)), "fehler", 4000);
      nachFehlerZurueck();
      return;
    }
    if (beendet) {
      // The view went away while the core was starting: nobody could stop this one later.
      console.log("[START] Ansicht beendet während des Starts — Aufnahme wird verworfen");
      kern.stopRecording().catch(protokolliert("[START] Stoppen fehlgeschlagen:"));
      ref = "idle";
      return;
    }
    setzeZustand("recording");
    spaeter(FOKUS_NACH_START_MS, fokussieren);
  }

  // ---- Stops -----------------------------------------------------------------------

  function stoppFehlgeschlagen(err: unknown, mitDialog: boolean): void {
    console.error("[STOP] Stoppen fehlgeschlagen:", err);
    setzeZustand("error");
    if (mitDialog) dialog(TEXTE.stoppFehler(fehlerText(err)));
    nachFehlerZurueck();
  }

  async function stoppenMitTranskription(art: StoppArt): Promise<void> {
    if (ref !== "recording") return;
    const regeln = STOPP_ARTEN[art];
    // The counter resets as the state leaves recording; the duration is this value.
    const dauer = sekunden;
    if (regeln.tonImDiktatmodus && store.read().dictationMode) toene.spielen("stopp", lautstaerke());
    // Counted as work from here, so the indicator goes from recording straight to work.
    const kontext: StoppKontext = { aufnahmeId: null, cloudAufnahme: null, abgebrochen: false };
    laufend.add(kontext);
    setzeZustand("requesting");
    let pfad: string;
    try {
      pfad = await kern.stopRecording();
    } catch (err) {
      laufend.delete(kontext);
      if (regeln.nutzungSchritte) nutzung("error_occurred", { error: "recording_stop_failed", context: fehlerText(err) });
      stoppFehlgeschlagen(err, regeln.dialogBeiFehler);
      return;
    }
    letzterStopp = jetzt();
    const e = regeln.einstellungenFrisch ? store.read() : schnappschuss;
    if (regeln.verlauf) {
      const groesse = await kern.getFileSize({ path: pfad }).catch(() => 0);
      kontext.aufnahmeId = await verlauf.aufnahmeSpeichern(pfad, dauer, groesse);
      kontext.cloudAufnahme = cloudAufnahme(e, pfad, dauer, groesse, regeln);
    }
    if (regeln.nutzungStopp) nutzung("recording_stopped", { duration_seconds: dauer, with_transcription: false });
    setzeZustand("idle");
    await ende(pfad, kontext, regeln, e, dauer);
  }

  // The backend is not waited for: a slow or unreachable one must not hold up the text.
  function cloudAufnahme(
    e: Einstellungen,
    pfad: string,
    dauer: number,
    groesse: number,
    regeln: StoppRegeln,
  ): Promise<Spiegelung<CloudId>> {
    return cloud
      .aufnahmeSpiegeln(e, pfad, dauer, groesse)
      .catch((err: unknown): Spiegelung<CloudId> => ({ art: "fehler", fehler: fehlerText(err) }))
      .then((r) => {
        if (r.art === "fehler" && regeln.nutzungSchritte) nutzung("error_occurred", { error: "db_save_failed", context: r.fehler });
        return r;
      });
  }

  function cloudTranskript(kontext: StoppKontext, e: Einstellungen, text: string, sprache: string, regeln: StoppRegeln): void {
    const aufnahme = kontext.cloudAufnahme;
    if (!aufnahme) return;
    void aufnahme
      .then(async (r) => {
        if (r.art !== "gespeichert") return;
        const t = await cloud.transkriptSpiegeln(e, r.wert, text, sprache);
        if (t.art === "fehler" && regeln.nutzungSchritte) {
          nutzung("error_occurred", { error: "transcription_db_save_failed", context: t.fehler });
        }
      })
      .catch(protokolliert("[TRANSCRIBE] ✗ Cloud-Spiegelung fehlgeschlagen:"));
  }

  async function ende(
    pfad: string,
    kontext: StoppKontext,
    regeln: StoppRegeln,
    e: Einstellungen,
    dauer: number,
  ): Promise<void> {
    if (kontext.abgebrochen) {
      // Cancelled while the recording was still being stopped.
      laufend.delete(kontext);
      melden();
      return;
    }
    laufend.add(kontext);
    fortschritt = null;
    transkript = null;
    ki.verwerfen(true);
    melden();
    const sprache = sprachcode(e.language);
    if (regeln.nutzungSchritte) nutzung("transcription_started", { language: sprache });
    try {
      let text: string;
      try {
        const roh = await erkennen(pfad, e, {
          kern,
          // The session of the moment: its route, and its token the client has refreshed since.
          konto: await kontoLesen(),
          relayAdresse,
          warnen: (t) => zeigeMeldung(t, "warnung", 4000),
        });
        text = nachbearbeiten(roh, e);
      } catch (err) {
        console.error("[TRANSCRIBE] fehlgeschlagen:", err);
        if (regeln.nutzungSchritte) nutzung("transcription_failed", { error: fehlerText(err) });
        // The cancel has said so already; the engine answers it with an error of its own.
        if (kontext.abgebrochen) return;
        // An error is never a result: no transcript to insert or copy, and Enter starts anew.
        ergebnistext = null;
        zeigeMeldung(TEXTE.transkriptionFehler(fehlerText(err)), "fehler", null);
        hervorholen();
        return;
      }
      if (kontext.abgebrochen) {
        console.log("[TRANSCRIBE] Ergebnis nach Abbruch verworfen");
        return;
      }
      transkript = text;
      melden();
      if (regeln.nutzungSchritte) {
        const woerter = text.split(/\s+/).filter((w) => w !== "").length;
        nutzung("transcription_completed", { duration_ms: 0, character_count: text.length, word_count: woerter });
      }
      if (kontext.aufnahmeId !== null) await verlauf.transkriptSpeichern(kontext.aufnahmeId, text, sprache);
      cloudTranskript(kontext, e, text, sprache, regeln);
      let erledigt = false;
      try {
        erledigt = await sprachbefehl(text, zeigeMeldung);
      } catch (err) {
        console.error("[VOICE-CMD] Prüfung fehlgeschlagen:", err);
      }
      if (erledigt) return;
      try {
        await ausgabeSchritt(text, e, regeln.diktatmodus && e.dictationMode);
      } catch (err) {
        console.error(regeln.ausgabeFehler, err);
      }
      if (regeln.nutzungStopp) nutzung("recording_stopped", { duration_seconds: dauer, with_transcription: true });
    } finally {
      laufend.delete(kontext);
      if (laufend.size === 0) fortschritt = null;
      melden();
    }
  }

  const ausgabeKern = {
    zwischenablageSichern: () => kern.zwischenablageSichern(),
    schreiben: (text: string) => zwischenablage.writeText(text),
    textEinfuegen: (a: { wiederherstellen: boolean; verstecken: boolean; sperrliste: string }) => kern.textEinfuegen(a),
  };

  async function ausgabeSchritt(text: string, e: Einstellungen, diktat: boolean): Promise<void> {
    const flags: AusgabeFlags = ausgabeFlags(e.nachDerTranskription, diktat);
    console.log("[NACHBEHANDLUNG]", e.nachDerTranskription, JSON.stringify(flags), "diktat:", diktat);
    const r = await uebergeben(text, flags, e, ausgabeKern);
    // The result is shown once the insertion has answered, as what became of it.
    ergebnistext = text.trim() === "" ? null : text.trim();
    ergebnisInZwischenablage = false;
    if (r && !r.eingefuegt) hervorholen();
    if (r?.gesperrtDurch) {
      ergebnisInZwischenablage = true;
      zeigeMeldung(TEXTE.gesperrtNachDiktat(r.gesperrtDurch), "warnung", 8000);
    } else if (r && !angekommen(r)) {
      zwischenablageMelden(text);
    }
    melden();
  }

  // The text did not land: the user pastes it by hand, told for as long as the indicator shows it.
  function zwischenablageMelden(text: string): void {
    ergebnisInZwischenablage = true;
    zeigeMeldung(TEXTE.inZwischenablage, "warnung", anzeigedauer(kuerzen(text)));
  }

  function hervorholen(): void {
    (async () => {
      if (await fenster.isMinimized()) await fenster.unminimize();
      await fenster.show();
      await fenster.focus();
    })().catch(protokolliert("[FENSTER] Hervorholen fehlgeschlagen:"));
  }

  async function stoppenOhneTranskription(): Promise<void> {
    if (ref !== "recording") return;
    toene.spielen("abbruch", lautstaerke());
    setzeZustand("requesting");
    try {
      await kern.stopRecording();
    } catch (err) {
      stoppFehlgeschlagen(err, true);
      return;
    }
    letzterStopp = jetzt();
    setzeZustand("idle");
    zeigeMeldung(TEXTE.aufnahmeGespeichert, "erfolg");
  }

  // The recording branch of a cancel: the file stays, nothing is recognised or recorded.
  async function aufnahmeVerwerfen(): Promise<void> {
    if (ref !== "recording") return;
    setzeZustand("requesting");
    try {
      await kern.stopRecording();
    } catch (err) {
      console.error("[ABBRUCH] Stoppen fehlgeschlagen:", err);
      setzeZustand("idle");
      return;
    }
    nutzung("recording_canceled", { duration_seconds: 0 });
    letzterStopp = jetzt();
    setzeZustand("idle");
    zeigeMeldung(TEXTE.aufnahmeAbgebrochen, "warnung", 3000);
  }

  function laufendeAbbrechen(): void {
    for (const k of laufend) k.abgebrochen = true;
  }

  async function abbrechenEreignis(): Promise<void> {
    toene.spielen("abbruch", lautstaerke());
    kern.sttCancel().catch(protokolliert("[ABBRUCH] stt_cancel fehlgeschlagen:"));
    if (ref === "recording") {
      await aufnahmeVerwerfen();
      return;
    }
    laufendeAbbrechen();
    laufend.clear();
    fortschritt = null;
    zeigeMeldung(TEXTE.transkriptionAbgebrochen, "warnung", 3000);
  }

  async function schutzStopp(p: EventPayloads["aufnahme-schutz"]): Promise<void> {
    if (ref !== "recording") return;
    zeigeMeldung(p.meldung, p.transkribieren ? "info" : "warnung", 6000);
    if (p.transkribieren) {
      await stoppenMitTranskription("knopf");
      return;
    }
    setzeZustand("requesting");
    await kern.stopRecording().catch(protokolliert("[SCHUTZ] Stoppen fehlgeschlagen:"));
    setzeZustand("idle");
  }

  // ---- Focus and automatic start -------------------------------------------------

  function fokusStart(): void {
    kern.ensureFocus().catch(protokolliert("[FOCUS] ensure_focus fehlgeschlagen:"));
    fokussieren();
    if (vorladenBeiFokus) {
      vorladenBeiFokus = false;
      vorladen();
    }
    if (!schnappschuss.autoStartRecording || ref !== "idle") return;
    const seit = jetzt() - letzterStopp;
    if (seit <= FOKUSSTART_SPERRE_MS) {
      console.log(`[FOCUS] Skipping auto-start (too soon after last stop: ${seit} ms)`);
      return;
    }
    spaeter(FOKUSSTART_MS, () => void starten("FOCUS-HANDLER"));
  }

  function automatischerStart(): void {
    const e = schnappschuss;
    const einfuehrungErledigt = typeof e.einfuehrungStand === "number" && e.einfuehrungStand >= 1;
    if (!e.autoStartRecording || !einfuehrungErledigt) return;
    const speicher = sitzung();
    if (speicher?.getItem(AUTOSTART_MERKER) === "true") return;
    speicher?.setItem(AUTOSTART_MERKER, "true");
    spaeter(AUTOSTART_MS, () => void starten("AUTO-START"));
  }

  // A recording the core still runs from an earlier page (a reload, a view that ended
  // while its start was pending) would otherwise go on with nothing able to stop it.
  async function verwaisteAufnahmeBeenden(): Promise<void> {
    try {
      if (!(await kern.isRecording()) || ref !== "idle" || beendet) return;
      console.warn("[START] Verwaiste Aufnahme gefunden — wird beendet");
      await kern.stopRecording();
      // Tray and indicator still show the recording the earlier page started.
      kern.setTrayIcon({ recording: false }).catch(protokolliert("[TRAY] Symbol nicht setzbar:"));
      kern.aufnahmeanzeigeVerstecken().catch(protokolliert("[ANZEIGE] Befehl fehlgeschlagen:"));
    } catch (err) {
      console.error("[START] Verwaiste Aufnahme nicht prüfbar:", err);
    }
  }

  // ---- Wiring ------------------------------------------------------------------------

  const abmelden: (() => void)[] = [];
  function auf<E extends EventName>(event: E, handler: (payload: EventPayloads[E]) => void): void {
    try {
      abmelden.push(hoeren(event, handler));
    } catch (e) {
      console.error(`[DIKTAT] Ereignis ${event} nicht abonnierbar:`, e);
    }
  }

  auf("start-background-recording", () => {
    if (ref !== "idle") {
      console.log("[START] Kürzel ignoriert — Zustand:", ref);
      return;
    }
    toene.spielen("start", lautstaerke());
    void starten("DICTATION-SHORTCUT");
  });
  auf("global-shortcut-stop-recording", () => void stoppenMitTranskription("ereignis"));
  auf("global-shortcut-cancel", () => void abbrechenEreignis());
  auf("aufnahme-schutz", (p) => void schutzStopp(p));
  auf("stt-progress", (p) => {
    fortschritt = typeof p === "number" ? p : null;
    melden();
  });
  auf("stt-model-fallback", (p) => zeigeMeldung(TEXTE.modellErsetzt(p.statt, p.datei), "warnung", 6000));
  // The program read the text after the insertion had answered: it landed after all.
  auf("einfuegen-gelesen", () => {
    if (!ergebnisInZwischenablage) return;
    ergebnisInZwischenablage = false;
    if (meldung?.text === TEXTE.inZwischenablage) {
      absagen(meldungsUhr);
      meldung = null;
    }
    melden();
  });
  auf("knopf-verschoben", (p) => {
    const ort = `${Math.round(p.x)},${Math.round(p.y)}`;
    store.save({ ...store.read(), schwebeknopfOrt: ort }).catch(protokolliert("[KNOPF] Ort nicht speicherbar:"));
  });

  const beiFokus = () => fokusStart();
  const beiNotiz = () => synchronisieren(false);
  fensterZiel?.addEventListener("focus", beiFokus);
  fensterZiel?.addEventListener(KI_AKTIONEN_GEAENDERT, beiNotiz);
  abmelden.push(() => {
    fensterZiel?.removeEventListener("focus", beiFokus);
    fensterZiel?.removeEventListener(KI_AKTIONEN_GEAENDERT, beiNotiz);
  });
  // A change in the settings window reaches the next recording, as its cards promise.
  abmelden.push(store.onChange(() => schnappschussNehmen(false)));
  // A sign-in or sign-out in another window changes the quick actions at once.
  try {
    abmelden.push(
      (o.kontoBeobachten ?? ((r) => fensterKonto().beobachten(r)))((ereignis, neu) => {
        if (ereignis === "INITIAL_SESSION") return;
        sitzungGewechselt = true;
        if ((neu !== null) === angemeldet) return;
        angemeldet = neu !== null;
        melden();
      }),
    );
  } catch (e) {
    console.error("[DIKTAT] Sitzungswechsel nicht abonnierbar:", e);
  }

  synchronisieren(true);
  kern
    .getAudioDevices()
    .then((g) => console.log("[DIKTAT] Kernverbindung bereit, Geräte:", JSON.stringify(g)))
    .catch(protokolliert("[DIKTAT] Geräte nicht lesbar:"));
  spaeter(FOKUS_NACH_SYNC_MS, fokussieren);
  void verwaisteAufnahmeBeenden();
  automatischerStart();
  aktuell = bauen();

  // ---- Operations for the view -----------------------------------------------------

  return {
    stand: () => aktuell,
    abonnieren(b) {
      beobachter.add(b);
      return () => beobachter.delete(b);
    },
    umschalten() {
      if (ref === "recording") void stoppenMitTranskription("knopf");
      else void starten("BUTTON-CLICK");
    },
    aufnahmeAbbrechen() {
      if (ref !== "recording") return;
      toene.spielen("abbruch", lautstaerke());
      void aufnahmeVerwerfen();
    },
    transkriptionAbbrechen() {
      kern.sttCancel().catch(protokolliert("[ABBRUCH] stt_cancel fehlgeschlagen:"));
      // A remote result may still arrive; it must not be inserted after this message.
      laufendeAbbrechen();
      zeigeMeldung(TEXTE.transkriptionAbgebrochen, "warnung", 3000);
    },
    async einfuegen() {
      if (ki.laeuft()) return;
      const text = ki.ergebnis()?.text ?? transkript ?? "";
      if (text.trim() === "") return;
      const e = store.read();
      try {
        const r = await uebergeben(text, ausgabeFlags(e.nachDerTranskription, true), e, ausgabeKern);
        if (r && !r.eingefuegt && r.gesperrtDurch) zeigeMeldung(TEXTE.gesperrt(r.gesperrtDurch), "warnung", 8000);
        else if (r && !angekommen(r)) {
          // The indicator says so too: the panel may have hidden for the paste.
          ergebnistext = text.trim();
          zwischenablageMelden(text);
        }
      } catch (err) {
        console.error("[INSERT] Failed:", err);
        zeigeMeldung(TEXTE.einfuegenFehler, "fehler", 3000);
      }
    },
    async kopieren() {
      const ergebnis = ki.ergebnis();
      try {
        await zwischenablage.writeText(ergebnis ? ergebnis.text : (transkript ?? ""));
        zeigeMeldung(ergebnis ? TEXTE.kiKopiert : TEXTE.textKopiert, "erfolg", 2000);
      } catch (err) {
        console.error("[CLIPBOARD] Kopieren fehlgeschlagen:", err);
      }
    },
    zuruecksetzen() {
      transkript = null;
      ki.verwerfen(true);
      sekunden = 0;
      letzteDauer = 0;
      melden();
    },
    transkriptAendern(text) {
      transkript = text;
      melden();
    },
    async schnellaktion(aktion) {
      if (ki.laeuft() || aktion.ohnePrompt || beendet) return;
      const text = (transkript ?? "").trim();
      if (text === "") {
        zeigeMeldung(TEXTE.keinText, "warnung");
        return;
      }
      const e = schnappschuss;
      await ki.ausfuehren(aktion, { text, systemtext: aktion.systemtext, modell: textModell(e), schluessel: richtlinienSchluessel(store) });
    },
    kiErgebnisAendern(text) {
      if (ki.aendern(text)) melden();
    },
    kiErgebnisVerwerfen(mitFehler) {
      ki.verwerfen(mitFehler);
      melden();
    },
    taste(ereignis) {
      // A held key repeats: one press is one start or one stop, never both.
      if (ereignis.repeat) {
        if (ref !== "idle") ereignis.preventDefault();
        return;
      }
      if (ref === "idle") {
        // With a transcript present Enter belongs to "Einfügen", not to a new recording.
        if (ereignis.key === "Enter" && primaerAktion(aktuell) === "start") {
          ereignis.preventDefault();
          void starten("KEYBOARD-ENTER");
        }
        return;
      }
      if (ref !== "recording") return;
      const e = schnappschuss;
      if (ereignis.key === e.keyStopWithoutTranscription) {
        ereignis.preventDefault();
        void stoppenOhneTranskription();
      } else if (ereignis.key === e.keyStopWithTranscription) {
        ereignis.preventDefault();
        void stoppenMitTranskription("taste");
      }
    },
    beenden() {
      if (beendet) return;
      beendet = true;
      for (const f of abmelden) f();
      // Timers set from here on belong to tails still delivering their text.
      for (const id of [...zeitgeber]) absagen(id);
      beobachter.clear();
      if (anzeigePhase === "ergebnis") {
        ergebnistext = null;
        anzeigeAbgleichen();
      }
      if (ref === "recording") {
        uhr.clearInterval(zaehler);
        ref = "requesting";
        kern
          .stopRecording()
          .then(() => console.log("[DIKTAT] Ansicht beendet — Aufnahme ohne Transkription gestoppt"))
          .catch(protokolliert("[DIKTAT] Stoppen beim Beenden fehlgeschlagen:"))
          .finally(() => setzeZustand("idle"));
      }
    },
  };
}
