// The card "oberflaeche".

export function OberflaecheKarte() {
  return null;
}
