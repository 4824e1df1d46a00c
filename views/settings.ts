import { installLogger } from "./shared/logger";

installLogger();
console.log("[SETTINGS] Einstellungen geladen");
