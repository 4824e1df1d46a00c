// @vitest-environment happy-dom
import { screen } from "@testing-library/preact";
import { act } from "preact/test-utils";
import { describe, expect, it } from "vitest";
import { KiFehler } from "../../shared/ki/anfrage";
import { KI_SYSTEMTEXTE } from "../../shared/ki/texte";
import { offen } from "../../shared/testing/bruecke";
import { fuss, fussKlick, kiAnsichtTesten, klick, tippen, zeileKlick } from "../ki/test-panel";
import { screenshotKontext } from "./ablauf";

const rahmen = kiAnsichtTesten("screenshot");
const zeigen = rahmen.zeigen;

const zugeschnitten = (bild: string) => act(() => rahmen.bruecke().senden("screenshot-crop-ready", bild));
const vorschau = () => screen.queryByRole<HTMLImageElement>("img", { name: "Ausschnitt" });
const frageFeld = () => screen.getByRole<HTMLTextAreaElement>("textbox", { name: "Was möchten Sie wissen?" });
const gewaehlt = () => screen.queryAllByRole("button", { pressed: true }).map((b) => b.textContent);
const zusammenfassung = (titel: string) => screen.getByRole("group", { name: titel }).textContent;
/** What was sent to the core after `ab`. */
const seit = (ab: number) => rahmen.bruecke().namen().slice(ab);

describe("screenshot view", () => {
  it("without an image offers a capture, hiding the main window before it starts", async () => {
    await zeigen();
    expect(screen.getByText("Kein Screenshot vorhanden")).toBeTruthy();
    expect(fuss()).toEqual({ status: "Kein Bild", knoepfe: ["Screenshot machen"] });
    const ab = rahmen.bruecke().aufrufe.length;
    await fussKlick("Screenshot machen");
    expect(seit(ab)).toEqual(["window.hide", "start_screenshot_flow"]);
  });

  it("confirms the region, asks the chosen quick question and shows the answer", async () => {
    const { bild } = await zeigen();
    await zugeschnitten("QUJD");
    expect(vorschau()?.src).toBe("data:image/png;base64,QUJD");
    expect(fuss()).toEqual({ status: "Schritt 1 von 3", knoepfe: ["Neu aufnehmen", "Weiter↵"] });

    await fussKlick("Weiter↵");
    expect(vorschau()).toBeNull();
    expect(zusammenfassung("Bereich")).toBe("BereichAusschnitt übernommenansehen");
    expect(fuss()).toEqual({ status: "Schritt 2 von 3", knoepfe: ["Neu aufnehmen", "Ausführen↵"] });
    expect(frageFeld().placeholder).toBe("z. B. Fasse die Tabelle zusammen");

    // A chip fills the field and stays chosen only while the field holds its question.
    await klick("button", "Erklären");
    expect(frageFeld().value).toBe("Erkläre, was auf dem Bild zu sehen ist.");
    expect(gewaehlt()).toEqual(["Erklären"]);
    await tippen(frageFeld(), "Erkläre, was auf dem Bild zu sehen ist. Kurz.");
    expect(gewaehlt()).toEqual([]);
    await klick("button", "Übersetzen");
    expect(gewaehlt()).toEqual(["Übersetzen"]);

    const ab = rahmen.bruecke().aufrufe.length;
    await fussKlick("Neu aufnehmen");
    expect(seit(ab)).toEqual(["window.hide", "start_screenshot_flow"]);

    const antwort = offen<string>();
    bild.mockReturnValue(antwort.p);
    await fussKlick("Ausführen↵");
    expect(fuss()).toEqual({ status: "generiert", knoepfe: ["Neu aufnehmen", "(Generiert…↵)"] });
    expect(bild.mock.calls).toEqual([
      [
        {
          bild: "QUJD",
          kontext: "Kontext: Übersetze den Text im Bild ins Deutsche.",
          systemtext: KI_SYSTEMTEXTE.screenshot,
          modell: "gpt-4o",
          schluessel: null,
        },
      ],
    ]);
    await act(async () => antwort.erfuellen("Hallo Welt"));
    expect(fuss()).toEqual({ status: "Schritt 3 von 3", knoepfe: ["Kopieren", "Neu ausführen↵"] });
    expect(zusammenfassung("Frage")).toBe("FrageÜbersetze den Text im Bild ins Deutsche.ändern");
    expect(screen.getByLabelText<HTMLTextAreaElement>("Antwort").value).toBe("Hallo Welt");

    // "ändern" drops the answer; "ansehen" shows the region again.
    await zeileKlick("Frage");
    expect(screen.queryByLabelText("Antwort")).toBeNull();
    expect(frageFeld().value).toBe("Übersetze den Text im Bild ins Deutsche.");
    await tippen(frageFeld(), "");
    bild.mockResolvedValueOnce("Ein Diagramm.");
    await fussKlick("Ausführen↵");
    expect(zusammenfassung("Frage")).toBe("Frageohne Frageändern");
    await zeileKlick("Bereich");
    expect(vorschau()).not.toBeNull();
    expect(fuss().status).toBe("Schritt 1 von 3");
  });

  it("keeps the question when a request fails; a new image starts afresh", async () => {
    const { bild } = await zeigen({ datei: { screenshotModel: "gpt-4.1" }, richtlinie: { openaiApiKey: "sk-r" } });
    await zugeschnitten("QUJD");
    await fussKlick("Weiter↵");
    await tippen(frageFeld(), "Was steht in Zeile 2?");
    bild.mockRejectedValueOnce(new KiFehler("zu_gross"));
    await fussKlick("Ausführen↵");
    expect(screen.getByRole("alert").textContent).toBe("Das Bild ist zu groß für eine Auswertung.");
    expect(frageFeld().value).toBe("Was steht in Zeile 2?");
    expect(bild.mock.lastCall?.[0]).toMatchObject({ modell: "gpt-4.1", schluessel: "sk-r", kontext: "Kontext: Was steht in Zeile 2?" });

    bild.mockResolvedValueOnce("Ein Diagramm.");
    await fussKlick("Ausführen↵");
    expect(screen.queryByRole("alert")).toBeNull();
    bild.mockRejectedValueOnce(new KiFehler("netz"));
    await fussKlick("Neu ausführen↵");
    expect(screen.getByRole("alert")).toBeTruthy();
    expect(screen.getByLabelText<HTMLTextAreaElement>("Antwort").value).toBe("Ein Diagramm.");

    await zugeschnitten("REVG");
    expect(vorschau()?.src).toBe("data:image/png;base64,REVG");
    expect(fuss()).toEqual({ status: "Schritt 1 von 3", knoepfe: ["Neu aufnehmen", "Weiter↵"] });
    await fussKlick("Weiter↵");
    expect(frageFeld().value).toBe("");
    expect(screen.queryByLabelText("Antwort")).toBeNull();
    expect(screen.queryByRole("alert")).toBeNull();
  });
});

describe("context sent with the image", () => {
  it.each([
    ["", "Kontext: Bitte generiere eine passende Antwort auf den Inhalt dieses Screenshots."],
    ["   ", "Kontext: Bitte generiere eine passende Antwort auf den Inhalt dieses Screenshots."],
    ["  Was steht da? ", "Kontext: Was steht da?"],
  ])("question %j", (frage, kontext) => {
    expect(screenshotKontext(frage)).toBe(kontext);
  });
});
