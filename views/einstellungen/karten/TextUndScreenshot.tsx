// The card "textUndScreenshot": consent to the AI actions on this computer, their models,
// their prompts and the user's own action buttons.

import { useEffect, useId, useRef } from "preact/hooks";
import type { CustomAction } from "../../shared/einstellungen/einstellungen";
import { useFenster } from "../kontext";
import {
  Auswahl,
  Hilfe,
  KleinerKnopf,
  Kontrollkaestchen,
  SCHLUESSELHINWEIS,
  Textbereich,
  mitGespeichertem,
  type Optionsgruppe,
} from "../steuerelemente";

const LOKAL_HINWEIS =
  'Solange die Verarbeitung auf diesem Rechner steht, verlässt nichts das Gerät. Cloud-Verlauf und Nutzungsdaten greifen dann nicht — deshalb stehen sie auch nicht als Einstellung zur Wahl. Umstellbar unter „Spracherkennung".';
const KI_HILFE =
  "Korrektur, Nachschlagen und die Screenshot-Antwort brauchen ein Sprachmodell, das lokal nicht läuft. Eingeschaltet werden der markierte Text beziehungsweise das Bild an Norvano übertragen und von dort an OpenAI weitergegeben. Ein eigener Zugang ist dafür nicht nötig. Das Diktat bleibt davon unberührt und weiterhin auf diesem Rechner. Ausgeschaltet verschwinden die beiden Modi aus der Kopfleiste. Wirkt nach dem nächsten Start.";

const gruppe = (name: string, ...werte: string[]): Optionsgruppe => ({
  gruppe: name,
  optionen: werte.map((wert) => ({ wert, text: wert })),
});

export const SCREENSHOT_MODELLE: readonly Optionsgruppe[] = [
  gruppe("GPT-4.1", "gpt-4.1", "gpt-4.1-mini"),
  gruppe("GPT-4o", "gpt-4o", "gpt-4o-mini"),
  gruppe("Ältere Modelle", "gpt-4-turbo"),
];

export const TEXT_MODELLE: readonly Optionsgruppe[] = [
  gruppe("GPT-4.1", "gpt-4.1", "gpt-4.1-mini", "gpt-4.1-nano"),
  gruppe("GPT-4o", "gpt-4o-mini", "gpt-4o"),
  gruppe("Reasoning (o-Serie)", "o4-mini", "o3", "o3-mini", "o1", "o1-mini"),
  gruppe("Ältere Modelle", "gpt-4-turbo"),
];

export function TextUndScreenshotKarte() {
  const { fenster, werte, lokal } = useFenster();
  const schluesselHinweis = werte.kiAktionen && fenster.gesperrt("openaiApiKey");
  return (
    <>
      {lokal && (
        <>
          <p class="notiz">{LOKAL_HINWEIS}</p>
          <Kontrollkaestchen
            label="KI-Aktionen erlauben (Text und Screenshot)"
            wert={werte.kiAktionen}
            gesperrt={fenster.gesperrt("kiAktionen")}
            hilfe={[KI_HILFE, schluesselHinweis && <span class="sperrhinweis">{SCHLUESSELHINWEIS}</span>]}
            onWert={(kiAktionen) => void fenster.aendernGemeldet({ kiAktionen }, "ki_aktionen")}
          />
        </>
      )}
      <Auswahl
        label="Modell für Screenshot"
        wert={werte.screenshotModel}
        optionen={mitGespeichertem(SCREENSHOT_MODELLE, werte.screenshotModel)}
        onWert={(screenshotModel) => void fenster.aendern({ screenshotModel })}
      />
      <Auswahl
        label="Modell für Text"
        wert={werte.textAnalyseModel}
        optionen={mitGespeichertem(TEXT_MODELLE, werte.textAnalyseModel)}
        onWert={(textAnalyseModel) => void fenster.aendern({ textAnalyseModel })}
      />
      <Textbereich
        label="Prompt: Rechtschreibung"
        zeilen={3}
        wert={werte.spellcheckPrompt}
        platzhalter="Korrigiere Rechtschreibung und Grammatik des folgenden deutschen Texts. Antworte AUSSCHLIESSLICH mit dem korrigierten Text, ohne Erklärungen oder Anmerkungen."
        hilfe={'System-Prompt für den „Rechtschreibung"-Knopf im Hauptfenster. Leer lassen für den Standard-Prompt.'}
        onWert={(spellcheckPrompt) => void fenster.aendern({ spellcheckPrompt })}
      />
      <Textbereich
        label="Prompt: Nachschlagen"
        zeilen={3}
        wert={werte.lookupPrompt}
        platzhalter="Beantworte die folgende Frage präzise und sachlich auf Deutsch. Wenn es eine Definition oder ein Begriff ist, fasse dich kurz und klar."
        hilfe={'System-Prompt für den „Nachschlagen"-Knopf im Hauptfenster. Leer lassen für den Standard-Prompt.'}
        onWert={(lookupPrompt) => void fenster.aendern({ lookupPrompt })}
      />
      <EigeneButtons
        liste={werte.customActions}
        speichern={(customActions) => void fenster.aendern({ customActions })}
      />
    </>
  );
}

/** An id no entry of the list has yet: "ca_" and the time in milliseconds. */
function neueId(liste: readonly CustomAction[]): string {
  // Two clicks within one millisecond would share an id, and deleting one would delete both.
  let zeit = Date.now();
  while (liste.some((a) => a.id === `ca_${zeit}`)) zeit++;
  return `ca_${zeit}`;
}

function EigeneButtons(p: { liste: readonly CustomAction[]; speichern: (liste: CustomAction[]) => void }) {
  const { liste, speichern } = p;
  const titelId = useId();
  const kasten = useRef<HTMLDivElement>(null);
  const hinzufuegen = useRef<HTMLButtonElement>(null);
  // After adding, the new entry's name field takes the focus; after deleting, "+ Hinzufügen".
  const fokus = useRef<"neu" | "hinzufuegen" | null>(null);
  useEffect(() => {
    if (fokus.current === "neu") [...(kasten.current?.querySelectorAll<HTMLInputElement>("input") ?? [])].at(-1)?.focus();
    if (fokus.current === "hinzufuegen") hinzufuegen.current?.focus();
    fokus.current = null;
  }, [liste.length]);

  const ersetzen = (i: number, teil: Partial<CustomAction>) => {
    const neu = [...liste];
    neu[i] = { ...neu[i], ...teil };
    speichern(neu);
  };
  return (
    <div class="gruppe" role="group" aria-labelledby={titelId} ref={kasten}>
      <div class="zeile gruppe-kopf">
        <span class="gruppe-titel" id={titelId}>
          Eigene Buttons
        </span>
        <KleinerKnopf
          knopfRef={hinzufuegen}
          onClick={() => {
            fokus.current = "neu";
            speichern([...liste, { id: neueId(liste), name: "", prompt: "" }]);
          }}
        >
          + Hinzufügen
        </KleinerKnopf>
      </div>
      <Hilfe>
        Eigene Aktions-Knöpfe im Hauptfenster. Jeder schickt den Text aus dem Eingabefeld mit dem hinterlegten System-Prompt an
        OpenAI.
      </Hilfe>
      {liste.length === 0 ? (
        <p class="hilfe">
          <em>{'Noch keine eigenen Buttons. Auf „+ Hinzufügen" klicken.'}</em>
        </p>
      ) : (
        liste.map((a, i) => (
          <div class="eigene-aktion" key={a.id} role="group" aria-label={`Button ${i + 1}`}>
            <div class="zeile">
              <input
                type="text"
                class="feld"
                aria-label={`Name des Buttons ${i + 1}`}
                placeholder="Name (z. B. Zusammenfassen)"
                value={a.name}
                onInput={(e) => ersetzen(i, { name: e.currentTarget.value })}
              />
              <KleinerKnopf
                destruktiv
                title="Button löschen"
                aria-label={`Button ${i + 1} löschen`}
                onClick={() => {
                  fokus.current = "hinzufuegen";
                  speichern(liste.filter((x) => x.id !== a.id));
                }}
              >
                Löschen
              </KleinerKnopf>
            </div>
            <textarea
              class="feld"
              rows={3}
              aria-label={`Prompt des Buttons ${i + 1}`}
              placeholder={'System-Prompt — z. B. „Fasse den folgenden Text in 3 Stichpunkten zusammen."'}
              value={a.prompt}
              onInput={(e) => ersetzen(i, { prompt: e.currentTarget.value })}
            />
          </div>
        ))
      )}
    </div>
  );
}
