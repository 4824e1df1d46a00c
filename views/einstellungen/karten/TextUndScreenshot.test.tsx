// @vitest-environment happy-dom
import { act, fireEvent, screen, waitFor, within } from "@testing-library/preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ereignisSenden } from "../../shared/backend/telemetrie";
import { SCHLUESSELHINWEIS, SPERRHINWEIS } from "../steuerelemente";
import { fensterZeigen } from "../testfenster";

vi.mock("../../shared/backend/telemetrie", async (original) => ({
  ...(await original<typeof import("../../shared/backend/telemetrie")>()),
  ereignisSenden: vi.fn(),
}));

afterEach(() => {
  vi.restoreAllMocks();
  vi.mocked(ereignisSenden).mockClear();
});

function zeigen(datei: Record<string, unknown>, richtlinie?: Record<string, unknown>) {
  return fensterZeigen({ einstellungenStand: 5, ...datei }, { karte: "textUndScreenshot", richtlinie });
}

const LOKAL_ANFANG = "Solange die Verarbeitung auf diesem Rechner steht";
const KI = "KI-Aktionen erlauben (Text und Screenshot)";

describe("AI actions on this computer", () => {
  it.each([
    // name, file, policy, note and box shown, box locked, key note
    ["via the relay service", { kiAktionen: true }, { openaiApiKey: "sk-firma" }, false, false, false],
    ["local, switched off", { transcriptionMode: "local" }, { openaiApiKey: "sk-firma" }, true, false, false],
    ["local, on, key set by the policy", { transcriptionMode: "local", kiAktionen: true }, { openaiApiKey: "sk-firma" }, true, false, true],
    ["local, on, own key", { transcriptionMode: "local", kiAktionen: true, openaiApiKey: "sk-eigen" }, undefined, true, false, false],
    ["local, locked by the policy", { transcriptionMode: "local" }, { kiAktionen: false }, true, true, false],
  ])("%s", async (_, datei, richtlinie, lokal, gesperrt, schluessel) => {
    await zeigen(datei, richtlinie);
    expect(screen.queryByText(LOKAL_ANFANG, { exact: false }) !== null).toBe(lokal);
    const box = screen.queryByRole("checkbox", { name: KI }) as HTMLInputElement | null;
    expect(box !== null).toBe(lokal);
    if (box) expect(box.disabled).toBe(gesperrt);
    expect(screen.queryByText(SPERRHINWEIS) !== null).toBe(gesperrt);
    expect(screen.queryByText(SCHLUESSELHINWEIS) !== null).toBe(schluessel);
  });

  it("stores the consent and reports it as ki_aktionen", async () => {
    const t = await zeigen({ transcriptionMode: "local" });
    await act(async () => void fireEvent.click(screen.getByRole("checkbox", { name: KI })));
    expect(t.datei()).toMatchObject({ kiAktionen: true });
    await waitFor(() => expect(ereignisSenden).toHaveBeenCalledWith("settings_changed", { setting: "ki_aktionen" }));
  });
});

describe("models", () => {
  it("keeps a stored model outside the list selected and stores a chosen one", async () => {
    const t = await zeigen({ screenshotModel: "gpt-5", textAnalyseModel: "gpt-4.1" });
    expect((screen.getByRole("combobox", { name: "Modell für Screenshot" }) as HTMLSelectElement).value).toBe("gpt-5");
    await act(async () => void fireEvent.change(screen.getByRole("combobox", { name: "Modell für Text" }), { target: { value: "o3" } }));
    expect(t.datei()).toMatchObject({ screenshotModel: "gpt-5", textAnalyseModel: "o3" });
  });
});

describe("own buttons", () => {
  const gruppe = () => screen.getByRole("group", { name: "Eigene Buttons" });

  it("adds empty entries with distinct ids, focusing the new name field", async () => {
    vi.spyOn(Date, "now").mockReturnValue(1_700_000_000_000);
    const t = await zeigen({});
    expect(within(gruppe()).getByText('Noch keine eigenen Buttons. Auf „+ Hinzufügen" klicken.')).toBeTruthy();
    const hinzufuegen = within(gruppe()).getByRole("button", { name: "+ Hinzufügen" });
    await act(async () => void fireEvent.click(hinzufuegen));
    expect(document.activeElement).toBe(screen.getByRole("textbox", { name: "Name des Buttons 1" }));
    // A second click within the same millisecond.
    await act(async () => void fireEvent.click(hinzufuegen));
    expect(t.datei().customActions).toEqual([
      { id: "ca_1700000000000", name: "", prompt: "" },
      { id: "ca_1700000000001", name: "", prompt: "" },
    ]);
    expect(document.activeElement).toBe(screen.getByRole("textbox", { name: "Name des Buttons 2" }));
  });

  it("edits an entry in its place and deletes by the entry's id", async () => {
    const t = await zeigen({
      customActions: [
        { id: "ca_1", name: "Kürzen", prompt: "Kürze." },
        { id: "ca_2", name: "Übersetzen", prompt: "Ins Englische." },
        { id: "ca_3", name: "Duzen", prompt: "Du statt Sie." },
      ],
    });
    await act(async () => void fireEvent.input(screen.getByRole("textbox", { name: "Prompt des Buttons 2" }), { target: { value: "Ins Französische." } }));
    await act(async () => void fireEvent.input(screen.getByRole("textbox", { name: "Name des Buttons 3" }), { target: { value: "Siezen" } }));
    const loeschen = screen.getByRole("button", { name: "Button 1 löschen" });
    expect(loeschen.title).toBe("Button löschen");
    await act(async () => void fireEvent.click(loeschen));
    expect(t.datei().customActions).toEqual([
      { id: "ca_2", name: "Übersetzen", prompt: "Ins Französische." },
      { id: "ca_3", name: "Siezen", prompt: "Du statt Sie." },
    ]);
    expect((screen.getByRole("textbox", { name: "Name des Buttons 1" }) as HTMLInputElement).value).toBe("Übersetzen");
    expect(document.activeElement).toBe(within(gruppe()).getByRole("button", { name: "+ Hinzufügen" }));
  });
});
