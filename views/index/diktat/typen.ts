// The dictation controller's vocabulary: what it shows, what it is handed, what it offers.

import type { CloudVerlauf } from "../../shared/backend/cloud-verlauf";
import type * as befehle from "../../shared/kern/commands";
import type { EventName, EventPayloads } from "../../shared/kern/events";
import type { KiTextAnfrage } from "../../shared/ki/anfrage";
import type { Konto, KontoZustand } from "../../shared/konto/konto";
import type { Einstellungen, EinstellungenStore } from "../../shared/einstellungen/einstellungen";
import type { SprachbefehlUmgebung } from "../../shared/sprachbefehle/pruefung";
import type { aufnahmeSpeichern, transkriptSpeichern } from "../../shared/daten/verlauf";
import type { Schnellaktion } from "./schnellaktionen";
import type { Signaltoene } from "./signaltoene";

export type Zustand = "idle" | "requesting" | "recording" | "error";
export type MeldungsArt = "erfolg" | "fehler" | "warnung" | "info";

export interface Meldung {
  text: string;
  art: MeldungsArt;
  /** Tells two equal texts in a row apart. */
  nr: number;
}

/** What the view renders. A new object after every change. */
export interface DiktatStand {
  zustand: Zustand;
  /** Whole seconds of the running recording. */
  sekunden: number;
  /** Length of the last recording, for the summary row. */
  letzteDauer: number;
  transkribiert: boolean;
  /** Percent, or null while unknown. */
  fortschritt: number | null;
  /** Null: no transcript yet (an emptied one is ""). */
  transkript: string | null;
  /** What the recording indicator shows after a dictation. */
  ergebnistext: string | null;
  /** The result did not land in the program: it waits on the clipboard. */
  ergebnisInZwischenablage: boolean;
  meldung: Meldung | null;
  /** The settings snapshot the controller works with. */
  einstellungen: Einstellungen;
  /** The quick actions on the transcript; empty while the AI actions are not available. */
  schnellaktionen: Schnellaktion[];
  /** A quick action's request is on its way. */
  kiLaeuft: boolean;
  /** The answer of the last quick action, once it is there. */
  kiErgebnis: KiErgebnis | null;
  /** Why the last quick action gave no answer. */
  kiFehler: string | null;
}

export interface KiErgebnis {
  /** The label of the action that asked. */
  titel: string;
  text: string;
}

export type Ausloeser = "AUTO-START" | "FOCUS-HANDLER" | "KEYBOARD-ENTER" | "DICTATION-SHORTCUT" | "BUTTON-CLICK";

export interface Uhr {
  setTimeout(f: () => void, ms: number): unknown;
  clearTimeout(id: unknown): void;
  setInterval(f: () => void, ms: number): unknown;
  clearInterval(id: unknown): void;
}

/** The command wrappers the controller uses (commands.ts by default). */
export type DiktatKern = Pick<
  typeof befehle,
  | "startRecording"
  | "stopRecording"
  | "isRecording"
  | "getDefaultRecordingsDir"
  | "getFileSize"
  | "transcribeLocal"
  | "transcribeAudio"
  | "transcribeEndpunkt"
  | "sttPreload"
  | "sttUnload"
  | "sttCancel"
  | "zwischenablageSichern"
  | "textEinfuegen"
  | "aufnahmenAufraeumen"
  | "setTrayIcon"
  | "schwebeknopfZeigen"
  | "schwebeknopfVerstecken"
  | "schwebeknopfZustand"
  | "aufnahmeanzeigeZeigen"
  | "aufnahmeanzeigeArbeit"
  | "aufnahmeanzeigeErgebnis"
  | "aufnahmeanzeigeVerstecken"
  | "ensureFocus"
  | "getAudioDevices"
  | "executeVoiceAction"
  | "logVoiceCmd"
>;

export type Hoeren = <E extends EventName>(event: E, handler: (payload: EventPayloads[E]) => void) => () => void;

export interface DiktatOptionen {
  store: EinstellungenStore;
  kern?: DiktatKern;
  hoeren?: Hoeren;
  zwischenablage?: { writeText(text: string): Promise<void> };
  fenster?: {
    isMinimized(): Promise<boolean>;
    unminimize(): Promise<void>;
    show(): Promise<void>;
    focus(): Promise<void>;
  };
  /** Where the window's "focus" and the page's own notices arrive. */
  fensterZiel?: Pick<EventTarget, "addEventListener" | "removeEventListener">;
  fensterSichtbar?: () => boolean;
  jetzt?: () => number;
  uhr?: Uhr;
  toene?: Signaltoene;
  konto?: () => Promise<KontoZustand>;
  /** Session changes of the window's account (`Konto.beobachten`). */
  kontoBeobachten?: Konto["beobachten"];
  relayAdresse?: (name: string) => string | Promise<string>;
  /** The voice-command check; true when a command took the text. Shows its lines through `anzeigen`. */
  sprachbefehl?: (text: string, anzeigen: SprachbefehlUmgebung["anzeigen"]) => Promise<boolean>;
  /** The local storage all windows share; holds the voice commands. */
  lokalspeicher?: Pick<Storage, "getItem" | "setItem">;
  verlauf?: { aufnahmeSpeichern: typeof aufnahmeSpeichern; transkriptSpeichern: typeof transkriptSpeichern };
  /** The mirror of history rows in the account's cloud tables. */
  cloud?: Pick<CloudVerlauf, "aufnahmeSpiegeln" | "transkriptSpiegeln">;
  /** A modal message the user must confirm. */
  dialog?: (text: string) => void;
  /** Lives as long as the web view; remembers the automatic start. */
  sitzungsspeicher?: Pick<Storage, "getItem" | "setItem">;
  /** Sends a usage event; returns at once and never throws. */
  nutzung?: (ereignis: string, daten: Record<string, unknown>) => void;
  /** Gives keyboard focus to the view's focus element. */
  fokussieren?: () => void;
  /** The chat model's answer to a text; rejects with a KiFehler. */
  ki?: (anfrage: KiTextAnfrage) => Promise<string>;
}

export interface DiktatSteuerung {
  stand(): DiktatStand;
  /** Returns the function that ends the subscription. */
  abonnieren(beobachter: () => void): () => void;
  /** Start when idle, stop with transcription when recording. */
  umschalten(): void;
  aufnahmeAbbrechen(): void;
  transkriptionAbbrechen(): void;
  /** Inserts the AI result, else the transcript, at the cursor of the application that had the focus. */
  einfuegen(): Promise<void>;
  kopieren(): Promise<void>;
  zuruecksetzen(): void;
  transkriptAendern(text: string): void;
  /** Runs a quick action on the transcript; nothing while another one runs. */
  schnellaktion(aktion: Schnellaktion): Promise<void>;
  kiErgebnisAendern(text: string): void;
  /** Drops the AI result ("ändern"), and with `mitFehler` its error too ("ansehen"). */
  kiErgebnisVerwerfen(mitFehler: boolean): void;
  /** A key pressed in the main window. */
  taste(ereignis: { key: string; repeat?: boolean; preventDefault(): void }): void;
  /** The view goes away: a running recording stops without transcription. */
  beenden(): void;
}
