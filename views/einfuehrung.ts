import { installLogger } from "./shared/logger";

installLogger();
console.log("[EINFUEHRUNG] Einfuehrung geladen");
