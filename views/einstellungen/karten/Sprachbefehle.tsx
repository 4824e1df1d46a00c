// The card "sprachbefehle".

export function SprachbefehleKarte() {
  return null;
}
