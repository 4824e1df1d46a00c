// @vitest-environment happy-dom
import { screen } from "@testing-library/preact";
import { act } from "preact/test-utils";
import { describe, expect, it, vi } from "vitest";
import { KiFehler } from "../../shared/ki/anfrage";
import { KI_SYSTEMTEXTE } from "../../shared/ki/texte";
import { EINGEBAUTER_BAUM, VORLAGEN_SCHLUESSEL } from "../../shared/ki/situationen";
import { offen } from "../../shared/testing/bruecke";
import { fuss, fussKlick, kiAnsichtTesten, klick, tippen, zeileKlick } from "../ki/test-panel";
import { createScreenshotAblauf } from "../screenshot/ablauf";
import { createTextAblauf, kontext, nachricht } from "./ablauf";

const rahmen = kiAnsichtTesten("text");
const zeigen = rahmen.zeigen;

const zusammenfassung = (titel: string) => screen.getByRole("group", { name: titel }).textContent;
const gewaehlt = () => screen.queryAllByRole("button", { pressed: true }).map((b) => b.textContent);
const ebenen = () => [...document.querySelectorAll(".ki-ebene-label")].map((e) => e.textContent);
const zusatzFeld = () => screen.getByLabelText<HTMLInputElement>("Zusätzlicher Kontext (optional)…");
const chip = (label: string) => klick("button", label);
const vorspulen = (ms: number) =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });

const FRAGE = "Können wir Freitag um 10 Uhr sprechen?";

describe("text view", () => {
  it("answers a copied text by the chosen situation and extra context, then copies the edited answer", async () => {
    const { text } = await zeigen({ zwischenablage: FRAGE });
    expect(zusammenfassung("Quelle")).toBe("Quelleaus Zwischenablage, 38 Zeichenändern");
    expect(fuss()).toEqual({ status: "Schritt 2 von 3", knoepfe: ["Zurücksetzen", "Ausführen↵"] });
    expect(ebenen()).toEqual(["Kontext"]);

    await chip("E-Mail");
    await chip("Zustimmen");
    expect(ebenen()).toEqual(["Kontext", "Aktion", "Ton"]);
    await chip("Formell");
    expect(gewaehlt()).toEqual(["E-Mail", "Zustimmen", "Formell"]);
    await tippen(zusatzFeld(), "Dank an Frau Weber");

    const antwort = offen<string>();
    text.mockReturnValue(antwort.p);
    await fussKlick("Ausführen↵");
    expect(fuss()).toEqual({ status: "generiert", knoepfe: ["Zurücksetzen", "(Generiert…↵)"] });
    expect(text.mock.calls).toEqual([
      [
        {
          text: `${FRAGE}\n\nKontext: Bitte zustimmend und formell-professionell antworten. Dank an Frau Weber`,
          systemtext: KI_SYSTEMTEXTE.textAntwort,
          modell: "gpt-4o-mini",
          schluessel: null,
        },
      ],
    ]);

    await act(async () => antwort.erfuellen("Gern, Freitag um 10 passt."));
    expect(fuss()).toEqual({ status: "Schritt 3 von 3", knoepfe: ["Zurücksetzen", "Kopieren", "Neu ausführen↵"] });
    expect(zusammenfassung("Aktion")).toBe("AktionDank an Frau Weberändern");
    const feld = screen.getByLabelText<HTMLTextAreaElement>("Antwort");
    expect(feld.value).toBe("Gern, Freitag um 10 passt.");

    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    await tippen(feld, "Gern, Freitag um 10 Uhr passt.");
    await fussKlick("Kopieren");
    await vorspulen(0);
    expect(rahmen.bruecke().aufrufe.at(-1)).toEqual({ name: "clipboard.writeText", args: { text: "Gern, Freitag um 10 Uhr passt." } });
    expect(fuss().knoepfe).toEqual(["Zurücksetzen", "Kopiert!", "Neu ausführen↵"]);
    await vorspulen(1999);
    expect(fuss().knoepfe).toContain("Kopiert!");
    await vorspulen(1);
    expect(fuss().knoepfe).toEqual(["Zurücksetzen", "Kopieren", "Neu ausführen↵"]);
    vi.useRealTimers();

    // "ändern" on the action goes back to the choice and drops the answer.
    await zeileKlick("Aktion");
    expect(screen.queryByLabelText("Antwort")).toBeNull();
    expect(gewaehlt()).toEqual(["E-Mail", "Zustimmen", "Formell"]);
    expect(fuss()).toEqual({ status: "Schritt 2 von 3", knoepfe: ["Zurücksetzen", "Ausführen↵"] });
  });

  it("takes the clipboard only into a blank source, counts typing as entered, and reads it again on reset", async () => {
    const p = await zeigen();
    const quelle = () => screen.getByRole<HTMLTextAreaElement>("textbox", { name: "Welcher Text?" });
    expect(quelle().placeholder).toBe("Text einfügen oder eingeben…");
    expect(screen.getByText("Der Inhalt der Zwischenablage wird beim Öffnen automatisch übernommen.")).toBeTruthy();
    expect(fuss()).toEqual({ status: "Schritt 1 von 3", knoepfe: ["Zurücksetzen", "(Weiter↵)"] });

    await p.zwischenablageNeu("Später kopiert");
    expect(zusammenfassung("Quelle")).toBe("Quelleaus Zwischenablage, 14 Zeichenändern");

    await zeileKlick("Quelle");
    await tippen(quelle(), "Mein Text");
    await p.zwischenablageNeu("Noch ein Text");
    expect(quelle().value).toBe("Mein Text");
    expect(fuss()).toEqual({ status: "Schritt 1 von 3", knoepfe: ["Zurücksetzen", "Weiter↵"] });
    await fussKlick("Weiter↵");
    expect(zusammenfassung("Quelle")).toBe("Quelleeingegeben, 9 Zeichenändern");

    await chip("Sonstiges");
    await tippen(zusatzFeld(), "kurz");
    await fussKlick("Zurücksetzen");
    expect(zusammenfassung("Quelle")).toBe("Quelleaus Zwischenablage, 13 Zeichenändern");
    expect(gewaehlt()).toEqual([]);
    expect(zusatzFeld().value).toBe("");
  });

  // Ctrl+Shift+T (or the tray) with a text copied since the view opened: the view takes the
  // new text, whether or not the window gains the focus on the way.
  it("the text shortcut opens the view on the clipboard of that moment", async () => {
    const p = await zeigen({ zwischenablage: "Die alte Mail" });
    expect(zusammenfassung("Quelle")).toBe("Quelleaus Zwischenablage, 13 Zeichenändern");
    await chip("E-Mail");
    await p.zwischenablageNeu("Frisch kopiert, mit 30 Zeichen");
    expect(zusammenfassung("Quelle")).toBe("Quelleaus Zwischenablage, 13 Zeichenändern");

    await act(async () => p.bruecke.senden("navigate-view", "text"));
    await vi.waitFor(() => expect(zusammenfassung("Quelle")).toBe("Quelleaus Zwischenablage, 30 Zeichenändern"));
    expect(gewaehlt()).toEqual([]);
  });

  it("sends the default context for 'Sonstiges' without extra context", async () => {
    const { text } = await zeigen({ zwischenablage: "Hallo" });
    text.mockResolvedValue("Hallo zurück");
    await chip("Sonstiges");
    await fussKlick("Ausführen↵");
    expect(text.mock.lastCall?.[0].text).toBe("Hallo\n\nKontext: Bitte generiere eine passende Antwort auf den folgenden Text.");
    expect(zusammenfassung("Aktion")).toBe("Aktionohne Vorgabeändern");
  });

  it("keeps source, situation and extra context when a request fails, and says why", async () => {
    const { text } = await zeigen({ zwischenablage: "Hallo" });
    await chip("Chat / Slack");
    await chip("Ablehnen");
    await tippen(zusatzFeld(), "freundlich");

    for (const [grund, zeile] of [
      [new KiFehler("netz"), "Keine Verbindung. Text und Screenshot brauchen Internet; das Diktat läuft weiter."],
      [new Error("kaputt"), "Unbekannter Fehler"],
    ] as const) {
      text.mockRejectedValueOnce(grund);
      await fussKlick("Ausführen↵");
      expect(screen.getByRole("alert").textContent).toBe(zeile);
      expect(zusammenfassung("Quelle")).toBe("Quelleaus Zwischenablage, 5 Zeichenändern");
      expect(gewaehlt()).toEqual(["Chat / Slack", "Ablehnen"]);
      expect(zusatzFeld().value).toBe("freundlich");
      expect(fuss()).toEqual({ status: "Schritt 2 von 3", knoepfe: ["Zurücksetzen", "Ausführen↵"] });
    }
    expect(rahmen.fehler.mock.calls.map((c) => c[0])).toContain("[TEXT] Anfrage fehlgeschlagen:");

    text.mockResolvedValueOnce("Leider nein.");
    await fussKlick("Ausführen↵");
    expect(screen.queryByRole("alert")).toBeNull();
    expect(text.mock.lastCall?.[0].text).toBe("Hallo\n\nKontext: Kurz und direkt ablehnen. freundlich");
  });

  it("drops the late answer of a request that was running when the view was reset", async () => {
    const p = await zeigen({ zwischenablage: "Hallo" });
    const antwort = offen<string>();
    p.text.mockReturnValue(antwort.p);
    await fussKlick("Ausführen↵");
    await fussKlick("Zurücksetzen");
    await act(async () => antwort.erfuellen("zu spät"));
    expect(screen.queryByLabelText("Antwort")).toBeNull();
    expect(fuss()).toEqual({ status: "Schritt 2 von 3", knoepfe: ["Zurücksetzen", "Ausführen↵"] });
  });

  it("uses the model, policy key and prompt overrides as they were when the view opened", async () => {
    localStorage.setItem(VORLAGEN_SCHLUESSEL, JSON.stringify({ Formell: "Sehr förmlich bitte." }));
    const { text, store } = await zeigen({
      zwischenablage: "Hallo",
      datei: { textAnalyseModel: "gpt-4.1-mini" },
      richtlinie: { openaiApiKey: " sk-richtlinie " },
    });
    localStorage.setItem(VORLAGEN_SCHLUESSEL, JSON.stringify({ Formell: "später" }));
    await act(async () => {
      await store.save({ ...store.read(), textAnalyseModel: "gpt-später" });
    });

    text.mockResolvedValue("Ok");
    for (const label of ["E-Mail", "Ablehnen", "Formell"]) await chip(label);
    await fussKlick("Ausführen↵");
    expect(text.mock.lastCall?.[0]).toMatchObject({
      text: "Hallo\n\nKontext: Sehr förmlich bitte.",
      modell: "gpt-4.1-mini",
      schluessel: "sk-richtlinie",
    });
  });
});

describe("context of the user message", () => {
  it.each([
    ["nothing", "", "", "Bitte generiere eine passende Antwort auf den folgenden Text."],
    ["blank extra context", "", "   ", "Bitte generiere eine passende Antwort auf den folgenden Text."],
    ["the situation alone", "Kurz und direkt zustimmen.", "", "Kurz und direkt zustimmen."],
    ["extra context alone, trimmed", "", "  per Du ", "per Du"],
    ["both, one space between", "Kurz und direkt zustimmen.", "per Du", "Kurz und direkt zustimmen. per Du"],
  ])("%s", (_fall, prompt, zusatz, zeile) => {
    expect(nachricht(" Text \n", kontext(prompt, zusatz))).toBe(` Text \n\n\nKontext: ${zeile}`);
  });
});

// Both AI views guard their request the same way; the view's controls never offer it then.
describe("a request without its input", () => {
  const anfrage = vi.fn(async () => "Antwort");
  it.each([
    ["a blank text", "Text fehlt.", () => createTextAblauf({ baum: EINGEBAUTER_BAUM, modell: "m", schluessel: null, zwischenablage: " \n", anfrage })],
    ["no image", "Screenshot fehlt.", () => createScreenshotAblauf({ bild: null, modell: "m", schluessel: null, anfrage })],
  ])("%s is refused without asking the model", async (_fall, zeile, erzeugen) => {
    anfrage.mockClear();
    const a = erzeugen();
    await a.ausfuehren();
    expect(a.stand().lauf.fehler).toBe(zeile);
    expect(anfrage).not.toHaveBeenCalled();
  });
});
