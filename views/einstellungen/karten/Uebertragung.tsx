// The card "uebertragung".

export function UebertragungKarte() {
  return null;
}
