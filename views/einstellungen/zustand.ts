// The settings window's state and the operations its cards use. A plain store: the page
// renders what `stand()` says and calls the operations; tests drive it without a page.
//
//   const fenster = createEinstellungsfenster(store);
//   await fenster.starten();                    // lists, pending tab, "navigate-tab"
//   fenster.aendern({ dictationMode: true });   // saved at once, told to the core 800 ms later
//
// Every change is merged into a fresh read of the settings store, not into this window's
// copy: the panel stores the floating button's place and the introduction the microphone
// level while this window is open, and a whole stale copy would put their old values back.

import * as befehle from "../shared/kern/commands";
import type { AudioDevice, KuerzelAblehnung, SttBenchmarkErgebnis } from "../shared/kern/commands";
import { fehlerText, fileDialog } from "../shared/kern/bridge";
import { listen, type Theme } from "../shared/kern/events";
import { ereignisSenden } from "../shared/backend/telemetrie";
import { backendFehlerText, createCloudVerlauf, type CloudVerlauf, type LoeschErgebnis } from "../shared/backend/cloud-verlauf";
import { einstellungenAbgleichen, type AbgleichKern } from "../shared/einstellungen/abgleich";
import {
  setTheme,
  theme as gespeichertesTheme,
  type Einstellungen,
  type EinstellungenStore,
} from "../shared/einstellungen/einstellungen";
import type { AbschnittsSchluessel } from "./abschnitte";
import type { Zeitraum } from "./daten/statistik";
import { zielFuer, type Bereich } from "./navigation";

/** How long a quick series of changes waits before the core hears of it. */
export const ABGLEICH_MS = 800;
/** How long a card stays highlighted after the window scrolled to it. */
export const HERVORHEBUNG_MS = 1500;

export type Speicherstand = { art: "ruhe" } | { art: "gespeichert" } | { art: "fehler"; text: string };

/** Deleting the account's cloud data: not asked, on its way, or what the backend said. */
export type Cloudloeschung = { art: "ruhe" } | { art: "laeuft" } | ({ art: "fertig" } & LoeschErgebnis);

export const CLOUD_LOESCHEN_FRAGE =
  "Alle in der Cloud gespeicherten Transkripte und Aufnahme-Daten werden gelöscht. Der lokale Verlauf auf diesem Rechner bleibt unberührt. Fortfahren?";

export interface FensterStand {
  bereich: Bereich;
  werte: Einstellungen;
  suche: string;
  /** Waiting to be scrolled to the top of the view. */
  zuZeigen: AbschnittsSchluessel | null;
  hervorgehoben: AbschnittsSchluessel | null;
  abgelehnt: KuerzelAblehnung[];
  geraete: AudioDevice[];
  modelle: string[];
  /** Whether the model list has been read: before, a stored model is not yet "missing". */
  modelleGeladen: boolean;
  standardOrdner: string;
  theme: Theme;
  messung: SttBenchmarkErgebnis | null;
  /** Why the last measurement failed. */
  messfehler: string | null;
  messungLaeuft: boolean;
  speicherstand: Speicherstand;
  /** The sign-in dialog is over the window. */
  anmeldungOffen: boolean;
  cloudloeschung: Cloudloeschung;
  /** The period the statistics in "Daten" show; kept while the window is open. */
  statistikZeitraum: Zeitraum;
}

/** The commands the window sends (commands.ts by default). */
export type FensterKern = AbgleichKern &
  Pick<typeof befehle, "getPendingSettingsTab" | "sttAvailableModels" | "getAudioDevices" | "getDefaultRecordingsDir" | "sttBenchmark">;

export interface FensterUmgebung {
  kern?: FensterKern;
  /** Where "navigate-tab" arrives; the bridge's events by default. */
  hoeren?: (event: string, handler: (payload: unknown) => void) => () => void;
  theme?: { lesen: () => Theme; setzen: (t: Theme) => Promise<void> };
  /** The folder picker; resolves with the chosen path or null. */
  ordnerWaehlen?: (optionen: { title: string; defaultPath?: string }) => Promise<string | null>;
  melden?: (name: string, daten?: Record<string, unknown>) => void;
  /** The account's rows in the backend; this window's client by default. */
  cloud?: Pick<CloudVerlauf, "loeschen">;
  /** Asks the user; the browser's confirmation by default. */
  bestaetigen?: (frage: string) => boolean;
}

export interface Einstellungsfenster {
  stand(): FensterStand;
  /** Calls `handler` after every change of the state; returns the function that stops it. */
  beobachten(handler: () => void): () => void;
  /** Loads the lists, opens on the pending tab and follows "navigate-tab". Never rejects. */
  starten(): Promise<void>;
  /** Stops listening and drops a pending sync. */
  beenden(): void;

  navigieren(tab: unknown): void;
  bereichWaehlen(bereich: Bereich): void;
  suchen(text: string): void;
  statistikZeitraumWaehlen(zeitraum: Zeitraum): void;
  /** The page scrolled to `zuZeigen`: highlight it for a moment. */
  gezeigt(): void;

  aendern(aenderung: Partial<Einstellungen>): Promise<void>;
  aendernGemeldet(aenderung: Partial<Einstellungen>, merkmal: string): Promise<void>;
  allesSetzen(record: Einstellungen): Promise<void>;
  themeSetzen(t: Theme): Promise<void>;
  ordnerWaehlen(): Promise<void>;
  messen(): Promise<void>;
  /** Reads the model list again, after a model was loaded or deleted. Never rejects. */
  modelleLesen(): Promise<void>;
  /** Whether the key is fixed by the administrator's policy. */
  gesperrt(schluessel: string): boolean;

  /** Shows the sign-in dialog over the window (any card may ask for it). */
  anmeldungZeigen(): void;
  anmeldungSchliessen(): void;
  /** Asks, then deletes the signed-in account's cloud rows; the result lands in `cloudloeschung`. */
  cloudLoeschen(): Promise<void>;
}

export function createEinstellungsfenster(store: EinstellungenStore, u: FensterUmgebung = {}): Einstellungsfenster {
  const kern = u.kern ?? befehle;
  const hoeren = u.hoeren ?? listen;
  const themen = u.theme ?? { lesen: gespeichertesTheme, setzen: setTheme };
  const ordnerDialog = u.ordnerWaehlen ?? ((o) => fileDialog.open({ ...o, directory: true }));
  const melden = u.melden ?? ereignisSenden;
  const cloud = u.cloud ?? createCloudVerlauf();
  const bestaetigen = u.bestaetigen ?? ((frage: string) => globalThis.confirm(frage));

  let zustand: FensterStand = {
    bereich: "konto",
    werte: store.read(),
    suche: "",
    zuZeigen: null,
    hervorgehoben: null,
    abgelehnt: [],
    geraete: [],
    modelle: [],
    modelleGeladen: false,
    standardOrdner: "",
    theme: themen.lesen(),
    messung: null,
    messfehler: null,
    messungLaeuft: false,
    speicherstand: { art: "ruhe" },
    anmeldungOffen: false,
    cloudloeschung: { art: "ruhe" },
    statistikZeitraum: "today",
  };
  const beobachter = new Set<() => void>();
  const abmelden: (() => void)[] = [];
  let abgleichUhr: ReturnType<typeof setTimeout> | undefined;
  let hervorhebungUhr: ReturnType<typeof setTimeout> | undefined;
  // Saves finish in order; only the newest decides what the notice says.
  let speicherNummer = 0;

  function setzen(teil: Partial<FensterStand>): void {
    zustand = { ...zustand, ...teil };
    for (const b of [...beobachter]) b();
  }

  function abgleichPlanen(): void {
    clearTimeout(abgleichUhr);
    abgleichUhr = setTimeout(() => {
      abgleichUhr = undefined;
      void abgleichen();
    }, ABGLEICH_MS);
  }

  async function abgleichen(): Promise<void> {
    try {
      const abgelehnt = await einstellungenAbgleichen(store.read(), undefined, kern);
      setzen({ abgelehnt });
    } catch (e) {
      console.error("[SETTINGS] Failed to update global shortcut:", e);
    }
    if (zustand.speicherstand.art === "gespeichert") setzen({ speicherstand: { art: "ruhe" } });
  }

  async function speichern(record: Einstellungen): Promise<void> {
    const nummer = ++speicherNummer;
    setzen({ werte: record });
    const fehler = await store.save(record);
    // The store may have kept a policy value instead of the one given: show what it holds.
    if (nummer === speicherNummer) {
      setzen({
        werte: store.read(),
        speicherstand: fehler === null ? { art: "gespeichert" } : { art: "fehler", text: fehler },
      });
    }
    abgleichPlanen();
  }

  const fenster: Einstellungsfenster = {
    stand: () => zustand,
    beobachten(handler) {
      beobachter.add(handler);
      return () => beobachter.delete(handler);
    },

    async starten() {
      // Another window's change shows here at once.
      abmelden.push(store.onChange(() => setzen({ werte: store.read() })));
      try {
        abmelden.push(hoeren("navigate-tab", (tab) => fenster.navigieren(tab)));
        abmelden.push(hoeren("theme-changed", (t) => setzen({ theme: t === "dark" ? "dark" : "light" })));
        // A model loaded from any window joins the model choice at once.
        abmelden.push(
          hoeren("modell-download", (m) => {
            if ((m as { zustand?: unknown } | null)?.zustand === "fertig") void fenster.modelleLesen();
          }),
        );
      } catch (e) {
        console.error("[SETTINGS] navigate-tab nicht empfangbar:", e);
      }
      const listen = [
        fenster.modelleLesen(),
        kern.getAudioDevices().then(
          (geraete) => setzen({ geraete }),
          (e: unknown) => console.error("[SETTINGS] Error loading devices:", e),
        ),
        kern.getDefaultRecordingsDir().then(
          (standardOrdner) => setzen({ standardOrdner }),
          (e: unknown) => console.error("[SETTINGS] Error loading default dir:", e),
        ),
        kern.getPendingSettingsTab().then(
          (tab) => fenster.navigieren(tab),
          (e: unknown) => console.error("[SETTINGS] Bereich nicht lesbar:", e),
        ),
      ];
      await Promise.all(listen);
    },

    beenden() {
      clearTimeout(abgleichUhr);
      clearTimeout(hervorhebungUhr);
      for (const a of abmelden.splice(0)) a();
    },

    navigieren(tab) {
      const ziel = zielFuer(tab);
      if (!ziel) return;
      setzen(
        ziel.abschnitt
          ? { bereich: ziel.bereich, suche: "", zuZeigen: ziel.abschnitt }
          : { bereich: ziel.bereich },
      );
    },

    bereichWaehlen(bereich) {
      if (bereich === zustand.bereich) return;
      melden("tab_switched", { from_tab: zustand.bereich, to_tab: bereich });
      setzen({ bereich });
    },

    suchen: (suche) => setzen({ suche }),

    statistikZeitraumWaehlen(statistikZeitraum) {
      if (statistikZeitraum === zustand.statistikZeitraum) return;
      melden("statistics_viewed", { period: statistikZeitraum });
      setzen({ statistikZeitraum });
    },

    gezeigt() {
      const abschnitt = zustand.zuZeigen;
      if (!abschnitt) return;
      clearTimeout(hervorhebungUhr);
      setzen({ zuZeigen: null, hervorgehoben: abschnitt });
      hervorhebungUhr = setTimeout(() => setzen({ hervorgehoben: null }), HERVORHEBUNG_MS);
    },

    aendern: (aenderung) => speichern({ ...store.read(), ...aenderung }),

    async aendernGemeldet(aenderung, merkmal) {
      await fenster.aendern(aenderung);
      melden("settings_changed", { setting: merkmal });
    },

    async allesSetzen(record) {
      await speichern(record);
      melden("settings_changed", { setting: "import" });
    },

    async themeSetzen(t) {
      setzen({ theme: t });
      await themen.setzen(t);
    },

    async ordnerWaehlen() {
      const start = zustand.werte.outputDirectory || zustand.standardOrdner;
      try {
        const pfad = await ordnerDialog({ title: "Ausgabeverzeichnis wählen", ...(start ? { defaultPath: start } : {}) });
        if (pfad) await fenster.aendernGemeldet({ outputDirectory: pfad }, "output_directory");
      } catch (e) {
        console.error("[SETTINGS] Error selecting folder:", e);
      }
    },

    async messen() {
      if (zustand.messungLaeuft) return;
      setzen({ messungLaeuft: true, messfehler: null });
      try {
        setzen({ messung: await kern.sttBenchmark() });
      } catch (e) {
        console.error("[SETTINGS] Messung fehlgeschlagen:", e);
        setzen({ messung: null, messfehler: fehlerText(e) });
      } finally {
        setzen({ messungLaeuft: false });
      }
    },

    modelleLesen() {
      return kern.sttAvailableModels().then(
        (modelle) => setzen({ modelle, modelleGeladen: true }),
        (e: unknown) => {
          console.error("[SETTINGS] Modellliste nicht lesbar:", e);
          setzen({ modelleGeladen: true });
        },
      );
    },

    gesperrt: (schluessel) => store.isLocked(schluessel),

    anmeldungZeigen() {
      if (!zustand.anmeldungOffen) setzen({ anmeldungOffen: true });
    },

    anmeldungSchliessen() {
      if (zustand.anmeldungOffen) setzen({ anmeldungOffen: false });
    },

    async cloudLoeschen() {
      if (zustand.cloudloeschung.art === "laeuft" || !bestaetigen(CLOUD_LOESCHEN_FRAGE)) return;
      setzen({ cloudloeschung: { art: "laeuft" } });
      // Failures come back as values; one that escapes still must not leave the button dead.
      const ergebnis = await cloud.loeschen().catch((e: unknown): LoeschErgebnis => {
        console.error("[CLOUD] Löschen fehlgeschlagen:", e);
        return { ok: false, meldung: backendFehlerText(e) };
      });
      setzen({ cloudloeschung: { art: "fertig", ...ergebnis } });
    },
  };
  return fenster;
}
