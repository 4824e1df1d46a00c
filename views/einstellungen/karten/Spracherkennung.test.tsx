// @vitest-environment happy-dom
// The card "Spracherkennung": the models installed on this computer and those to load.
import { act, fireEvent, screen, waitFor, within } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ModellEintrag } from "../../shared/kern/commands";
import { offen, type Antwort } from "../../shared/testing/bruecke";
import { katalog, MB, meldung, modell } from "../../shared/testing/modelle";
import { fensterZeigen } from "../testfenster";

beforeEach(() => void vi.spyOn(console, "error").mockImplementation(() => {}));
afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

const BASE = modell("ggml-base.bin", { beschreibung: "Rund dreimal schneller als small, ungenauer" });
const SMALL = modell("ggml-small-q5_1.bin", { groesse: 181 * MB, beschreibung: "Genau und sparsam" });

/** The card recognising here, over a catalogue the test may change between answers. */
async function zeigen(modelle: ModellEintrag[], antworten: Record<string, Antwort> = {}) {
  const stand = { modelle, dateien: modelle.filter((m) => m.installiert).map((m) => m.datei) };
  const t = await fensterZeigen(
    { einstellungenStand: 5, transcriptionMode: "local" },
    {
      karte: "spracherkennung",
      antworten: {
        modelle_katalog: () => katalog(stand.modelle, "ggml-small-q5_1.bin"),
        stt_available_models: () => stand.dateien,
        ...antworten,
      },
    },
  );
  await screen.findByText(/Gespeichert wird in/);
  return { ...t, stand };
}

const liste = (titel: string) => screen.getByRole("list", { name: titel });
const zeilen = (titel: string) => within(liste(titel)).getAllByRole("listitem").map((z) => z.textContent);
const knopf = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const senden = (t: { bruecke: { senden(e: string, p: unknown): void } }, p: Parameters<typeof meldung>[1]) =>
  act(() => t.bruecke.senden("modell-download", meldung("ggml-base.bin", p)));

describe("Spracherkennung: models on this computer", () => {
  it("with nothing installed lists the catalogue to load, marks the recommended one and says where models come from", async () => {
    await zeigen([BASE, SMALL]);
    expect(screen.getByText("Noch kein Modell installiert.")).toBeTruthy();
    expect(zeilen("Zum Laden")).toEqual([
      "ggml-base.bin142 MBLadenRund dreimal schneller als small, ungenauer",
      "ggml-small-q5_1.bin · empfohlen für diesen Rechner181 MBLadenGenau und sparsam",
    ]);
    expect(screen.getByText(/Gespeichert wird in/).textContent).toBe(
      "Modelle kommen aus dem öffentlichen Modellarchiv des whisper.cpp-Projekts (oder aus der Quelle, die Ihre " +
        "IT-Abteilung eingestellt hat). Dabei wird nichts gesendet — weder Aufnahmen noch Texte. " +
        "Gespeichert wird in /home/ich/.local/share/wortfang-desktop/models.",
    );
    // The model choice no longer claims that nothing is downloaded.
    const hilfe = document.body.textContent!;
    expect(hilfe).not.toContain("Es wird nichts heruntergeladen");
    expect(hilfe).toContain("aus dem öffentlichen Modellarchiv des whisper.cpp-Projekts; dabei wird nichts gesendet.");
  });

  it("loads with the core's progress on a bar, cancels with the same button, and moves the model to the choice once it is there", async () => {
    const t = await zeigen([BASE, SMALL], { modell_herunterladen: () => offen().p });
    const laden = knopf("ggml-base.bin laden");
    fireEvent.click(laden);
    expect(t.bruecke.args("modell_herunterladen")).toEqual([{ datei: "ggml-base.bin" }]);

    senden(t, { bytes: 71 * MB, bytesProSekunde: 2 * MB });
    const balken = screen.getByRole("progressbar", { name: "Download von ggml-base.bin" });
    expect([balken.getAttribute("value"), balken.getAttribute("max")]).toEqual([String(71 * MB), String(142 * MB)]);
    expect(screen.getByText("71 MB von 142 MB · 2,0 MB/s · noch 36 s")).toBeTruthy();
    expect(knopf("Download von ggml-base.bin abbrechen")).toBe(laden);
    fireEvent.click(laden);
    expect(t.bruecke.args("modell_download_abbrechen")).toEqual([{ datei: "ggml-base.bin" }]);

    t.stand.modelle = [{ ...BASE, installiert: true, loeschbar: true }, SMALL];
    t.stand.dateien = ["ggml-base.bin"];
    laden.focus();
    senden(t, { bytes: 142 * MB, zustand: "fertig" });
    await waitFor(() => expect(zeilen("Installiert")).toEqual(["ggml-base.bin142 MBLöschenRund dreimal schneller als small, ungenauer"]));
    // The row left with the focused button: the keyboard goes on from the installed list's title.
    expect(document.activeElement?.textContent).toBe("Installiert");
    expect(screen.queryByRole("progressbar")).toBeNull();
    const wahl = screen.getByRole("combobox", { name: "Erkennung" }) as HTMLSelectElement;
    await waitFor(() => expect([...wahl.options].map((o) => o.textContent)).toEqual(["Standard", "ggml-base.bin"]));
  });

  // What the catalogue says of a file when the window opens.
  it.each([
    [
      "a .part left by a broken download resumes",
      { teilBytes: 71 * MB },
      "Download von ggml-base.bin fortsetzen",
      "71 MB von 142 MB sind schon geladen; „Fortsetzen“ macht dort weiter.",
    ],
    ["a download another window started shows its progress", { teilBytes: 71 * MB, laeuft: true }, "Download von ggml-base.bin abbrechen", "71 MB von 142 MB"],
  ])("%s", async (_, teil, name, text) => {
    await zeigen([{ ...BASE, ...teil }]);
    expect(knopf(name)).toBeTruthy();
    expect(screen.getByText(text)).toBeTruthy();
  });

  it("shows why a download failed, from the core's answer, and clears it with the next try", async () => {
    let antwort: () => unknown = () => {
      throw "Prüfsumme stimmt nicht – die Datei wurde verworfen";
    };
    const t = await zeigen([BASE], { modell_herunterladen: () => antwort() });
    fireEvent.click(knopf("ggml-base.bin laden"));
    expect((await screen.findByRole("alert")).textContent).toBe("⚠️ ggml-base.bin: Prüfsumme stimmt nicht – die Datei wurde verworfen");
    expect(knopf("ggml-base.bin laden").disabled).toBe(false);

    antwort = () => offen().p;
    fireEvent.click(knopf("ggml-base.bin laden"));
    await waitFor(() => expect(screen.queryByRole("alert")).toBeNull());
    expect(t.bruecke.args("modell_herunterladen")).toHaveLength(2);
  });

  it("deletes only once confirmed, then lists and offers the model choice anew; a file in the program folder cannot be deleted", async () => {
    const fragen = vi.fn(() => false);
    vi.stubGlobal("confirm", fragen);
    const geschuetzt = { ...SMALL, installiert: true, loeschbar: false };
    const t = await zeigen([{ ...BASE, installiert: true, loeschbar: true }, geschuetzt]);
    const gesperrt = knopf("ggml-small-q5_1.bin löschen");
    expect(gesperrt.disabled).toBe(true);
    expect(document.getElementById(gesperrt.getAttribute("aria-describedby")!)!.textContent).toBe(
      "Liegt im Programmordner und kann hier nicht gelöscht werden.",
    );

    fireEvent.click(knopf("ggml-base.bin löschen"));
    expect(fragen).toHaveBeenCalledWith(
      "„ggml-base.bin“ löschen? Die Datei wird von diesem Rechner entfernt. Sie lässt sich hier jederzeit wieder laden.",
    );
    expect(t.bruecke.namen()).not.toContain("modell_loeschen");

    fragen.mockReturnValue(true);
    t.bruecke.antwort("modell_loeschen", () => {
      throw "Modell wird gerade geladen";
    });
    fireEvent.click(knopf("ggml-base.bin löschen"));
    expect((await screen.findByRole("alert")).textContent).toBe("⚠️ Modell wird gerade geladen");

    t.bruecke.antwort("modell_loeschen", () => null);
    t.stand.modelle = [BASE, geschuetzt];
    t.stand.dateien = ["ggml-small-q5_1.bin"];
    const gelesen = t.bruecke.args("stt_available_models").length;
    fireEvent.click(knopf("ggml-base.bin löschen"));
    await waitFor(() => expect(zeilen("Installiert")).toHaveLength(1));
    expect(t.bruecke.args("modell_loeschen")).toEqual([{ datei: "ggml-base.bin" }, { datei: "ggml-base.bin" }]);
    expect(screen.queryByRole("alert")).toBeNull();
    expect(knopf("ggml-base.bin laden")).toBeTruthy();
    await waitFor(() => expect(t.bruecke.args("stt_available_models").length).toBe(gelesen + 1));
    // The row and its button are gone: the keyboard goes on from the list's title.
    expect(document.activeElement?.textContent).toBe("Installiert");
  });

  it("says so when the catalogue cannot be read", async () => {
    await fensterZeigen(
      { einstellungenStand: 5, transcriptionMode: "local" },
      { karte: "spracherkennung", antworten: { modelle_katalog: () => Promise.reject("Resource-Verzeichnis nicht ermittelbar: x") } },
    );
    expect((await screen.findByRole("alert")).textContent).toBe(
      "⚠️ Die Modellliste ließ sich nicht lesen: Resource-Verzeichnis nicht ermittelbar: x",
    );
  });
});
