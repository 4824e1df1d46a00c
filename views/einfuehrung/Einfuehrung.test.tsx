// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installiereTestBruecke, offen, type TestBruecke } from "../shared/testing/bruecke";
import { katalog, MB, meldung, modell } from "../shared/testing/modelle";
import { createKonto, type Konto } from "../shared/konto/konto";
import { KontoProvider } from "../shared/konto/konto-context";
import { EinstellungenProvider } from "../shared/einstellungen/einstellungen-context";
import { angemeldet, fakeBackend } from "../shared/testing/backend";
import { storeAusDatei } from "../shared/testing/einstellungen";
import { Einfuehrung, standSetzen } from "./Einfuehrung";
import { FEHLER_VERWEIGERT, type PegelUmgebung } from "./pegelmesser";
import type { NachDerTranskription } from "../shared/einstellungen/einstellungen";

const backend = fakeBackend();
let bruecke: TestBruecke;
beforeEach(() => {
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  bruecke?.entfernen();
  localStorage.clear();
  vi.restoreAllMocks();
});

async function zeigen(
  datei: Record<string, unknown> = {},
  { antworten = {}, konto = backend.konto(), umgebung = fakeMedien().umgebung, erstesMal = false }: {
    antworten?: Parameters<typeof installiereTestBruecke>[0];
    konto?: Konto;
    umgebung?: PegelUmgebung;
    erstesMal?: boolean;
  } = {},
) {
  bruecke = installiereTestBruecke({ get_audio_devices: () => [], ...antworten });
  const geladen = await storeAusDatei(datei);
  render(
    <EinstellungenProvider store={geladen.store}>
      <KontoProvider konto={konto}>
        <Einfuehrung pegelUmgebung={umgebung} erstesMal={erstesMal} />
      </KontoProvider>
    </EinstellungenProvider>,
  );
  return geladen;
}

const weiter = () => fireEvent.click(screen.getByRole("button", { name: /^(Weiter|Los geht’s)$/ }));
const schritte = () => [...document.querySelectorAll("ol:not(.einfuehrung-punkte) li")].map((li) => li.textContent);
const zaehler = () => screen.getByText(/^Schritt \d von 5$/).textContent;
/** Goes forward with "Weiter" to page n (1-based). */
async function bisSeite(n: number) {
  for (let i = Number(/\d/.exec(zaehler()!)![0]); i < n; i++) {
    weiter();
    await waitFor(() => expect(zaehler()).toBe(`Schritt ${i + 1} von 5`));
  }
}

/** Fake capture: every stream's tracks are recorded; `laut` sets the amplitude of the next blocks. */
function fakeMedien({ eingaenge = [{ deviceId: "std", label: "Eingebautes Mikrofon" }], fehler }: {
  eingaenge?: Array<{ deviceId: string; label: string }>;
  fehler?: Error;
} = {}) {
  const spuren: Array<{ stop: ReturnType<typeof vi.fn>; id: unknown }> = [];
  let amplitude = 0;
  let naechster: (() => void) | null = null;
  const umgebung: PegelUmgebung = {
    media: {
      getUserMedia: vi.fn(async (c?: MediaStreamConstraints) => {
        if (fehler) throw fehler;
        const spur = { stop: vi.fn(), id: (c?.audio as { deviceId?: { exact: string } }).deviceId?.exact ?? "standard" };
        spuren.push(spur);
        return { getTracks: () => [spur] } as unknown as MediaStream;
      }),
      enumerateDevices: async () => eingaenge.map((e) => ({ ...e, kind: "audioinput" }) as MediaDeviceInfo),
    },
    audio: () =>
      ({
        createMediaStreamSource: () => ({ connect: () => {} }),
        createAnalyser: () => ({
          fftSize: 0,
          getFloatTimeDomainData(block: Float32Array) {
            expect(block.length).toBe(2048);
            block.fill(amplitude);
          },
        }),
        close: async () => {},
      }) as unknown as AudioContext,
    frame: (f) => {
      naechster = f;
      return 1;
    },
    frameAbbrechen: () => {
      naechster = null;
    },
  };
  return {
    umgebung,
    spuren,
    laut(a: number) {
      amplitude = a;
      act(() => naechster?.());
    },
    offen: () => spuren.filter((s) => s.stop.mock.calls.length === 0).map((s) => s.id),
  };
}

describe("introduction frame", () => {
  it("walks the five pages within bounds and finishes from the last", async () => {
    await zeigen();
    const zurueck = screen.getByRole("button", { name: "Zurück" }) as HTMLButtonElement;
    expect(zaehler()).toBe("Schritt 1 von 5");
    expect(zurueck.disabled).toBe(true);
    await bisSeite(5);
    expect(screen.getByRole("heading", { name: "Alles bereit" })).toBeTruthy();
    fireEvent.click(zurueck);
    expect(zaehler()).toBe("Schritt 4 von 5");
    weiter();
    expect(screen.getByRole("button", { name: "Los geht’s" })).toBeTruthy();
    weiter();
    await waitFor(() => expect(bruecke.namen()).toContain("einfuehrung_fertig"));
    expect(zaehler()).toBe("Schritt 5 von 5");
  });

  it.each([
    ["not yet seen", {}, true],
    ["seen before", { einfuehrungStand: 1 }, false],
  ])("the level is stored as 1 when the window opens: %s", async (_n, datei, schreibt) => {
    const { store, zuletzt: geschrieben } = await storeAusDatei(datei);
    expect(await standSetzen(store)).toBe(schreibt);
    expect(store.read().einfuehrungStand).toBe(1);
    if (schreibt) {
      expect(geschrieben().einfuehrungStand).toBe(1);
      expect(console.log).toHaveBeenCalledWith("[EINFUEHRUNG] Stand auf", 1, "gesetzt");
    } else expect(console.log).not.toHaveBeenCalledWith("[EINFUEHRUNG] Stand auf", 1, "gesetzt");
  });

  it("finishing without a session stores ohneKonto, with a session leaves it", async () => {
    const ohne = await zeigen({ einfuehrungStand: 1 });
    await bisSeite(5);
    weiter();
    await waitFor(() => expect(bruecke.namen()).toContain("einfuehrung_fertig"));
    expect(ohne.store.read().ohneKonto).toBe(true);
    cleanup();
    bruecke.entfernen();

    const { client } = await angemeldet(backend.fake, "ich@beispiel.de");
    const mit = await zeigen({ einfuehrungStand: 1 }, { konto: createKonto(client) });
    await screen.findByText("ich@beispiel.de");
    await bisSeite(5);
    weiter();
    await waitFor(() => expect(bruecke.namen()).toContain("einfuehrung_fertig"));
    expect(mit.store.read().ohneKonto).toBe(false);
  });
});

describe("account page", () => {
  it.each([
    ["first time", {}, "Ohne Konto fortfahren"],
    ["chosen before", { ohneKonto: true }, "Weiterhin ohne Konto"],
  ])("the way out (%s) stores ohneKonto and goes on", async (_n, datei, label) => {
    const { store } = await zeigen(datei);
    fireEvent.click(await screen.findByRole("button", { name: label }));
    await waitFor(() => expect(zaehler()).toBe("Schritt 2 von 5"));
    expect(store.read().ohneKonto).toBe(true);
  });

  it("signing in through the form clears ohneKonto and goes on", async () => {
    backend.fake.addUser("ich@beispiel.de", "richtig-geheim");
    const { store } = await zeigen({ ohneKonto: true });
    fireEvent.input(await screen.findByLabelText("E-Mail-Adresse"), { target: { value: "ich@beispiel.de" } });
    fireEvent.input(screen.getByLabelText("Kennwort"), { target: { value: "richtig-geheim" } });
    fireEvent.click(screen.getByRole("button", { name: "Anmelden" }));
    await waitFor(() => expect(zaehler()).toBe("Schritt 2 von 5"));
    expect(store.read().ohneKonto).toBe(false);
    fireEvent.click(screen.getByRole("button", { name: "Zurück" }));
    expect((await screen.findByText(/^Angemeldet als/)).textContent).toBe(
      "Angemeldet als ich@beispiel.de. Weiter geht es mit der Einrichtung.",
    );
  });
});

describe("dictation mode", () => {
  it.each([
    // The first run promises background recording, and its finish turns it on.
    ["first run", true, false, true, "Ctrl+Space drücken — die Aufnahme läuft."],
    // A background dictation always pastes: the clipboard-only choice keeps the window's way.
    ["first run, text only to the clipboard", true, false, false, "Ctrl+Space drücken — das Fenster von WortFang erscheint.", "kopieren"],
    ["a later run with the mode off", false, false, false, "Ctrl+Space drücken — das Fenster von WortFang erscheint."],
    ["a later run with the mode on", false, true, true, "Ctrl+Space drücken — die Aufnahme läuft."],
  ] as [string, boolean, boolean, boolean, string, NachDerTranskription?][])("%s: the summary and the mode after finishing", async (_n, erstesMal, vorher, nachher, erster, danach = "einfuegen") => {
    const { store } = await zeigen(
      { einfuehrungStand: erstesMal ? 0 : 1, dictationMode: vorher, globalShortcut: "Ctrl+Space", nachDerTranskription: danach },
      { erstesMal },
    );
    await bisSeite(5);
    expect(schritte()[0]).toBe(erster);
    expect(store.read().dictationMode).toBe(vorher);
    weiter();
    await waitFor(() => expect(bruecke.namen()).toContain("einfuehrung_fertig"));
    expect(store.read().dictationMode).toBe(nachher);
    // The core learns a mode turned on before the window closes and the panel comes up.
    const ende = bruecke.namen().filter((n) => n === "set_dictation_mode" || n === "einfuehrung_fertig");
    expect(ende).toEqual(vorher === nachher ? ["einfuehrung_fertig"] : ["set_dictation_mode", "einfuehrung_fertig"]);
    if (vorher !== nachher) expect(bruecke.args("set_dictation_mode")).toEqual([{ enabled: nachher }]);
  });
});

describe("shortcut page", () => {
  it("registers a captured combination at once and shows a refusal at the field with the core's reason", async () => {
    const grund = "Kürzel ist bereits von einem anderen Programm belegt";
    const { store } = await zeigen(
      { globalShortcut: "Ctrl+Shift+Space" },
      {
        erstesMal: true,
        antworten: {
          update_global_shortcut: (a) =>
            a?.shortcut === "Ctrl+Alt+B" ? [{ feld: "globalShortcut", kuerzel: "Ctrl+Alt+B", grund }] : [],
        },
      },
    );
    await bisSeite(2);
    const feld = screen.getByLabelText("Aufnahme starten und stoppen");
    fireEvent.focus(feld);
    fireEvent.keyDown(feld, { key: "b", ctrlKey: true, altKey: true });
    const meldung = await screen.findByRole("alert");
    expect(meldung.textContent).toBe(
      `⚠️ Diese Kombination ließ sich nicht registrieren: ${grund}. Dieses Kürzel ist derzeit nicht aktiv. Sie können eine andere wählen oder später den schwebenden Knopf benutzen; WortFang erinnert Sie daran.`,
    );
    expect(store.read().globalShortcut).toBe("Ctrl+Alt+B");
    expect(bruecke.aufrufe.filter((a) => a.name === "update_global_shortcut").map((a) => a.args?.shortcut)).toEqual([
      "Ctrl+Alt+B",
    ]);
    expect(bruecke.namen()).toContain("kuerzel_aussetzen");

    // The summary does not offer the refused combination.
    await bisSeite(5);
    expect(schritte().join(" ")).not.toContain("Ctrl+Alt+B");
    expect(schritte()[0]).toBe("Auf das Symbol von WortFang im Systembereich klicken — das Fenster von WortFang erscheint.");
    expect(screen.getByText(/ließ sich nicht registrieren und ist derzeit nicht aktiv/)).toBeTruthy();

    // Another combination the system takes: the refusal goes.
    for (let n = 5; n > 2; n--) fireEvent.click(screen.getByRole("button", { name: "Zurück" }));
    fireEvent.keyDown(screen.getByLabelText("Aufnahme starten und stoppen"), { key: "k", ctrlKey: true, altKey: true });
    await waitFor(() => expect(screen.queryByRole("alert")).toBeNull());
    await bisSeite(5);
    expect(schritte()[0]).toBe("Ctrl+Alt+K drücken — die Aufnahme läuft.");
  });

  it("shows the conflict warning rather than the core's refusal", async () => {
    const ablehnung = [{ feld: "globalShortcut", kuerzel: "Ctrl+Shift+K", grund: "belegt" }];
    const { store } = await zeigen(
      { globalShortcut: "Ctrl+Shift+K", focusShortcut: "Ctrl+Shift+F", cancelShortcut: "" },
      { antworten: { update_global_shortcut: () => ablehnung } },
    );
    await bisSeite(2);
    weiter();
    await waitFor(() => expect(zaehler()).toBe("Schritt 3 von 5"));
    expect(bruecke.aufrufe.find((a) => a.name === "update_global_shortcut")?.args).toMatchObject({
      shortcut: "Ctrl+Shift+K",
      focusShortcut: "Ctrl+Shift+F",
      cancelShortcut: null,
    });
    expect(console.warn).toHaveBeenCalledWith("[EINFUEHRUNG] abgelehnte Kürzel:", ablehnung);
    fireEvent.click(screen.getByRole("button", { name: "Zurück" }));
    expect(screen.getByText(/ließ sich nicht registrieren: belegt\./).textContent).toContain("Dieses Kürzel ist derzeit nicht aktiv.");

    const feld = screen.getByLabelText("Aufnahme starten und stoppen");
    fireEvent.keyDown(feld, { key: "f", ctrlKey: true, shiftKey: true });
    await waitFor(() => expect(store.read().globalShortcut).toBe("Ctrl+Shift+F"));
    expect(screen.getByText(/ist schon für „App in den Vordergrund holen \(Global\)"/)).toBeTruthy();
    expect(screen.queryByText(/ließ sich nicht registrieren/)).toBeNull();
  });
});

describe("what happens to the text", () => {
  it.each([
    ["einfuegen", "Direkt einfügen", "Der Text erscheint dort, wo Ihr Cursor steht."],
    ["beides", "Direkt einfügen", "Der Text erscheint dort, wo Ihr Cursor steht."],
    ["kopieren", "Nur in die Zwischenablage", "Der Text liegt in der Zwischenablage — mit Strg+V einfügen."],
    ["nichts", null, "Der Text bleibt im Hauptfenster von WortFang — eingefügt oder kopiert wird er nicht."],
  ])("%s: the choice marked and the summary's last step for a dictation in the window", async (wert, markiert, satz) => {
    await zeigen({ nachDerTranskription: wert, dictationMode: false });
    await bisSeite(4);
    const gewaehlt = screen.getAllByRole("radio").filter((r) => (r as HTMLInputElement).checked);
    expect(gewaehlt.map((r) => r.closest("label")!.querySelector("strong")!.textContent)).toEqual(markiert ? [markiert] : []);
    await bisSeite(5);
    expect(schritte().at(-1)).toBe(satz);
  });
});

describe("microphone page", () => {
  it("meters the matched input, moves with the sound and closes the inputs on leaving", async () => {
    const medien = fakeMedien({
      eingaenge: [
        { deviceId: "std", label: "Eingebautes Mikrofon" },
        { deviceId: "usb", label: "USB Headset (Analog Stereo)" },
      ],
    });
    await zeigen({ selectedDeviceName: "usb headset" }, { umgebung: medien.umgebung });
    await bisSeite(3);
    const meter = screen.getByRole("meter", { name: "Eingangspegel" });
    await waitFor(() => expect(medien.offen()).toEqual(["usb"]));
    expect(screen.getByText("Noch nichts gehört — sagen Sie etwas.")).toBeTruthy();
    medien.laut(0.1);
    expect(meter.getAttribute("aria-valuenow")).toBe("67");
    expect(screen.getByText("Ton kommt an.")).toBeTruthy();
    medien.laut(0);
    expect(meter.getAttribute("aria-valuenow")).toBe("0");
    expect(screen.getByText("Ton kommt an.")).toBeTruthy();
    expect(screen.queryByText(/ließ sich der Anzeige nicht zuordnen/)).toBeNull();
    weiter();
    await waitFor(() => expect(medien.offen()).toEqual([]));
  });

  it("restarts on another device and tells when it cannot meter it", async () => {
    const medien = fakeMedien();
    const { store } = await zeigen(
      {},
      { umgebung: medien.umgebung, antworten: { get_audio_devices: () => [{ name: "Headset", is_default: true }] } },
    );
    await bisSeite(3);
    await waitFor(() => expect(medien.offen()).toEqual(["standard"]));
    fireEvent.change(await screen.findByRole("combobox"), { target: { value: "Headset" } });
    expect(screen.getByRole("option", { name: "Headset (Standard)" })).toBeTruthy();
    expect(store.read().selectedDeviceName).toBe("Headset");
    await screen.findByText(/ließ sich der Anzeige nicht zuordnen/);
    expect(medien.spuren).toHaveLength(2);
    expect(medien.offen()).toEqual(["standard"]);
  });

  it("meters again with the new gain when the gain changes", async () => {
    const medien = fakeMedien();
    const { store } = await zeigen({ mikrofonVerstaerkung: 100 }, { umgebung: medien.umgebung });
    await bisSeite(3);
    const meter = screen.getByRole("meter", { name: "Eingangspegel" });
    const bei = async (wert: string) =>
      waitFor(() => {
        medien.laut(0.01);
        expect(meter.getAttribute("aria-valuenow")).toBe(wert);
      });
    await bei("33"); // −40 dB
    await act(async () => {
      await store.save({ ...store.read(), mikrofonVerstaerkung: 300 });
    });
    await bei("49"); // three times louder: about −30.5 dB
    expect(medien.spuren).toHaveLength(2);
    expect(medien.offen()).toHaveLength(1);
  });

  it.each([
    ["denied", Object.assign(new Error("nein"), { name: "NotAllowedError" }), FEHLER_VERWEIGERT],
    ["missing", Object.assign(new Error("weg"), { name: "NotFoundError" }), "Kein Mikrofon gefunden."],
  ])("capture %s shows its text", async (_n, fehler, text) => {
    await zeigen({}, { umgebung: fakeMedien({ fehler }).umgebung });
    await bisSeite(3);
    await screen.findByText(text);
    expect(console.error).toHaveBeenCalledWith("[EINFUEHRUNG] Mikrofon nicht lesbar:", fehler);
  });
});

describe("summary without a model", () => {
  it.each([
    ["no session, no model", "Fast bereit", false, {}, [], true],
    ["no session, a model", "Alles bereit", false, {}, ["ggml-base.bin"], false],
    ["signed in, this computer chosen, no model", "Fast bereit", true, { transcriptionMode: "local" }, [], true],
    ["signed in, the relay recognises", "Alles bereit", true, { transcriptionMode: "api" }, [], false],
  ])("%s: „%s“", async (_fall, titel, sitzung, datei, modelle, warnt) => {
    const konto = sitzung ? createKonto((await angemeldet(backend.fake, "ich@beispiel.de")).client) : backend.konto();
    await zeigen({ einfuehrungStand: 1, einstellungenStand: 5, ...datei }, { konto, antworten: { stt_available_models: () => modelle } });
    if (sitzung) await screen.findByText("ich@beispiel.de");
    await bisSeite(5);
    expect(await screen.findByRole("heading", { name: titel })).toBeTruthy();
    expect(screen.queryByText(/Es fehlt noch ein Sprachmodell/) !== null).toBe(warnt);
  });

  it("offers the recommended model, shows the download's progress and is all set once it is there", async () => {
    let modelle: string[] = [];
    await zeigen(
      { einfuehrungStand: 1, einstellungenStand: 5 },
      {
        antworten: {
          stt_available_models: () => modelle,
          modelle_katalog: () => katalog([modell("ggml-base.bin"), modell("ggml-small-q5_1.bin")], "ggml-small-q5_1.bin"),
          modell_herunterladen: () => offen().p,
        },
      },
    );
    await bisSeite(5);
    await screen.findByText(
      "„Modell laden“ holt das für diesen Rechner empfohlene Modell ggml-small-q5_1.bin (142 MB). Der Download läuft weiter, auch wenn Sie diese Einführung schließen.",
    );
    expect(screen.getByText(/Es fehlt noch ein Sprachmodell/).textContent).not.toContain("Modellordner öffnen");
    fireEvent.click(screen.getByRole("button", { name: "Modell laden" }));
    expect(bruecke.args("modell_herunterladen")).toEqual([{ datei: "ggml-small-q5_1.bin" }]);
    act(() => bruecke.senden("modell-download", meldung("ggml-small-q5_1.bin", { bytes: 142 * MB, zustand: "pruefen" })));
    expect(screen.getByRole("progressbar", { name: "Download von ggml-small-q5_1.bin" })).toBeTruthy();
    expect(screen.getByText("Datei wird geprüft…")).toBeTruthy();

    modelle = ["ggml-small-q5_1.bin"];
    act(() => bruecke.senden("modell-download", meldung("ggml-small-q5_1.bin", { zustand: "fertig" })));
    expect(await screen.findByRole("heading", { name: "Alles bereit" })).toBeTruthy();
  });
});
