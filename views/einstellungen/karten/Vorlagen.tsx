// The card "vorlagen".

export function VorlagenKarte() {
  return null;
}
