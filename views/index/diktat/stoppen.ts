// The ways a recording ends with a transcription, and what each one does its own way. One
// tail serves all three; it asks this table instead of asking which way it was stopped.

export type StoppArt = "knopf" | "taste" | "ereignis";

export interface StoppRegeln {
  /** The settings of the moment, not the controller's snapshot. */
  einstellungenFrisch: boolean;
  /** Plays the stop tone while dictation mode is on. */
  tonImDiktatmodus: boolean;
  /** A failed stop shows a dialog the user confirms. */
  dialogBeiFehler: boolean;
  /** The recording and its transcript go into the history, here and in the cloud. */
  verlauf: boolean;
  /** The output follows dictation mode; otherwise it acts as a dictation from the window. */
  diktatmodus: boolean;
  /** Usage events for the steps of the dictation and their failures. */
  nutzungSchritte: boolean;
  /** Usage events for the stop itself, before and after the transcription. */
  nutzungStopp: boolean;
  /** How a failed output step is logged. */
  ausgabeFehler: string;
}

export const STOPP_ARTEN: Readonly<Record<StoppArt, Readonly<StoppRegeln>>> = {
  // The view's button (and Enter on it), and the recording guard.
  knopf: {
    einstellungenFrisch: false,
    tonImDiktatmodus: false,
    dialogBeiFehler: true,
    verlauf: true,
    diktatmodus: true,
    nutzungSchritte: true,
    nutzungStopp: false,
    ausgabeFehler: "[CLIPBOARD] ✗ Fehler:",
  },
  // The stop key while the main window has the focus.
  taste: {
    einstellungenFrisch: true,
    tonImDiktatmodus: false,
    dialogBeiFehler: true,
    verlauf: true,
    diktatmodus: false,
    nutzungSchritte: false,
    nutzungStopp: true,
    ausgabeFehler: "[CLIPBOARD] ✗ Fehler:",
  },
  // The global shortcut, reported by the core.
  ereignis: {
    einstellungenFrisch: true,
    tonImDiktatmodus: true,
    dialogBeiFehler: false,
    verlauf: false,
    diktatmodus: true,
    nutzungSchritte: false,
    nutzungStopp: false,
    ausgabeFehler: "[GLOBAL-SHORTCUT-EVENT] ✗ Nachbehandlung:",
  },
};
