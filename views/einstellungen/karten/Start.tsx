// The card "start".

export function StartKarte() {
  return null;
}
