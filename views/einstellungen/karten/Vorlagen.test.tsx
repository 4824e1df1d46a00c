// @vitest-environment happy-dom
import { act, fireEvent, screen } from "@testing-library/preact";
import { describe, expect, it } from "vitest";
import { VORLAGEN_SCHLUESSEL } from "../../shared/ki/situationen";
import { fensterZeigen } from "../testfenster";

function zeigen() {
  return fensterZeigen({}, { karte: "vorlagen" });
}

const gespeichert = () => JSON.parse(localStorage.getItem(VORLAGEN_SCHLUESSEL) ?? "null") as Record<string, string> | null;
const feld = (pfad: string) => screen.getByRole("textbox", { name: pfad }) as HTMLInputElement;

const ZUSTIMMEN_FORMELL = "E-Mail → Zustimmen → Formell";
const ABLEHNEN_FORMELL = "E-Mail → Ablehnen → Formell";

describe("prompt overrides", () => {
  it("shows each leaf by its path with the built-in prompt, and stores a typed text under the leaf's label", async () => {
    await zeigen();
    expect(feld(ZUSTIMMEN_FORMELL).value).toBe("Bitte zustimmend und formell-professionell antworten.");
    expect(feld("Sonstiges").placeholder).toBe("(kein Prompt)");

    act(() => void fireEvent.input(feld(ZUSTIMMEN_FORMELL), { target: { value: "Sehr geehrte Damen und Herren, gern." } }));
    expect(gespeichert()).toEqual({ Formell: "Sehr geehrte Damen und Herren, gern." });
    // Both leaves called "Formell" take the one override; "Informell" keeps its own text.
    expect(feld(ABLEHNEN_FORMELL).value).toBe("Sehr geehrte Damen und Herren, gern.");
    expect(feld("E-Mail → Zustimmen → Informell").value).toBe("Bitte zustimmend und locker-persönlich antworten.");
  });

  it("emptying a field removes the override: the field stays empty until left, then shows the built-in prompt", async () => {
    await zeigen();
    localStorage.setItem(VORLAGEN_SCHLUESSEL, JSON.stringify({ Formell: "Förmlich.", Zusammenfassen: "Kurz." }));
    act(() => void globalThis.dispatchEvent(new StorageEvent("storage", { key: VORLAGEN_SCHLUESSEL })));
    expect(feld(ABLEHNEN_FORMELL).value).toBe("Förmlich.");

    act(() => void fireEvent.input(feld(ZUSTIMMEN_FORMELL), { target: { value: "" } }));
    expect(gespeichert()).toEqual({ Zusammenfassen: "Kurz." });
    expect(feld(ZUSTIMMEN_FORMELL).value).toBe("");
    expect(feld(ZUSTIMMEN_FORMELL).placeholder).toBe("Bitte zustimmend und formell-professionell antworten.");
    expect(feld(ABLEHNEN_FORMELL).value).toBe("Bitte höflich ablehnen, formell-professioneller Ton.");

    act(() => void fireEvent.focusOut(feld(ZUSTIMMEN_FORMELL)));
    expect(feld(ZUSTIMMEN_FORMELL).value).toBe("Bitte zustimmend und formell-professionell antworten.");
  });
});
