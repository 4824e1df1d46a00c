// The card "aufbewahrung".

export function AufbewahrungKarte() {
  return null;
}
