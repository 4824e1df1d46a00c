import { installLogger } from "./shared/kern/logger";
import { getPendingSettingsTab } from "./shared/kern/commands";
import { listen } from "./shared/kern/events";

installLogger();
console.log("[SETTINGS] Einstellungen geladen");

// Until the sections exist the page only names the tab it was asked to open.
function bereichZeigen(tab: string | null): void {
  document.body.dataset.tab = tab ?? "";
  const bereich = document.getElementById("bereich");
  if (bereich) bereich.textContent = tab ? `Bereich: ${tab}` : "";
}

listen("navigate-tab", bereichZeigen);
getPendingSettingsTab().then(bereichZeigen, (e: unknown) =>
  console.error("[SETTINGS] Bereich nicht lesbar:", e),
);
