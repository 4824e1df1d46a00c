// The card "spracherkennung".

export function SpracherkennungKarte() {
  return null;
}
