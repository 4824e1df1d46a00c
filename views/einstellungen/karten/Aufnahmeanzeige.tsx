// The card "aufnahmeanzeige".

export function AufnahmeanzeigeKarte() {
  return null;
}
