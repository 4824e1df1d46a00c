// One typed function per core command. Argument keys are passed to the core
// exactly as written here (it does not translate case); records the core
// returns keep their snake_case fields.

import { invoke } from "./bridge";

// ---- Records -----------------------------------------------------------------

export interface AufnahmeSchutz {
  stillesMikrofonS: number;
  stilleNachSpracheS: number;
  hoechstdauerS: number;
}

/** transcribe_local's arguments without the file: the recording is recognised at its pauses with them. */
export interface LokaleErkennung {
  model?: string | null;
  language?: string | null;
  initialPrompt?: string | null;
  stilleKuerzen?: boolean | null;
}

export interface AudioDevice {
  name: string;
  is_default: boolean;
}

export interface TextEinfuegenErgebnis {
  /** Ctrl+V was typed. */
  eingefuegt: boolean;
  gesperrtDurch: string | null;
  /** False when the target was seen not to read the text: it waits on the clipboard. True where the desktop cannot tell. */
  gelesen: boolean;
}

export interface SttPreloadErgebnis {
  /** The model file actually loaded. */
  datei: string;
  /** The requested name when another file was taken instead. */
  statt: string | null;
}

/** Processor, thread count, capabilities, sample length and one entry per model. */
/** One model file's run of the benchmark: the time taken, or why it could not run. */
export interface SttMesseintrag {
  model_file: string;
  /** 0 when `error` is set. */
  elapsed_ms: number;
  /** Seconds of work per second of audio; 0 when `error` is set. */
  realtime_factor: number;
  error: string | null;
}

/** The answer of "stt_benchmark": every file of the models folder on the bundled sample. */
export interface SttBenchmarkErgebnis {
  /** The processor's name, "unbekannt" when it cannot be read. */
  cpu: string;
  threads: number;
  /** What the recognition library reports about the processor's features. */
  capabilities: string;
  /** Length of the sample. */
  audio_seconds: number;
  entries: SttMesseintrag[];
}

/** One model the program can load or has installed ("modelle_katalog"). */
export interface ModellEintrag {
  datei: string;
  /** Bytes: the installed file's real size, else the catalogue's. */
  groesse: number;
  sha1: string | null;
  /** One German line on what it is good for; "" for a file not in the catalogue. */
  beschreibung: string;
  installiert: boolean;
  /** False where the file lies in a folder the program may not write. */
  loeschbar: boolean;
  /** Bytes of a `{datei}.part` left by a broken or cancelled download: it resumes there. */
  teilBytes: number;
  /** A download of this file runs now. */
  laeuft: boolean;
}

export interface ModellKatalog {
  /** Catalogue models in catalogue order, then installed files not in it. */
  modelle: ModellEintrag[];
  /** The model that suits this computer. */
  empfohlen: string;
  /** Where downloads go. */
  ordner: string;
}

/** The relay's JSON answer plus its HTTP status. */
export type EndpunktAntwort = Record<string, unknown> & { _status: number };

export interface KuerzelAblehnung {
  feld: string;
  kuerzel: string;
  grund: string;
}

export interface Sicherung {
  endung: string;
  alter_s: number;
  bytes: number;
}

export interface WerksresetPhase {
  titel: string;
  erledigt: boolean;
  fehler: string | null;
}

export interface WerksresetErgebnis {
  phasen: WerksresetPhase[];
  vollstaendig: boolean;
}

/** One recording joined with one of its transcripts (transcript fields null when it has none). */
export interface VerlaufEintrag {
  id: number;
  /** Full path of the WAV file. */
  datei: string;
  /** Local time, "YYYY-MM-DDTHH:MM:SS". */
  aufgenommen_am: string;
  dauer_sekunden: number;
  groesse_bytes: number;
  text: string | null;
  sprache: string | null;
  zeichen: number | null;
  woerter: number | null;
}

export interface VerlaufStatistik {
  aufnahmen: number;
  transkripte: number;
  sekunden: number;
  zeichen: number;
  woerter: number;
}

/** Sums of one calendar day; transcripts count on their recording's day. */
export interface VerlaufTag {
  /** "YYYY-MM-DD" */
  tag: string;
  aufnahmen: number;
  sekunden: number;
  transkripte: number;
  zeichen: number;
}

export interface KnopfPosition {
  x: number;
  y: number;
}

// ---- Audio and recording -------------------------------------------------------

export function startRecording(args: {
  deviceName?: string | null;
  outputDir: string;
  schutz?: AufnahmeSchutz | null;
  /** Percent. */
  verstaerkung?: number | null;
  erkennung?: LokaleErkennung | null;
}): Promise<string> {
  return invoke("start_recording", args);
}

export function stopRecording(): Promise<string> {
  return invoke("stop_recording");
}

export function isRecording(): Promise<boolean> {
  return invoke("is_recording");
}

export function getAudioDevices(): Promise<AudioDevice[]> {
  return invoke("get_audio_devices");
}

export function getDefaultRecordingsDir(): Promise<string> {
  return invoke("get_default_recordings_dir");
}

export function getFileSize(args: { path: string }): Promise<number> {
  return invoke("get_file_size", args);
}

// ---- Text insertion ------------------------------------------------------------

export function textEinfuegen(args: {
  wiederherstellen?: boolean | null;
  verstecken?: boolean | null;
  sperrliste?: string | null;
} = {}): Promise<TextEinfuegenErgebnis> {
  return invoke("text_einfuegen", args);
}

export function zwischenablageSichern(): Promise<null> {
  return invoke("zwischenablage_sichern");
}

// ---- Recognition ---------------------------------------------------------------

export function transcribeLocal(args: LokaleErkennung & { filePath: string }): Promise<string> {
  return invoke("transcribe_local", args);
}

export function sttUnload(): Promise<null> {
  return invoke("stt_unload");
}

export function sttCancel(): Promise<null> {
  return invoke("stt_cancel");
}

export function sttAvailableModels(): Promise<string[]> {
  return invoke("stt_available_models");
}

/** Opens the models folder in the desktop's file manager, creating it when missing. */
export function modellordnerOeffnen(): Promise<null> {
  return invoke("modellordner_oeffnen");
}

export function sttPreload(args: { model?: string | null } = {}): Promise<SttPreloadErgebnis> {
  return invoke("stt_preload", args);
}

export function sttBenchmark(): Promise<SttBenchmarkErgebnis> {
  return invoke("stt_benchmark");
}

// ---- Model downloads -------------------------------------------------------------

export function modelleKatalog(): Promise<ModellKatalog> {
  return invoke("modelle_katalog");
}

/** Resolves when the download has ended; progress arrives as "modell-download". Rejects with
 *  the core's German reason, "Download abgebrochen" after a cancel (the `.part` stays). */
export function modellHerunterladen(args: { datei: string }): Promise<{ datei: string }> {
  return invoke("modell_herunterladen", args);
}

/** Null also when nothing runs. */
export function modellDownloadAbbrechen(args: { datei: string }): Promise<null> {
  return invoke("modell_download_abbrechen", args);
}

/** Removes the installed file and any `.part`, unloading it first if it is loaded. */
export function modellLoeschen(args: { datei: string }): Promise<null> {
  return invoke("modell_loeschen", args);
}

export function transcribeAudio(args: {
  filePath: string;
  apiKey: string;
  language?: string | null;
}): Promise<string> {
  return invoke("transcribe_audio", args);
}

export function transcribeEndpunkt(args: {
  filePath: string;
  endpunkt: string;
  token: string;
  language?: string | null;
}): Promise<EndpunktAntwort> {
  return invoke("transcribe_endpunkt", args);
}

// ---- Shortcuts and dictation mode ----------------------------------------------

export function updateGlobalShortcut(args: {
  shortcut: string;
  focusShortcut?: string | null;
  cancelShortcut?: string | null;
  screenshotShortcut?: string | null;
  textAnalyseShortcut?: string | null;
  aufnahmeModus?: string | null;
}): Promise<KuerzelAblehnung[]> {
  return invoke("update_global_shortcut", args);
}

export function setDictationMode(args: { enabled: boolean }): Promise<null> {
  return invoke("set_dictation_mode", args);
}

export function getDictationMode(): Promise<boolean> {
  return invoke("get_dictation_mode");
}

export function saveForegroundWindow(): Promise<null> {
  return invoke("save_foreground_window");
}

/** While a shortcut field has the focus: the program's own shortcuts let their keys through to it. */
export function kuerzelAussetzen(): Promise<null> {
  return invoke("kuerzel_aussetzen");
}

/** The field lost the focus: the shortcuts last registered act again. */
export function kuerzelFortsetzen(): Promise<null> {
  return invoke("kuerzel_fortsetzen");
}

// ---- Voice actions -------------------------------------------------------------

export function executeVoiceAction(args: { actionType: string; payload: string }): Promise<null> {
  return invoke("execute_voice_action", args);
}

export function logVoiceCmd(args: { message: string }): Promise<null> {
  return invoke("log_voice_cmd", args);
}

/** Answers whether shell voice commands may run now: an administrator's policy keeps them off
 *  whatever was asked. */
export function setShellBefehleErlaubt(args: { erlaubt: boolean }): Promise<boolean> {
  return invoke("set_shell_befehle_erlaubt", args);
}

// ---- Settings, policy, backups -------------------------------------------------

export function einstellungenLesen(): Promise<string | null> {
  return invoke("einstellungen_lesen");
}

export function einstellungenSchreiben(args: { inhalt: string }): Promise<null> {
  return invoke("einstellungen_schreiben", args);
}

export function richtlinieLesen(): Promise<string | null> {
  return invoke("richtlinie_lesen");
}

export function sicherungenAuflisten(): Promise<Sicherung[]> {
  return invoke("sicherungen_auflisten");
}

export function sicherungWiederherstellen(args: { endung: string }): Promise<string> {
  return invoke("sicherung_wiederherstellen", args);
}

export function exportSchreiben(args: { pfad: string; inhalt: string }): Promise<null> {
  return invoke("export_schreiben", args);
}

export function importLesen(args: { pfad: string }): Promise<string> {
  return invoke("import_lesen", args);
}

export function werksreset(args: { aufnahmenOrdner?: string | null } = {}): Promise<WerksresetErgebnis> {
  return invoke("werksreset", args);
}

// ---- History and storage -------------------------------------------------------

export function verlaufAufnahmeSpeichern(args: {
  datei: string;
  aufgenommenAm: string;
  dauerSekunden: number;
  groesseBytes: number;
}): Promise<number> {
  return invoke("verlauf_aufnahme_speichern", args);
}

export function verlaufTranskriptSpeichern(args: {
  aufnahmeId: number;
  text: string;
  sprache?: string | null;
  erstelltAm: string;
}): Promise<null> {
  return invoke("verlauf_transkript_speichern", args);
}

export function verlaufLesen(args: { limit?: number | null } = {}): Promise<VerlaufEintrag[]> {
  return invoke("verlauf_lesen", args);
}

export function verlaufLoeschen(args: { id: number }): Promise<null> {
  return invoke("verlauf_loeschen", args);
}

/** Shows the folder of the entry's recording in the file manager. */
export function verlaufOrdnerOeffnen(args: { id: number }): Promise<null> {
  return invoke("verlauf_ordner_oeffnen", args);
}

export function verlaufStatistik(args: { seit?: string | null } = {}): Promise<VerlaufStatistik> {
  return invoke("verlauf_statistik", args);
}

/** Every day from `seit` up to `bis` (exclusive, both local "YYYY-MM-DDT00:00:00"), empty days with zeros. */
export function verlaufTage(args: { seit: string; bis: string }): Promise<VerlaufTag[]> {
  return invoke("verlauf_tage", args);
}

export function datenordnerPfad(): Promise<string> {
  return invoke("datenordner_pfad");
}

export function aufnahmenAufraeumen(args: {
  verzeichnis: string;
  tage: number;
  letzteBehalten?: boolean | null;
}): Promise<number> {
  return invoke("aufnahmen_aufraeumen", args);
}

// ---- Floating button -----------------------------------------------------------

export function schwebeknopfZeigen(args: { x?: number | null; y?: number | null } = {}): Promise<null> {
  return invoke("schwebeknopf_zeigen", args);
}

export function schwebeknopfVerstecken(): Promise<null> {
  return invoke("schwebeknopf_verstecken");
}

export function schwebeknopfZustand(args: { nimmtAuf: boolean }): Promise<null> {
  return invoke("schwebeknopf_zustand", args);
}

export function schwebeknopfGeklickt(): Promise<null> {
  return invoke("schwebeknopf_geklickt");
}

export function schwebeknopfAbgelegt(args: { x: number; y: number }): Promise<null> {
  return invoke("schwebeknopf_abgelegt", args);
}

export function schwebeknopfPosition(): Promise<KnopfPosition> {
  return invoke("schwebeknopf_position");
}

// ---- Recording indicator -------------------------------------------------------

export function aufnahmeanzeigeZeigen(args: {
  position?: string | null;
  groesse?: string | null;
  stil?: string | null;
} = {}): Promise<null> {
  return invoke("aufnahmeanzeige_zeigen", args);
}

export function aufnahmeanzeigeArbeit(): Promise<null> {
  return invoke("aufnahmeanzeige_arbeit");
}

export function aufnahmeanzeigeErgebnis(args: {
  position?: string | null;
  groesse?: string | null;
  text: string;
  /** The text did not land and waits on the clipboard: no check mark. */
  zwischenablage?: boolean | null;
}): Promise<null> {
  return invoke("aufnahmeanzeige_ergebnis", args);
}

export function aufnahmeanzeigeVerstecken(): Promise<null> {
  return invoke("aufnahmeanzeige_verstecken");
}

// ---- Screenshot ----------------------------------------------------------------

export function startScreenshotFlow(): Promise<null> {
  return invoke("start_screenshot_flow");
}

/** Base64 text of the captured PNG. */
export function getScreenshotBase64(): Promise<string> {
  return invoke("get_screenshot_base64");
}

/** Pixels of the captured image. */
export function cropAndFinish(args: { x: number; y: number; w: number; h: number }): Promise<null> {
  return invoke("crop_and_finish", args);
}

export function cancelScreenshot(): Promise<null> {
  return invoke("cancel_screenshot");
}

// ---- Windows, tray, theme ------------------------------------------------------

export function showMainWindow(args: { minimized: boolean }): Promise<null> {
  return invoke("show_main_window", args);
}

export function focusMainWindow(): Promise<null> {
  return invoke("focus_main_window");
}

export function ensureFocus(): Promise<null> {
  return invoke("ensure_focus");
}

/** Logical pixels; applies to the calling window. */
export function setWindowBounds(args: {
  x: number;
  y: number;
  width: number;
  height: number;
}): Promise<null> {
  return invoke("set_window_bounds", args);
}

export function setTrayIcon(args: { recording: boolean }): Promise<null> {
  return invoke("set_tray_icon", args);
}

export function syncTheme(args: { theme: string }): Promise<null> {
  return invoke("sync_theme", args);
}

export function openSettingsWindow(args: { tab?: string | null } = {}): Promise<null> {
  return invoke("open_settings_window", args);
}

export function closeSettingsWindow(): Promise<null> {
  return invoke("close_settings_window");
}

export function getPendingSettingsTab(): Promise<string | null> {
  return invoke("get_pending_settings_tab");
}

export function erststartOeffnen(args: { nachholen?: boolean | null } = {}): Promise<null> {
  return invoke("erststart_oeffnen", args);
}

export function erststartFertig(): Promise<null> {
  return invoke("erststart_fertig");
}

export function einfuehrungOeffnen(): Promise<null> {
  return invoke("einfuehrung_oeffnen");
}

export function einfuehrungFertig(): Promise<null> {
  return invoke("einfuehrung_fertig");
}

export function openLogDir(): Promise<null> {
  return invoke("open_log_dir");
}

export function oeffneExtern(args: { url: string }): Promise<null> {
  return invoke("oeffne_extern", args);
}
