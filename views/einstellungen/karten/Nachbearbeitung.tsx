// The card "nachbearbeitung".

export function NachbearbeitungKarte() {
  return null;
}
