// The card "spracherkennung": language, where recognition runs, and on this computer the
// model, the vocabulary, the two recognition switches and the speed measurement.

import { useId } from "preact/hooks";
import { fehltImOrdner, lokaleErkennung, modellMeldung, modellstand } from "../../shared/diktat/modellpruefung";
import type { SttBenchmarkErgebnis, SttMesseintrag } from "../../shared/kern/commands";
import { DIENST } from "../abschnitte";
import { useFenster } from "../kontext";
import {
  Auswahl,
  Gruppe,
  Hilfe,
  KleinerKnopf,
  Kontrollkaestchen,
  mitGespeichertem,
  Radiogruppe,
  Schluesselhinweis,
  Textbereich,
  Warnung,
  type Option,
} from "../steuerelemente";

const SPRACHEN: readonly Option[] = [
  { wert: "de-DE", text: "Deutsch" },
  { wert: "en-US", text: "English (US)" },
  { wert: "en-GB", text: "English (UK)" },
  { wert: "es-ES", text: "Español" },
  { wert: "fr-FR", text: "Français" },
];

const MODI: readonly Option[] = [
  { wert: "api", text: `Über ${DIENST}` },
  { wert: "local", text: "Auf diesem Gerät" },
];

export function SpracherkennungKarte() {
  const { fenster, werte, ueberDienst, angemeldet } = useFenster();
  // Without an account the service cannot be reached and dictation runs here: the user must
  // still be able to choose the model it runs with.
  const hierOhneKonto = ueberDienst && lokaleErkennung(werte, angemeldet);
  return (
    <>
      <Auswahl
        label="Erkennungssprache"
        wert={werte.language}
        optionen={mitGespeichertem(SPRACHEN, werte.language)}
        onWert={(language) => void fenster.aendernGemeldet({ language }, "language")}
      />
      <Radiogruppe
        label="Transkriptions-Modus"
        wert={ueberDienst ? "api" : "local"}
        optionen={MODI}
        onWert={(v) => void fenster.aendern({ transcriptionMode: v === "local" ? "local" : "api" })}
        hilfe={[
          ueberDienst && "Die Aufnahme wird dafür an Norvano übertragen und von dort an OpenAI weitergegeben.",
          hierOhneKonto && "Solange Sie nicht angemeldet sind, wird auf diesem Gerät erkannt — mit den Einstellungen darunter.",
        ]}
      />
      {ueberDienst && fenster.gesperrt("openaiApiKey") && <Schluesselhinweis />}
      {(!ueberDienst || hierOhneKonto) && <AufDiesemGeraet />}
    </>
  );
}

function AufDiesemGeraet() {
  const { fenster, werte } = useFenster();
  const mitWortschatz = werte.fachwortschatz.trim() !== "";
  return (
    <>
      <Modellwahl />
      <Textbereich
        label="Fachwortschatz"
        zeilen={3}
        wert={werte.fachwortschatz}
        platzhalter="z. B. Ibuprofen, Aktenzeichen, Nachnamen aus Ihrem Umfeld"
        onWert={(fachwortschatz) => void fenster.aendern({ fachwortschatz })}
        hilfe="Begriffe, die sonst falsch erkannt werden. Wirkt sofort und betrifft nur die lokale Erkennung."
      />
      <Kontrollkaestchen
        label="Satzzeichen anregen"
        wert={werte.satzzeichenAnregen}
        disabled={mitWortschatz}
        onWert={(satzzeichenAnregen) => void fenster.aendern({ satzzeichenAnregen })}
        hilfe={
          "Ohne diesen Schalter liefert die Erkennung oft einen einzigen Satz ohne Punkt und Komma. Eingeschaltet bekommt sie " +
          "einen durchinterpunktierten Beispieltext als Anlauf und schreibt im selben Stil weiter." +
          (mitWortschatz
            ? " Zurzeit ohne Wirkung: Es gibt nur einen Anlauftext, und Ihr Fachwortschatz belegt ihn — er ist die ausdrücklichere Angabe."
            : "")
        }
      />
      <Kontrollkaestchen
        label="Stille am Ende entfernen"
        wert={werte.stilleKuerzen}
        onWert={(stilleKuerzen) => void fenster.aendern({ stilleKuerzen })}
        hilfe={
          "Auf stillem Audio erfindet die Erkennung Text — im Deutschen fast immer „Vielen Dank.\" oder „Untertitel von …\". " +
          "Wer den Hotkey eine Sekunde zu spät drückt, bekommt den Satz in sein Diktat. Eingeschaltet bekommt das Modell die " +
          "stille Schlussstrecke gar nicht erst zu sehen. Pausen mitten im Diktat bleiben unangetastet. Betrifft nur die lokale Erkennung."
        }
      />
      <Messung />
    </>
  );
}

/**
 * The stored model stays selected when its file is missing, named as missing; the notice
 * under it is the panel's, from the same rule. Before the list is read nothing counts as missing.
 */
function Modellwahl() {
  const { fenster, werte, stand } = useFenster();
  const gespeichert = werte.sttModel;
  const modell = stand.modelleGeladen ? modellstand(gespeichert, stand.modelle) : null;
  // The core finds "GGML-Base.bin" as "ggml-base.bin": select the file it will use.
  const wert = gespeichert.trim() !== "" && modell?.art === "vorhanden" ? modell.datei : gespeichert;
  const optionen: Option[] = [
    ...(gespeichert.trim() === "" ? [{ wert: "", text: "Standard" }] : []),
    ...(wert !== "" && !stand.modelle.includes(wert)
      ? [{ wert, text: stand.modelleGeladen ? fehltImOrdner(wert.trim()) : wert }]
      : []),
    ...stand.modelle.map((m) => ({ wert: m, text: m })),
  ];
  const meldung = modell && modellMeldung(modell);
  return (
    <Auswahl
      label="Erkennung"
      wert={wert}
      optionen={optionen}
      onWert={(sttModel) => void fenster.aendernGemeldet({ sttModel }, "stt_model")}
      hilfe={[
        meldung && (
          <>
            <strong>{meldung.titel}.</strong> {meldung.text}
          </>
        ),
        "Die Dateien im Ordner models neben der Programmdatei. Mitgeliefert sind ggml-small-q5_1.bin (genauer, für den " +
          "Dauerbetrieb) und ggml-base.bin (rund dreimal schneller, ungenauer — hilft auf älteren Rechnern). Es wird nichts " +
          "heruntergeladen. Eigene GGML-Modelle legt die IT-Abteilung in denselben Ordner; sie erscheinen dann hier.",
      ]}
    />
  );
}

const sekunden = (ms: number) => (ms / 1000).toFixed(1).replace(".", ",");

function ergebnisText(e: SttMesseintrag, audioSekunden: number): string {
  return e.error ?? `${sekunden(e.elapsed_ms)} s für ${Math.round(audioSekunden)} s Audio`;
}

function Messung() {
  const { fenster, stand } = useFenster();
  const id = useId();
  const [titelId, hilfeId] = [`${id}-titel`, `${id}-hilfe`];
  return (
    <Gruppe titel={<span id={titelId}>Geschwindigkeit auf diesem Rechner</span>}>
      <KleinerKnopf disabled={stand.messungLaeuft} onClick={() => void fenster.messen()} aria-describedby={hilfeId}>
        {stand.messungLaeuft ? "Messe…" : "Messen"}
      </KleinerKnopf>
      {stand.messfehler !== null && <Warnung fehler>Messung fehlgeschlagen: {stand.messfehler}</Warnung>}
      {stand.messung && <Messtabelle ergebnis={stand.messung} titelId={titelId} />}
      <Hilfe id={hilfeId}>
        Misst mit einer mitgelieferten Testaufnahme. Es werden keine eigenen Diktate verarbeitet und nichts gesendet.
      </Hilfe>
    </Gruppe>
  );
}

function Messtabelle({ ergebnis, titelId }: { ergebnis: SttBenchmarkErgebnis; titelId: string }) {
  return (
    <div class="messung">
      <table aria-labelledby={titelId}>
        <tbody>
          {ergebnis.entries.map((e) => (
            <tr key={e.model_file}>
              <th scope="row">{e.model_file}</th>
              <td class={e.error ? "messung-fehler" : undefined}>{ergebnisText(e, ergebnis.audio_seconds)}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <p class="hilfe">
        {ergebnis.cpu} · {ergebnis.threads} Kerne
      </p>
    </div>
  );
}
