// The card "datenschutz".

export function DatenschutzKarte() {
  return null;
}
