// @vitest-environment happy-dom
import { cleanup, render, screen } from "@testing-library/preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import { KuerzelFeld } from "./KuerzelFeld";
import type { ErfassungsModus } from "./kuerzel-erfassung";

afterEach(cleanup);

function zeigen(modus: ErfassungsModus, disabled = false) {
  const onWert = vi.fn();
  render(<KuerzelFeld aria-label="Kürzel" modus={modus} wert="Ctrl+Shift+Space" onWert={onWert} disabled={disabled} />);
  const feld = screen.getByLabelText("Kürzel") as HTMLInputElement;
  const druecken = (init: KeyboardEventInit) => {
    const e = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
    feld.dispatchEvent(e);
    return e;
  };
  return { feld, onWert, druecken };
}

const strg = { ctrlKey: true };
const strgUmschalt = { ctrlKey: true, shiftKey: true };

// Each row: the presses as the engine reports them (modifier flags already set on the
// modifier's own keydown, as browsers do), and the value stored, or null for none.
// AltGr under a German layout arrives as its own "AltGraph" key, then as the character it
// picks without Ctrl or Alt set. WebKitGTK on X11 reports ^ and ´ (dead keys) and the Super
// key as "Unidentified" with code "Unidentified"; other engines say "Dead" for dead keys.
const FAELLE: [string, ErfassungsModus, KeyboardEventInit[], string | null][] = [
  ["Shift alone", "kombination", [{ key: "Shift", code: "ShiftLeft", shiftKey: true }], null],
  ["Ctrl alone", "kombination", [{ key: "Control", code: "ControlLeft", ...strg }], null],
  [
    "Ctrl, Shift and k",
    "kombination",
    [
      { key: "Control", ...strg },
      { key: "Shift", ...strgUmschalt },
      { key: "K", code: "KeyK", ...strgUmschalt },
    ],
    "Ctrl+Shift+K",
  ],
  ["Ctrl and the space bar", "kombination", [{ key: " ", code: "Space", ...strg }], "Ctrl+Space"],
  ["a lower-case letter", "kombination", [{ key: "k", ...strg, altKey: true }], "Ctrl+Alt+K"],
  ["all modifiers in fixed order", "kombination", [{ key: "F9", metaKey: true, altKey: true, ...strgUmschalt }], "Ctrl+Shift+Alt+Meta+F9"],
  ["a named key alone", "kombination", [{ key: "F8" }], "F8"],
  ["AltGr alone", "kombination", [{ key: "AltGraph", code: "Unidentified" }], null],
  ["AltGr and q", "kombination", [{ key: "AltGraph", code: "Unidentified" }, { key: "@", code: "KeyQ" }], "@"],
  [
    "Ctrl, AltGr and q",
    "kombination",
    [{ key: "Control", ...strg }, { key: "AltGraph", code: "Unidentified", ...strg }, { key: "@", code: "KeyQ", ...strg }],
    "Ctrl+@",
  ],
  ["a dead key", "kombination", [{ key: "Unidentified", code: "Unidentified", ...strg }], null],
  ["a dead key elsewhere", "kombination", [{ key: "Dead", code: "Backquote", ...strg }], null],
  ["Super", "kombination", [{ key: "Unidentified", code: "Unidentified" }], null],
  ["key mode: Escape", "taste", [{ key: "Escape", code: "Escape" }], "Escape"],
  ["key mode: a letter as typed", "taste", [{ key: "f", code: "KeyF" }], "f"],
  ["key mode: the space bar as typed", "taste", [{ key: " ", code: "Space" }], " "],
  ["key mode: a dead key", "taste", [{ key: "Unidentified", code: "Unidentified" }], null],
];

describe("shortcut capture field", () => {
  it.each(FAELLE)("%s", (_, modus, druecke, erwartet) => {
    const { onWert, druecken } = zeigen(modus);
    for (const init of druecke) druecken(init);
    if (erwartet === null) expect(onWert).not.toHaveBeenCalled();
    else expect(onWert).toHaveBeenLastCalledWith(erwartet);
  });

  it("swallows every press, so neither the page nor the browser acts on it", () => {
    const { feld, druecken } = zeigen("kombination");
    const seite = vi.fn();
    document.addEventListener("keydown", seite);
    try {
      for (const key of ["Tab", "Enter", "Shift"]) expect(druecken({ key }).defaultPrevented).toBe(true);
      expect(seite).not.toHaveBeenCalled();
      expect(feld.readOnly).toBe(true);
    } finally {
      document.removeEventListener("keydown", seite);
    }
  });

  it("names what to press by mode and ignores keys while disabled", () => {
    expect(zeigen("taste").feld.placeholder).toBe("Taste drücken…");
    cleanup();
    const { feld, onWert, druecken } = zeigen("kombination", true);
    expect(feld.placeholder).toBe("Tastenkombination drücken…");
    druecken({ key: "K", ...strg });
    expect(onWert).not.toHaveBeenCalled();
  });
});
