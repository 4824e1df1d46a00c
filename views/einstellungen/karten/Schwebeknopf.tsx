// The card "schwebeknopf".

export function SchwebeknopfKarte() {
  return null;
}
