// The card "erweitert".

export function ErweitertKarte() {
  return null;
}
