// The settings the core acts on by itself: the global shortcuts, dictation mode and the
// permission to start programs by voice. This module alone sends them, so the panel's start
// tells the core once and every window that changes one of them tells it the same way.
//
//   await einstellungenAbgleichen(store.read());          // the panel's start: all of them
//   await einstellungenAbgleichen(store.read(), vorher);  // after a save: what differs from before
//   const abgelehnt = await kuerzelRegistrieren(s);       // a shortcut field wants the answer itself

import * as befehle from "../kern/commands";
import type { KuerzelAblehnung } from "../kern/commands";
import { kuerzelArgumente } from "../kuerzel/registrierung";
import { protokolliert } from "../kern/logger";
import type { Einstellungen } from "./einstellungen";

/** The commands the sync sends (commands.ts by default). */
export type AbgleichKern = Pick<typeof befehle, "updateGlobalShortcut" | "setDictationMode" | "setShellBefehleErlaubt">;

/** Registers the shortcut settings; answers what the system refused. Rejects when the core could not be asked. */
export function kuerzelRegistrieren(e: Einstellungen, kern: AbgleichKern = befehle): Promise<KuerzelAblehnung[]> {
  return kern.updateGlobalShortcut(kuerzelArgumente(e));
}

/**
 * Tells the core the settings it acts on: all of them, or with `vorher` only those that differ.
 * Answers what the system refused of the shortcuts ([] when they were not sent) once every
 * command has answered. Rejects only when the shortcuts could not be registered; a failure of
 * the other two is logged.
 */
export async function einstellungenAbgleichen(
  e: Einstellungen,
  vorher?: Einstellungen,
  kern: AbgleichKern = befehle,
): Promise<KuerzelAblehnung[]> {
  const anders = (wert: (s: Einstellungen) => unknown) =>
    vorher === undefined || JSON.stringify(wert(vorher)) !== JSON.stringify(wert(e));

  const kuerzel = anders(kuerzelArgumente)
    ? kuerzelRegistrieren(e, kern).then((abgelehnt) => {
        if (abgelehnt.length > 0) {
          console.warn(
            "[SETTINGS] vom System abgelehnt:",
            abgelehnt.map((a) => `${a.feld} (${a.kuerzel}): ${a.grund}`).join(" | "),
          );
        }
        return abgelehnt;
      })
    : Promise.resolve([]);
  const schalter: Promise<void>[] = [];
  if (anders((s) => s.dictationMode)) {
    schalter.push(
      kern
        .setDictationMode({ enabled: e.dictationMode })
        .then(() => {})
        .catch(protokolliert("[SETTINGS] Diktatmodus nicht setzbar:")),
    );
  }
  if (anders((s) => s.shellBefehleErlauben)) {
    schalter.push(
      kern
        .setShellBefehleErlaubt({ erlaubt: e.shellBefehleErlauben })
        .then((gilt) => {
          // The core reads the policy itself, also one the administrator put in place after this window loaded.
          if (e.shellBefehleErlauben && !gilt)
            console.warn("[SETTINGS] Programmstart per Sprachbefehl bleibt gesperrt: die Richtlinie der IT lässt ihn nicht zu");
        })
        .catch(protokolliert("[SETTINGS] Shell-Freigabe nicht setzbar:")),
    );
  }
  const [ergebnis] = await Promise.allSettled([kuerzel, Promise.all(schalter)] as const);
  if (ergebnis.status === "rejected") throw ergebnis.reason;
  return ergebnis.value;
}
