// The card "ablauf".

export function AblaufKarte() {
  return null;
}
