import { installLogger } from "./shared/logger";

installLogger();
console.log("[ERSTSTART] Erststart geladen");
