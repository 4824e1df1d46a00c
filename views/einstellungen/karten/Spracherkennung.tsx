// The card "spracherkennung": language, where recognition runs, and on this computer the
// model, the models installed and to load, the vocabulary, the two recognition switches and
// the speed measurement.

import type { RefObject } from "preact";
import { useEffect, useId, useRef } from "preact/hooks";
import { fehltImOrdner, lokaleErkennung, modellMeldung, modellstand } from "../../shared/diktat/modellpruefung";
import type { ModellEintrag, SttBenchmarkErgebnis, SttMesseintrag } from "../../shared/kern/commands";
import { groesseText } from "../../shared/modelle/anzeige";
import { Downloadfortschritt } from "../../shared/modelle/Downloadfortschritt";
import { MODELLTEXTE } from "../../shared/modelle/texte";
import { laeuft, useModellverwaltung, type ModelleStand, type Modellverwaltung } from "../../shared/modelle/verwaltung";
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
      <Modelle />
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
        "Die Modelldateien im Modellordner. ggml-small-q5_1.bin ist genauer und für den Dauerbetrieb gedacht, ggml-base.bin " +
          "rund dreimal schneller und ungenauer — hilft auf älteren Rechnern. Fehlt eines, laden Sie es unten unter " +
          "„Modelle auf diesem Rechner“ aus dem öffentlichen Modellarchiv des whisper.cpp-Projekts; dabei wird nichts " +
          "gesendet. Eigene GGML-Modelle legt die IT-Abteilung in den Modellordner; sie erscheinen dann hier.",
      ]}
    />
  );
}

const LOESCHEN_GESPERRT = "Liegt im Programmordner und kann hier nicht gelöscht werden.";

// Only catalogue models carry a description, and only they can be loaded again.
const loeschFrage = (m: ModellEintrag) =>
  `„${m.datei}“ löschen? Die Datei wird von diesem Rechner entfernt.` +
  (m.beschreibung !== "" ? " Sie lässt sich hier jederzeit wieder laden." : "");

/**
 * The installed models, each to delete, and the catalogue's others to load. A download runs in
 * the core and goes on when the window closes; its progress comes to every window.
 */
function Modelle() {
  const { fenster } = useFenster();
  const [stand, verwaltung] = useModellverwaltung();
  const id = useId();
  const [installiertId, ladbarId] = [`${id}-installiert`, `${id}-ladbar`];
  const installiertTitel = useRef<HTMLDivElement>(null);
  const k = stand.katalog;
  const installiert = k?.modelle.filter((m) => m.installiert) ?? [];
  const ladbar = k?.modelle.filter((m) => !m.installiert) ?? [];

  async function loeschen(m: ModellEintrag): Promise<void> {
    if (!globalThis.confirm(loeschFrage(m))) return;
    if (!(await verwaltung.loeschen(m.datei))) return;
    // Its button is gone with the row: the keyboard goes on from the list's title.
    installiertTitel.current?.focus();
    await fenster.modelleLesen();
  }

  return (
    <Gruppe titel="Modelle auf diesem Rechner" class="modelle">
      {stand.katalogFehler !== null && (
        <Warnung fehler>⚠️ Die Modellliste ließ sich nicht lesen: {stand.katalogFehler}</Warnung>
      )}
      {k === null && stand.katalogFehler === null && <Hilfe>Modelle werden gelesen…</Hilfe>}
      {k && (
        <>
          <div class="modelle-titel" id={installiertId} tabIndex={-1} ref={installiertTitel}>
            Installiert
          </div>
          {installiert.length === 0 ? (
            <Hilfe>Noch kein Modell installiert.</Hilfe>
          ) : (
            <ul class="modellliste" aria-labelledby={installiertId}>
              {installiert.map((m) => (
                <InstalliertesModell key={m.datei} m={m} fehler={stand.loeschfehler[m.datei]} loeschen={() => void loeschen(m)} />
              ))}
            </ul>
          )}
          <div class="modelle-titel" id={ladbarId}>
            Zum Laden
          </div>
          {ladbar.length === 0 ? (
            <Hilfe>Alle Modelle des Katalogs sind installiert.</Hilfe>
          ) : (
            <ul class="modellliste" aria-labelledby={ladbarId}>
              {ladbar.map((m) => (
                <LadbaresModell
                  key={m.datei}
                  m={m}
                  empfohlen={m.datei === k.empfohlen}
                  stand={stand}
                  verwaltung={verwaltung}
                  danach={installiertTitel}
                />
              ))}
            </ul>
          )}
          <Hilfe>
            {MODELLTEXTE.quelle} Gespeichert wird in {k.ordner}.
          </Hilfe>
        </>
      )}
    </Gruppe>
  );
}

function InstalliertesModell({ m, fehler, loeschen }: { m: ModellEintrag; fehler: string | undefined; loeschen: () => void }) {
  const hinweisId = useId();
  return (
    <li class="modell">
      <div class="modell-kopf">
        <span class="modell-name">{m.datei}</span>
        <span class="modell-groesse">{groesseText(m.groesse)}</span>
        <KleinerKnopf
          destruktiv
          disabled={!m.loeschbar}
          aria-label={`${m.datei} löschen`}
          aria-describedby={m.loeschbar ? undefined : hinweisId}
          onClick={loeschen}
        >
          Löschen
        </KleinerKnopf>
      </div>
      {m.beschreibung && <Hilfe>{m.beschreibung}</Hilfe>}
      {!m.loeschbar && <Hilfe id={hinweisId}>{LOESCHEN_GESPERRT}</Hilfe>}
      {fehler && <Warnung fehler>⚠️ {fehler}</Warnung>}
    </li>
  );
}

function LadbaresModell(p: {
  m: ModellEintrag;
  empfohlen: boolean;
  stand: ModelleStand;
  verwaltung: Modellverwaltung;
  /** Where the keyboard goes on when the row leaves with its model installed. */
  danach: RefObject<HTMLElement>;
}) {
  const { m, danach } = p;
  const knopf = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    const eigener = knopf.current;
    return () => {
      if (eigener !== null && document.activeElement === eigener) danach.current?.focus();
    };
  }, [danach]);
  const download = p.stand.downloads[m.datei];
  const aktiv = laeuft(download);
  const teil = !aktiv && m.teilBytes > 0;
  // One button, so the keyboard focus stays on it from "Laden" to "Abbrechen" and back.
  const [text, name] = aktiv
    ? [MODELLTEXTE.abbrechen, MODELLTEXTE.abbrechenName(m.datei)]
    : teil
      ? ["Fortsetzen", `Download von ${m.datei} fortsetzen`]
      : ["Laden", `${m.datei} laden`];
  return (
    <li class="modell">
      <div class="modell-kopf">
        <span class="modell-name">
          {m.datei}
          {p.empfohlen && <span class="modell-marke"> · empfohlen für diesen Rechner</span>}
        </span>
        <span class="modell-groesse">{groesseText(m.groesse)}</span>
        <KleinerKnopf
          knopfRef={knopf}
          aria-label={name}
          onClick={() => void (aktiv ? p.verwaltung.abbrechen(m.datei) : p.verwaltung.laden(m.datei))}
        >
          {text}
        </KleinerKnopf>
      </div>
      {m.beschreibung && <Hilfe>{m.beschreibung}</Hilfe>}
      {teil && (
        <Hilfe>
          {groesseText(m.teilBytes)} von {groesseText(m.groesse)} sind schon geladen; „Fortsetzen“ macht dort weiter.
        </Hilfe>
      )}
      {aktiv && <Downloadfortschritt datei={m.datei} download={download!} />}
      {download?.fehler && <Warnung fehler>⚠️ {MODELLTEXTE.fehler(m.datei, download.fehler)}</Warnung>}
    </li>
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
