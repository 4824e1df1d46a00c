import { installLogger } from "./shared/logger";
import { getAudioDevices } from "./shared/commands";

installLogger();
console.log("[MAIN] Hauptansicht geladen");

// Listing the devices has no side effects, so it doubles as a probe of the command
// channel: any answer, even a rejection, shows that the round trip to the core works.
getAudioDevices().then(
  () => console.log("[MAIN] Kernverbindung bereit"),
  (e: unknown) => console.log(`[MAIN] Kernverbindung: ${e}`),
);
