// @vitest-environment happy-dom
import { act, fireEvent, screen, waitFor } from "@testing-library/preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import { CACHE_SCHLUESSEL, THEME_SCHLUESSEL } from "../../shared/einstellungen/einstellungen";
import type { WerksresetErgebnis } from "../../shared/kern/commands";
import { offen, type Antwort } from "../../shared/testing/bruecke";
import { fensterZeigen } from "../testfenster";

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

function zeigen(datei: Record<string, unknown>, antworten: Record<string, Antwort> = {}) {
  return fensterZeigen(datei, { karte: "erweitert", antworten });
}

const knopf = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const ergebnisText = () => document.querySelector(".werksreset-ergebnis")!.textContent;

it("opens the log folder, and logs when that fails", async () => {
  const fehler = vi.spyOn(console, "error").mockImplementation(() => {});
  const t = await zeigen({}, { open_log_dir: () => { throw "kein Dateimanager"; } });
  fireEvent.click(knopf("Logs öffnen"));
  await waitFor(() => expect(fehler).toHaveBeenCalledWith("[SETTINGS] open_log_dir failed:", "kein Dateimanager"));
  expect(t.bruecke.namen()).toContain("open_log_dir");
});

it("back to defaults asks first and keeps the migration level", async () => {
  const bestaetigen = vi.fn(() => false);
  vi.stubGlobal("confirm", bestaetigen);
  const t = await zeigen({ einstellungenStand: 5, language: "en-US", dictationMode: true });
  fireEvent.click(knopf("Auf Standardwerte zurücksetzen"));
  expect(bestaetigen).toHaveBeenCalledWith("Alle Einstellungen auf die Vorgaben zurücksetzen?");
  expect(t.schreibvorgaenge()).toBe(0);

  bestaetigen.mockReturnValue(true);
  fireEvent.click(knopf("Auf Standardwerte zurücksetzen"));
  await waitFor(() => expect(t.schreibvorgaenge()).toBe(1));
  expect(t.datei()).toStrictEqual({ einstellungenStand: 5 });
});

describe("factory reset", () => {
  const VOLLSTAENDIG: WerksresetErgebnis = {
    phasen: [
      { titel: "Verlauf gelöscht", erledigt: true, fehler: null },
      { titel: "Aufnahmen gelöscht", erledigt: true, fehler: null },
    ],
    vollstaendig: true,
  };

  function fragen(antwort: string | null) {
    const bestaetigen = vi.fn(() => true);
    const eintippen = vi.fn(() => antwort);
    vi.stubGlobal("confirm", bestaetigen);
    vi.stubGlobal("prompt", eintippen);
    return { bestaetigen, eintippen };
  }

  it.each<[string | null]>([["Löschen!"], [null]])("stops when the typed word is %j", async (antwort) => {
    const { bestaetigen, eintippen } = fragen(antwort);
    const t = await zeigen({});
    fireEvent.click(knopf("Werksreset"));
    expect(bestaetigen).toHaveBeenCalledWith(
      "Werksreset: Verlauf, Aufnahmen und alle Einstellungen werden gelöscht.\n\nDie Sprachmodelle und eine Richtlinie Ihrer IT bleiben erhalten.\n\nFortfahren?",
    );
    expect(eintippen).toHaveBeenCalledWith("Zum Bestätigen bitte LÖSCHEN eintippen:");
    await act(async () => {});
    expect(t.bruecke.args("werksreset")).toEqual([]);
  });

  it("runs after ' löschen ', empties the views' storage, shows the phases and starts the settings over", async () => {
    fragen("  löschen ");
    const antwort = offen<WerksresetErgebnis>();
    const t = await zeigen({ einstellungenStand: 5, language: "en-US", outputDirectory: "/home/ich/A" }, { werksreset: () => antwort.p });
    localStorage.setItem(THEME_SCHLUESSEL, "dark");
    localStorage.setItem("wortfang-sitzung", "{}");

    fireEvent.click(knopf("Werksreset"));
    await waitFor(() => expect(knopf("Läuft…").disabled).toBe(true));
    expect(t.bruecke.args("werksreset")).toEqual([{ aufnahmenOrdner: "/home/ich/A" }]);

    await act(async () => antwort.erfuellen(VOLLSTAENDIG));
    await waitFor(() => expect(knopf("Werksreset").disabled).toBe(false));
    expect(ergebnisText()).toBe("✓ Verlauf gelöscht✓ Aufnahmen gelöschtWerksreset abgeschlossen. Bitte die App neu starten.");
    expect(Object.keys(localStorage)).toEqual([CACHE_SCHLUESSEL]);
    expect(t.datei()).toStrictEqual({ einstellungenStand: 0 });
  });

  it.each<[string, Antwort, string]>([
    [
      "an incomplete reset",
      () => ({
        phasen: [
          { titel: "Verlauf gelöscht", erledigt: true, fehler: null },
          { titel: "Aufnahmen gelöscht", erledigt: false, fehler: "/home/ich/A: Zugriff verweigert" },
        ],
        vollstaendig: false,
      }),
      "✓ Verlauf gelöscht✗ Aufnahmen gelöscht — /home/ich/A: Zugriff verweigertWerksreset unvollständig. Bitte die App neu starten und erneut versuchen.",
    ],
    [
      "a failed command",
      () => {
        throw "Datenordner nicht ermittelbar";
      },
      "✗ Werksreset — Datenordner nicht ermittelbarWerksreset unvollständig. Bitte die App neu starten und erneut versuchen.",
    ],
  ])("%s keeps the storage and the settings", async (_name, werksreset, text) => {
    fragen("LÖSCHEN");
    const t = await zeigen({ einstellungenStand: 5, language: "en-US" }, { werksreset });
    localStorage.setItem(THEME_SCHLUESSEL, "dark");
    fireEvent.click(knopf("Werksreset"));
    await waitFor(() => expect(ergebnisText()).toBe(text));
    expect(t.bruecke.args("werksreset")).toEqual([{ aufnahmenOrdner: null }]);
    expect(localStorage.getItem(THEME_SCHLUESSEL)).toBe("dark");
    expect(t.schreibvorgaenge()).toBe(0);
  });
});
