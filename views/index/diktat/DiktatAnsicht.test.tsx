// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Leiste } from "../aktionsleiste";
import type { Einstellungen } from "../../shared/settings";
import { SettingsProvider } from "../../shared/settings-context";
import { DiktatAnsicht } from "./DiktatAnsicht";
import { offen, testkernEinsetzen, testStore, type Testkern } from "./testkern";

let kern: Testkern;

beforeEach(() => {
  vi.useFakeTimers();
  kern = testkernEinsetzen();
  sessionStorage.clear();
});
afterEach(() => {
  cleanup();
  kern.entfernen();
  vi.useRealTimers();
});

function zeigen(werte: Partial<Einstellungen> = {}) {
  const { store } = testStore({ einfuehrungStand: 1, ...werte });
  const setzeLeiste = vi.fn<(l: Leiste | null) => void>();
  const ansicht = render(
    <SettingsProvider store={store}>
      <DiktatAnsicht setzeLeiste={setzeLeiste} />
    </SettingsProvider>,
  );
  const leiste = () => setzeLeiste.mock.lastCall![0];
  return { ansicht, setzeLeiste, leiste };
}

const warten = (ms = 0) =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
const klick = (l: Leiste | null, welche: "primaer" | "sekundaer" | "zuruecksetzen") => act(() => l![welche]!.ausfuehren());

describe("dictation view", () => {
  it("publishes its footer and shows its steps through one dictation", async () => {
    const { leiste, ansicht } = zeigen({ globalShortcut: "Ctrl+Alt+D" });
    await warten();
    expect(leiste()).toMatchObject({
      status: null,
      aufnahme: false,
      primaer: { label: "Aufnahme starten", hinweis: "Ctrl Alt D", deaktiviert: false },
      sekundaer: null,
      zuruecksetzen: null,
    });
    expect(screen.getByText("Klicken oder Ctrl Alt D drücken")).toBeTruthy();

    await klick(leiste(), "primaer");
    await warten(2000);
    expect(leiste()).toMatchObject({
      status: "aufnahme",
      aufnahme: true,
      primaer: { label: "Beenden und einfügen", hinweis: "Ctrl Alt D" },
      sekundaer: { label: "Abbrechen" },
    });
    expect(screen.getByText("Aufnahme läuft")).toBeTruthy();
    expect(screen.getByText("0:02")).toBeTruthy();
    expect(screen.getByText("Ctrl Alt D beendet und fügt an der Cursorposition ein")).toBeTruthy();
    const balken = ansicht.container.querySelectorAll<HTMLElement>(".diktat-balken");
    expect([...balken].map((b) => b.style.animationDelay)).toEqual(Array.from({ length: 9 }, (_, i) => `${i * 90}ms`));

    await klick(leiste(), "primaer");
    await warten();
    expect(leiste()).toMatchObject({
      status: "schritt 2 von 3",
      aufnahme: false,
      primaer: { label: "Einfügen", hinweis: "↵" },
      sekundaer: { label: "Kopieren" },
      zuruecksetzen: { label: "Zurücksetzen" },
    });
    expect(screen.getByText("Aufnahme")).toBeTruthy();
    expect(screen.getByText("0:02")).toBeTruthy();
    const feld = screen.getByLabelText<HTMLTextAreaElement>("Transkript");
    expect(feld.value).toBe("Hallo Welt");

    // The user's edit is what "Einfügen" inserts.
    kern.aufrufe.length = 0;
    fireEvent.input(feld, { target: { value: "Hallo schöne Welt" } });
    await klick(leiste(), "primaer");
    await warten();
    expect(kern.args("zwischenablage.schreiben")).toEqual([{ text: "Hallo schöne Welt" }]);
    expect(kern.args("text_einfuegen")).toEqual([{ wiederherstellen: true, verstecken: true, sperrliste: "" }]);

    await klick(leiste(), "sekundaer");
    await warten();
    expect(screen.getByRole("status").textContent).toBe("✓ Text in Zwischenablage kopiert!");

    await klick(leiste(), "zuruecksetzen");
    expect(screen.queryByLabelText("Transkript")).toBeNull();
    expect(leiste()).toMatchObject({ primaer: { label: "Aufnahme starten" } });
  });

  it("while transcribing offers the cancel and shows the progress", async () => {
    const text = offen<string>();
    kern.antwort("transcribe_local", () => text.p);
    const { leiste } = zeigen({ aufnahmeModus: "halten" });
    await warten();
    await klick(leiste(), "primaer");
    await warten();
    expect(screen.getByText("Ctrl ⇧ Space loslassen beendet und fügt an der Cursorposition ein")).toBeTruthy();
    await klick(leiste(), "primaer");
    await act(() => kern.senden("stt-progress", 40));
    expect(leiste()).toMatchObject({
      status: "transkribiere 40 %",
      primaer: { label: "Aufnahme starten", deaktiviert: true },
      sekundaer: { label: "Abbrechen" },
    });
    expect(screen.getByText("Transkribiere… 40 %")).toBeTruthy();

    await klick(leiste(), "sekundaer");
    expect(kern.args("stt_cancel")).toHaveLength(1);
    expect(screen.getByRole("status").textContent).toBe("⚠ Transkription abgebrochen");
  });

  it("takes the stop keys from anywhere in the window", async () => {
    const { leiste } = zeigen();
    await warten();
    await klick(leiste(), "primaer");
    await warten();
    fireEvent.keyDown(window, { key: "Escape" });
    await warten();
    expect(kern.args("stop_recording")).toHaveLength(1);
    expect(kern.args("transcribe_local")).toHaveLength(0);
    expect(screen.getByRole("status").textContent).toBe("✓ Aufnahme gespeichert");
  });

  it("going away while recording stops the recording untranscribed and withdraws the footer", async () => {
    const { leiste, ansicht, setzeLeiste } = zeigen();
    await warten();
    await klick(leiste(), "primaer");
    await warten();
    ansicht.unmount();
    await warten();
    expect(setzeLeiste).toHaveBeenLastCalledWith(null);
    expect(kern.args("stop_recording")).toHaveLength(1);
    expect(kern.args("transcribe_local")).toHaveLength(0);
    kern.senden("start-background-recording");
    await warten();
    expect(kern.args("start_recording")).toHaveLength(1);
  });
});
