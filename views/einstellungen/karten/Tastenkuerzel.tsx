// The card "tastenkuerzel".

export function TastenkuerzelKarte() {
  return null;
}
