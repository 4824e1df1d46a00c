// What a key press in a shortcut field stores. Window keys are compared with the event's
// `key` as it comes, so key mode keeps it unchanged; global combinations go to the core as
// "Ctrl+Shift+K", so combination mode builds that form.

export type ErfassungsModus = "taste" | "kombination";

/** The parts of a keydown event the field looks at. */
export type Tastendruck = Pick<KeyboardEvent, "key" | "ctrlKey" | "shiftKey" | "altKey" | "metaKey">;

// Presses that only prepare a combination. AltGr is not a modifier of its own here: under a
// German layout it picks the character ("@", "€"), which then arrives as the key.
const NUR_MODIFIKATOR = new Set(["Control", "Shift", "Alt", "Meta", "AltGraph", "Super", "Hyper", "OS"]);

// A dead key (^ or ´ under a German layout) names no key that could be matched or
// registered: WebKitGTK reports it, like the Super key, as "Unidentified", other engines as
// "Dead".
const NICHTS = new Set(["Dead", "Unidentified", "Process", ""]);

/**
 * Tab and Shift+Tab alone move the focus on, as everywhere else: a field that kept them would
 * trap whoever works by keyboard. With Ctrl, Alt or Meta they are a combination like any other.
 */
export function verlaesstFeld(e: Tastendruck): boolean {
  return e.key === "Tab" && !e.ctrlKey && !e.altKey && !e.metaKey;
}

/** The new value of the field, or null when the press leaves it unchanged. */
export function kuerzelAusTaste(e: Tastendruck, modus: ErfassungsModus): string | null {
  if (NICHTS.has(e.key) || verlaesstFeld(e)) return null;
  if (modus === "taste") return e.key;
  if (NUR_MODIFIKATOR.has(e.key)) return null;
  const teile: string[] = [];
  if (e.ctrlKey) teile.push("Ctrl");
  if (e.shiftKey) teile.push("Shift");
  if (e.altKey) teile.push("Alt");
  if (e.metaKey) teile.push("Meta");
  teile.push(e.key === " " ? "Space" : e.key.length === 1 ? grossbuchstabe(e.key) : e.key);
  return teile.join("+");
}

// "ß" upper-cases to "SS", which would name two keys: a character without a one-character
// capital stays as typed.
function grossbuchstabe(zeichen: string): string {
  const gross = zeichen.toUpperCase();
  return [...gross].length === 1 ? gross : zeichen;
}
