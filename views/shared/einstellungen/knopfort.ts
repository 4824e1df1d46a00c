// The floating button's stored place, "x,y": the panel places the button there and the
// settings window says where it lies. Anything that is not two finite numbers is no place.

/** "x,y" -> rounded numbers; anything else gives null for both. */
export function knopfOrt(ort: string): { x: number | null; y: number | null } {
  const teile = ort.split(",");
  if (teile.length === 2 && teile.every((t) => t.trim() !== "")) {
    const [x, y] = teile.map(Number);
    if (Number.isFinite(x) && Number.isFinite(y)) return { x: Math.round(x!), y: Math.round(y!) };
  }
  return { x: null, y: null };
}
