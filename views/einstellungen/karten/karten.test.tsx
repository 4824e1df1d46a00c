// @vitest-environment happy-dom
// The cards whose parts come and go with other settings, and the policy's locks.
import { act, fireEvent, screen, waitFor } from "@testing-library/preact";
import { describe, expect, it } from "vitest";
import type { Einstellungen } from "../../shared/einstellungen/einstellungen";
import { SPERRHINWEIS } from "../steuerelemente";
import { fensterZeigen } from "../testfenster";

const karte = fensterZeigen;

describe("Nach der Aufnahme", () => {
  it.each<[Partial<Einstellungen>, boolean, boolean]>([
    [{ nachDerTranskription: "nichts", dictationMode: true }, true, true],
    [{ nachDerTranskription: "kopieren", dictationMode: false }, false, false],
    [{ nachDerTranskription: "einfuegen", dictationMode: false }, false, true],
    [{ nachDerTranskription: "beides", dictationMode: true }, false, true],
  ])("%j: warning %s, block list %s", async (werte, warnung, sperrliste) => {
    await karte(werte, { karte: "ablauf" });
    expect(screen.queryByText(/Im Diktiermodus wird trotzdem eingefügt/) !== null).toBe(warnung);
    expect(screen.queryByRole("textbox", { name: "Nicht einfügen in" }) !== null).toBe(sperrliste);
  });

  it("explains the chosen way and stores a new one", async () => {
    const t = await karte({}, { karte: "ablauf" });
    const wahl = screen.getByRole("radio", { name: "In die Zwischenablage kopieren" });
    await act(async () => void fireEvent.click(wahl));
    expect(t.datei()).toMatchObject({ nachDerTranskription: "kopieren" });
    expect(screen.getByRole("group", { name: "Nach der Transkription" }).textContent).toContain(
      "einfügen mit Strg+V, wo Sie möchten.",
    );
  });
});

describe("Diktiermodus", () => {
  it("tells the core at once, and names the tone's volume", async () => {
    const t = await karte({ signaltonLautstaerke: 0 }, { karte: "diktiermodus" });
    await act(async () => void fireEvent.click(screen.getByRole("checkbox", { name: "Diktiermodus (Hintergrund-Aufnahme)" })));
    expect(t.bruecke.args("set_dictation_mode")).toEqual([{ enabled: true }]);
    expect(screen.getByText("Aus — es kommt kein Ton, auch nicht beim Abbrechen.")).toBeTruthy();
    await act(async () => void fireEvent.input(screen.getByRole("slider", { name: "Lautstärke der Signaltöne" }), { target: { value: "70" } }));
    expect(t.datei()).toMatchObject({ dictationMode: true, signaltonLautstaerke: 70 });
    expect(screen.getByText(/^70 % — kurzer Ton/)).toBeTruthy();
  });
});

describe("Aufnahmeanzeige and Aufnahme-Schutz", () => {
  it("hides size and style while the indicator is off", async () => {
    await karte({}, { karte: "aufnahmeanzeige" });
    expect(screen.getByRole("combobox", { name: "Größe" })).toBeTruthy();
    await act(async () => void fireEvent.change(screen.getByRole("combobox", { name: "Position" }), { target: { value: "aus" } }));
    expect(screen.queryByRole("combobox", { name: "Größe" })).toBeNull();
    expect(screen.queryByRole("combobox", { name: "Stil" })).toBeNull();
    expect(screen.getByText(/Ausgeschaltet bleibt nur das Tray-Symbol/)).toBeTruthy();
  });

  it("shows a stored limit the list lacks instead of another one", async () => {
    await karte({ hoechstdauerMinuten: 25 }, { karte: "aufnahmeschutz" });
    const auswahl = screen.getByRole("combobox", { name: "Höchstdauer einer Aufnahme" }) as HTMLSelectElement;
    expect(auswahl.selectedOptions[0]?.textContent).toBe("25 Minuten");
  });
});

describe("Schwebender Knopf", () => {
  it.each([
    ["12,abc", "Noch nicht verschoben — er erscheint unten rechts.", true],
    ["12.4,35.6", "Zuletzt abgelegt bei 12 / 36.", false],
  ])("place %j", async (ort, text, gesperrt) => {
    const t = await karte({ schwebeknopf: true, schwebeknopfOrt: ort }, { karte: "schwebeknopf" });
    expect(screen.getByText(text)).toBeTruthy();
    const zurueck = screen.getByRole("button", { name: "Auf die Ausgangsstelle zurücksetzen" }) as HTMLButtonElement;
    expect(zurueck.disabled).toBe(gesperrt);
    if (!gesperrt) {
      await act(async () => void fireEvent.click(zurueck));
      expect(t.store.read().schwebeknopfOrt).toBe("");
    }
  });
});

describe("Oberfläche", () => {
  it("picks the folder starting at the default one, and a cancelled picker changes nothing", async () => {
    const t = await karte({}, { karte: "oberflaeche" });
    const feld = screen.getByRole("textbox", { name: "Ausgabeverzeichnis" }) as HTMLInputElement;
    expect(feld.placeholder).toBe("/home/ich/Aufnahmen");
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Durchsuchen" })));
    expect(t.bruecke.args("dialog.open")).toEqual([{ title: "Ausgabeverzeichnis wählen", defaultPath: "/home/ich/Aufnahmen", directory: true }]);
    expect(t.schreibvorgaenge()).toBe(0);

    t.bruecke.antwort("dialog.open", () => "/daten/diktate");
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Durchsuchen" })));
    await waitFor(() => expect(feld.value).toBe("/daten/diktate"));
    expect(t.datei()).toMatchObject({ outputDirectory: "/daten/diktate" });
  });
});

describe("the policy's locks", () => {
  it("disables a locked switch with the lock note, and leaves other locked keys editable", async () => {
    await karte({}, { richtlinie: { telemetrie: false, aufbewahrungTage: 7, minimizeAfterTranscription: false }, tab: "einstellungen" });
    for (const name of ["Anonyme Nutzungsdaten senden", "Aufnahmen aufbewahren"]) {
      const feld = screen.getByRole(name.startsWith("Anonyme") ? "checkbox" : "combobox", { name }) as HTMLInputElement;
      expect(feld.disabled).toBe(true);
      expect(feld.getAttribute("aria-describedby")?.split(" ").map((id) => document.getElementById(id)?.textContent)).toContain(SPERRHINWEIS);
    }
    expect((screen.getByRole("checkbox", { name: "App nach Transkription minimieren" }) as HTMLInputElement).disabled).toBe(false);
    expect(screen.getAllByText(SPERRHINWEIS)).toHaveLength(2);
  });

  it("has no Datenschutz card while recognising locally", async () => {
    await karte({ transcriptionMode: "local" }, { tab: "einstellungen" });
    expect(screen.queryByRole("region", { name: "Datenschutz" })).toBeNull();
    expect(screen.getByRole("region", { name: "Aufnahme-Schutz" })).toBeTruthy();
  });
});
