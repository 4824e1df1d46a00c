// The card "diktiermodus".

export function DiktiermodusKarte() {
  return null;
}
