// The card "audio".

export function AudioKarte() {
  return null;
}
