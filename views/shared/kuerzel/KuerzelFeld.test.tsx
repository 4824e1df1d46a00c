// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import type { ComponentChildren } from "preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installiereTestBruecke, type TestBruecke } from "../testing/bruecke";
import { KuerzelFeld } from "./KuerzelFeld";
import type { ErfassungsModus } from "./erfassung";

let bruecke: TestBruecke;
beforeEach(() => {
  bruecke = installiereTestBruecke();
});
afterEach(() => {
  cleanup();
  bruecke.entfernen();
});

function zeigen(modus: ErfassungsModus, disabled = false, fehler?: ComponentChildren) {
  const onWert = vi.fn();
  render(
    <KuerzelFeld
      aria-label="Kürzel"
      modus={modus}
      wert="Ctrl+Shift+Space"
      onWert={onWert}
      disabled={disabled}
      fehler={fehler}
    />,
  );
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
  ["an umlaut", "kombination", [{ key: "ö", code: "Semicolon", ...strg }], "Ctrl+Ö"],
  ["ß, whose capital would be two letters", "kombination", [{ key: "ß", code: "Minus", ...strg }], "Ctrl+ß"],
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
  // Tab alone moves the focus on; with Ctrl, Alt or Meta it is a combination like any other.
  ["Tab", "kombination", [{ key: "Tab", code: "Tab" }], null],
  ["Shift+Tab", "kombination", [{ key: "Tab", code: "Tab", shiftKey: true }], null],
  ["key mode: Tab", "taste", [{ key: "Tab", code: "Tab" }], null],
  ["Ctrl+Tab", "kombination", [{ key: "Tab", code: "Tab", ...strg }], "Ctrl+Tab"],
  ["Alt+Shift+Tab", "kombination", [{ key: "Tab", code: "Tab", shiftKey: true, altKey: true }], "Shift+Alt+Tab"],
  ["Meta+Tab", "kombination", [{ key: "Tab", code: "Tab", metaKey: true }], "Meta+Tab"],
];

describe("shortcut capture field", () => {
  it.each(FAELLE)("%s", (_, modus, druecke, erwartet) => {
    const { onWert, druecken } = zeigen(modus);
    for (const init of druecke) druecken(init);
    if (erwartet === null) expect(onWert).not.toHaveBeenCalled();
    else expect(onWert).toHaveBeenLastCalledWith(erwartet);
  });

  it("swallows every press but Tab and Shift+Tab alone, which move the focus on", () => {
    const { feld, druecken } = zeigen("kombination");
    const seite = vi.fn();
    document.addEventListener("keydown", seite);
    try {
      for (const init of [{ key: "Enter" }, { key: "Shift" }, { key: "k" }, { key: "Tab", ctrlKey: true }])
        expect(druecken(init).defaultPrevented, init.key).toBe(true);
      expect(seite).not.toHaveBeenCalled();
      for (const init of [{ key: "Tab" }, { key: "Tab", shiftKey: true }])
        expect(druecken(init).defaultPrevented, JSON.stringify(init)).toBe(false);
      expect(seite).toHaveBeenCalledTimes(2);
      expect(feld.readOnly).toBe(true);
    } finally {
      document.removeEventListener("keydown", seite);
    }
  });

  it("listens while focused: seen, described, and the program's shortcuts suspended until it lets go", async () => {
    const { feld } = zeigen("kombination");
    const rahmen = feld.closest(".kuerzel-feld")!;
    const beschreibung = () =>
      (feld.getAttribute("aria-describedby") ?? "")
        .split(" ")
        .map((id) => document.getElementById(id)?.textContent)
        .join(" ");
    // Read with the field whenever it has the focus; shown only then.
    expect(beschreibung()).toContain("Hört zu: die gewünschte Kombination drücken. Tab führt weiter.");
    expect(rahmen.classList.contains("kuerzel-feld--hoert")).toBe(false);
    expect(screen.queryByText("Hört zu")).toBeNull();

    fireEvent.focus(feld);
    expect(rahmen.classList.contains("kuerzel-feld--hoert")).toBe(true);
    expect(screen.getByText("Hört zu")).toBeTruthy();
    await waitFor(() => expect(bruecke.namen()).toEqual(["kuerzel_aussetzen"]));

    fireEvent.blur(feld);
    expect(rahmen.classList.contains("kuerzel-feld--hoert")).toBe(false);
    await waitFor(() => expect(bruecke.namen()).toEqual(["kuerzel_aussetzen", "kuerzel_fortsetzen"]));

    // Taken away while listening: no blur comes, the shortcuts come back all the same.
    fireEvent.focus(feld);
    cleanup();
    await waitFor(() => expect(bruecke.namen()).toEqual(["kuerzel_aussetzen", "kuerzel_fortsetzen", "kuerzel_aussetzen", "kuerzel_fortsetzen"]));
  });

  it("shows why the value does not work at the field, for the eye and for screen readers", () => {
    const { feld } = zeigen("kombination", false, "Kürzel ist bereits von einem anderen Programm belegt");
    const meldung = screen.getByRole("alert");
    expect(meldung.textContent).toBe("Kürzel ist bereits von einem anderen Programm belegt");
    expect(feld.getAttribute("aria-invalid")).toBe("true");
    expect(feld.getAttribute("aria-describedby")!.split(" ")).toContain(meldung.id);
    cleanup();
    expect(zeigen("kombination").feld.hasAttribute("aria-invalid")).toBe(false);
    expect(screen.queryByRole("alert")).toBeNull();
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
