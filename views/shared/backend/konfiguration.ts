// The hosted backend and OpenAI as this run reaches them. The core settles the values (the
// build's, or the environment's for one run) and puts them on the bridge; pages read them here.

import { findBridge, type BackendKonfiguration } from "../kern/bridge";

export type { BackendKonfiguration };

/** Error text of relayAdresse when this run has no backend address. */
export const KEIN_BACKEND = "Kein Backend eingerichtet";

const LEER: BackendKonfiguration = Object.freeze({ backendUrl: "", backendKey: "", openaiUrl: "" });

/** The run's configuration; empty texts outside the program (plain browser, tests). */
export function backendKonfiguration(): BackendKonfiguration {
  return findBridge()?.konfiguration ?? LEER;
}

/** Address of a relay function ("transcribe", "text", "screenshot").
 *  Throws an Error with KEIN_BACKEND when no base address is set up. */
export function relayAdresse(name: string, konfiguration: BackendKonfiguration = backendKonfiguration()): string {
  const basis = konfiguration.backendUrl;
  if (!basis) throw new Error(KEIN_BACKEND);
  return `${basis}/functions/v1/${name}`;
}
