// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { act } from "preact/test-utils";
import { afterEach, describe, expect, it, vi } from "vitest";
import { KI_AKTIONEN_GEAENDERT } from "../shared/ki/verfuegbarkeit";
import { createEinstellungenStore } from "../shared/einstellungen/einstellungen";
import { EinstellungenProvider } from "../shared/einstellungen/einstellungen-context";
import { Speicher } from "../shared/testing/speicher";
import { offen } from "../shared/testing/bruecke";
import { KiZustimmung } from "./KiZustimmung";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

/** Storage that refuses every write once told to, as a full one does. */
class VolleSpeicher extends Speicher {
  voll = false;
  override setItem(k: string, v: string) {
    if (this.voll) throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
    super.setItem(k, v);
  }
}

async function zeigen(art: "text" | "screenshot", richtlinie: object | null = null) {
  vi.spyOn(console, "log").mockImplementation(() => {});
  const storage = new VolleSpeicher();
  const dateien: string[] = [];
  const schreiben = { warten: null as Promise<void> | null };
  const store = createEinstellungenStore({
    storage,
    ereignisse: new EventTarget(),
    commands: {
      einstellungenLesen: async () => JSON.stringify({ einstellungenStand: 5, language: "en-US", transcriptionMode: "local" }),
      einstellungenSchreiben: async ({ inhalt }) => {
        await schreiben.warten;
        dateien.push(inhalt);
        return null;
      },
      richtlinieLesen: async () => (richtlinie ? JSON.stringify(richtlinie) : null),
    },
  });
  await store.load();
  render(
    <EinstellungenProvider store={store}>
      <KiZustimmung art={art} />
    </EinstellungenProvider>,
  );
  return { store, storage, dateien, schreiben };
}

describe("consent view", () => {
  it.each([
    ["text", "Textmodus", "Der markierte Text wird an Norvano übertragen"],
    ["screenshot", "Screenshot-Modus", "Der gewählte Bildausschnitt wird an Norvano übertragen"],
  ] as const)("for the %s view tells where the data goes", async (art, titel, anfang) => {
    await zeigen(art);
    expect(screen.getByRole("heading").textContent).toBe(titel);
    expect(
      screen.getByText(`${anfang} und von dort an OpenAI weitergegeben. Ein eigener Zugang ist dafür nicht nötig.`),
    ).toBeTruthy();
    expect(screen.getByText("Das Diktat bleibt davon unberührt und weiterhin auf diesem Rechner.")).toBeTruthy();
    expect(screen.getByText("Jederzeit widerrufbar in den Einstellungen unter „Datenschutz“.")).toBeTruthy();
  });

  it("saves the consent into the stored record and tells the main window", async () => {
    const { store, dateien, schreiben } = await zeigen("text");
    const notiz = vi.fn();
    window.addEventListener(KI_AKTIONEN_GEAENDERT, notiz);
    const datei = offen<void>();
    schreiben.warten = datei.p;

    fireEvent.click(screen.getByRole("button", { name: "Erlauben" }));
    const knopf = await screen.findByRole<HTMLButtonElement>("button", { name: "Moment…" });
    expect(knopf.disabled).toBe(true);
    expect(notiz).not.toHaveBeenCalled();

    await act(async () => datei.erfuellen());
    await waitFor(() => expect(notiz).toHaveBeenCalledTimes(1));
    expect(store.read()).toMatchObject({ kiAktionen: true, language: "en-US", transcriptionMode: "local" });
    expect(JSON.parse(dateien.at(-1)!)).toMatchObject({ kiAktionen: true, language: "en-US", transcriptionMode: "local" });
    window.removeEventListener(KI_AKTIONEN_GEAENDERT, notiz);
  });

  it("shows the lock and no button when the policy fixes the setting", async () => {
    await zeigen("screenshot", { kiAktionen: false });
    expect(screen.getByText("🔒 Ihre IT-Abteilung hat diese Funktion abgeschaltet.")).toBeTruthy();
    expect(screen.queryByRole("button")).toBeNull();
    expect(screen.queryByText(/Jederzeit widerrufbar/)).toBeNull();
  });

  it("says so when the consent cannot be saved, and lets the user try again", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    const { storage, store } = await zeigen("text");
    const notiz = vi.fn();
    window.addEventListener(KI_AKTIONEN_GEAENDERT, notiz);
    storage.voll = true;

    fireEvent.click(screen.getByRole("button", { name: "Erlauben" }));
    expect((await screen.findByRole("alert")).textContent).toBe("Die Einstellung konnte nicht gespeichert werden.");
    expect(log).toHaveBeenCalledWith("[KI] Zustimmung nicht speicherbar:", expect.any(DOMException));
    expect(notiz).not.toHaveBeenCalled();
    expect(store.read().kiAktionen).toBe(false);

    storage.voll = false;
    fireEvent.click(screen.getByRole("button", { name: "Erlauben" }));
    await waitFor(() => expect(notiz).toHaveBeenCalledTimes(1));
    expect(screen.queryByRole("alert")).toBeNull();
    window.removeEventListener(KI_AKTIONEN_GEAENDERT, notiz);
  });
});
