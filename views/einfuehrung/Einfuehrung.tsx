// The five-page introduction: account, shortcut, microphone, what happens to the text, summary.
// Every choice is merged into a fresh read of the settings and saved at once, so closing the
// window early keeps what was chosen so far.

import { useEffect, useState } from "preact/hooks";
import { einfuehrungFertig, getAudioDevices, type AudioDevice, type KuerzelAblehnung } from "../shared/kern/commands";
import { einstellungenAbgleichen, kuerzelRegistrieren } from "../shared/einstellungen/abgleich";
import { Kontomaske } from "../shared/konto/Kontomaske";
import { useKonto } from "../shared/konto/konto-context";
import { KuerzelFeld } from "../shared/kuerzel/KuerzelFeld";
import { kuerzelWarnung } from "../shared/kuerzel/konflikte";
import { useModellstand } from "../shared/diktat/modellpruefung";
import { EmpfohlenesModell, LadenKnopf } from "../shared/modelle/Downloadfortschritt";
import { useEmpfohlenerDownload } from "../shared/modelle/verwaltung";
import type { Einstellungen } from "../shared/einstellungen/einstellungen";
import { useEinstellungenStore } from "../shared/einstellungen/einstellungen-context";
import { PEGEL_RUHE, pegelStarten, type PegelStand, type PegelUmgebung } from "./pegelmesser";
import { diktiermodusDanach, zusammenfassung } from "./zusammenfassung";

export const SEITEN = ["konto", "kuerzel", "mikrofon", "danach", "fertig"] as const;
export const LETZTE = SEITEN.length - 1;
export const EINFUEHRUNG_STAND = 1;

export const weiterIndex = (i: number) => Math.min(i + 1, LETZTE);
export const zurueckIndex = (i: number) => Math.max(i - 1, 0);

/**
 * Marks the introduction as seen as soon as it opens, so closing it early does not bring it
 * back. True when this is its first run: the level was not reached before.
 */
export async function standSetzen(store: ReturnType<typeof useEinstellungenStore>): Promise<boolean> {
  const s = store.read();
  if (typeof s.einfuehrungStand === "number" && s.einfuehrungStand >= EINFUEHRUNG_STAND) return false;
  try {
    await store.save({ ...store.read(), einfuehrungStand: EINFUEHRUNG_STAND });
    console.log("[EINFUEHRUNG] Stand auf", EINFUEHRUNG_STAND, "gesetzt");
  } catch (e) {
    console.error("[EINFUEHRUNG] Stand nicht speicherbar:", e);
  }
  return true;
}

export function Einfuehrung({
  fertig = einfuehrungFertig,
  erstesMal = false,
  pegelUmgebung,
}: {
  fertig?: () => Promise<unknown>;
  /**
   * The first run: finishing it turns dictation mode on (see `diktiermodusDanach`), so the
   * shortcut records in the background as the summary says. A later run leaves the mode as it is.
   */
  erstesMal?: boolean;
  /** Where the level meter captures from; the web view's own media by default. */
  pegelUmgebung?: PegelUmgebung;
}) {
  const store = useEinstellungenStore();
  const { konto, nutzer, geladen } = useKonto();
  const [s, setS] = useState(() => store.read());
  const [index, setIndex] = useState(0);
  const [ablehnungen, setAblehnungen] = useState<KuerzelAblehnung[]>([]);

  useEffect(() => store.onChange(() => setS(store.read())), [store]);

  const aendern = async (teil: Partial<Einstellungen>): Promise<void> => {
    const neu = { ...store.read(), ...teil };
    setS(neu);
    await store.save(neu);
  };

  const abschliessen = async () => {
    let sitzung: unknown = null;
    try {
      sitzung = await konto.sitzung();
    } catch (e) {
      console.error("[EINFUEHRUNG] Sitzung nicht lesbar:", e);
    }
    // Saved before the core closes the window.
    const teil: Partial<Einstellungen> = {};
    if (!sitzung) teil.ohneKonto = true;
    const jetzt = store.read();
    if (diktiermodusDanach(erstesMal, jetzt) && !jetzt.dictationMode) teil.dictationMode = true;
    if (Object.keys(teil).length > 0) {
      await aendern(teil);
      // The core knows the mode before the panel comes up with its first dictation.
      await einstellungenAbgleichen(store.read(), jetzt).catch((e: unknown) =>
        console.error("[EINFUEHRUNG] Einstellungen nicht an den Kern übergeben:", e),
      );
    }
    try {
      await fertig();
    } catch (e) {
      console.error("[EINFUEHRUNG] Abschluss fehlgeschlagen:", e);
    }
  };

  // Right after a capture too, so a refusal shows at the field at once.
  const registrieren = async () => {
    try {
      const abgelehnt = await kuerzelRegistrieren(store.read());
      setAblehnungen(abgelehnt);
      if (abgelehnt.length > 0) console.warn("[EINFUEHRUNG] abgelehnte Kürzel:", abgelehnt);
    } catch (e) {
      console.error("[EINFUEHRUNG] Kürzel nicht registrierbar:", e);
    }
  };

  const weiter = async () => {
    if (SEITEN[index] === "kuerzel") await registrieren();
    if (index === LETZTE) await abschliessen();
    else setIndex(weiterIndex(index));
  };

  const seite = SEITEN[index]!;
  return (
    <main class="einfuehrung">
      <header class="einfuehrung-kopf">
        <span>{`Schritt ${index + 1} von ${SEITEN.length}`}</span>
        <ol class="einfuehrung-punkte" aria-hidden="true">
          {SEITEN.map((name, i) => (
            <li key={name} class={i === index ? "aktuell" : i < index ? "besucht" : ""} />
          ))}
        </ol>
      </header>
      <section class="einfuehrung-seite">
        {seite === "konto" && (
          <KontoSeite
            s={s}
            nutzerEmail={nutzer?.email ?? null}
            geladen={geladen}
            aendern={aendern}
            weiter={() => setIndex(weiterIndex(index))}
          />
        )}
        {seite === "kuerzel" && (
          <KuerzelSeite s={s} ablehnungen={ablehnungen} aendern={aendern} registrieren={registrieren} />
        )}
        {seite === "mikrofon" && <MikrofonSeite s={s} aendern={aendern} umgebung={pegelUmgebung} />}
        {seite === "danach" && <DanachSeite s={s} aendern={aendern} />}
        {seite === "fertig" && (
          <FertigSeite s={s} ablehnungen={ablehnungen} diktiermodus={diktiermodusDanach(erstesMal, s)} />
        )}
      </section>
      <footer class="einfuehrung-fuss">
        <button type="button" class="knopf" disabled={index === 0} onClick={() => setIndex(zurueckIndex(index))}>
          Zurück
        </button>
        <button type="button" class="knopf knopf--primaer" onClick={() => void weiter()}>
          {index === LETZTE ? "Los geht’s" : "Weiter"}
        </button>
      </footer>
    </main>
  );
}

type Aendern = (teil: Partial<Einstellungen>) => unknown;

function KontoSeite(p: {
  s: Einstellungen;
  nutzerEmail: string | null;
  geladen: boolean;
  aendern: Aendern;
  weiter: () => void;
}) {
  return (
    <>
      <h1>Willkommen bei WortFang</h1>
      <p>Taste drücken, sprechen, loslassen — der Text steht da, wo der Cursor blinkt. In jedem Programm, in dem Sie sonst tippen.</p>
      <p class="gedaempft">
        Zur Verarbeitung geht der Ton an WortFang. Umstellbar auf diesen Rechner unter Einstellungen → Spracherkennung.
      </p>
      {p.geladen &&
        (p.nutzerEmail ? (
          <p>
            Angemeldet als <strong>{p.nutzerEmail}</strong>. Weiter geht es mit der Einrichtung.
          </p>
        ) : (
          <Kontomaske
            onFertig={() => {
              p.aendern({ ohneKonto: false });
              p.weiter();
            }}
            onAusweg={() => {
              p.aendern({ ohneKonto: true });
              p.weiter();
            }}
            auswegLabel={p.s.ohneKonto ? "Weiterhin ohne Konto" : "Ohne Konto fortfahren"}
            auswegErklaerung="Diktat und Verlauf auf diesem Rechner laufen. Text und Screenshot bleiben aus; nachholen lässt sich das jederzeit."
          />
        ))}
    </>
  );
}

function Wahl(p: { name: string; titel: string; text: string; an: boolean; waehlen: () => void }) {
  return (
    <label class={p.an ? "wahl gewaehlt" : "wahl"}>
      <input type="radio" name={p.name} checked={p.an} onChange={p.waehlen} />
      <strong>{p.titel}</strong>
      <span class="gedaempft">{p.text}</span>
    </label>
  );
}

/** The core's reason as a sentence of its own. */
const satz = (grund: string) => (/[.!?…]$/.test(grund.trim()) ? grund.trim() : `${grund.trim()}.`);

function KuerzelSeite(p: {
  s: Einstellungen;
  ablehnungen: KuerzelAblehnung[];
  aendern: Aendern;
  registrieren: () => Promise<void>;
}) {
  const warnung = kuerzelWarnung("globalShortcut", p.s, p.ablehnungen);
  return (
    <>
      <h1>Womit starten Sie die Aufnahme?</h1>
      <p>
        Das Kürzel gilt systemweit — nicht nur, wenn WortFang vorn steht. Ins Feld klicken und die gewünschte Kombination drücken.
      </p>
      <label for="einfuehrung-kuerzel">Aufnahme starten und stoppen</label>
      <KuerzelFeld
        id="einfuehrung-kuerzel"
        wert={p.s.globalShortcut}
        modus="kombination"
        onWert={async (globalShortcut) => {
          await p.aendern({ globalShortcut });
          await p.registrieren();
        }}
        fehler={
          warnung?.art === "abgelehnt" && (
            <>
              ⚠️ Diese Kombination ließ sich nicht registrieren: {satz(warnung.ablehnung.grund)}{" "}
              <strong>Dieses Kürzel ist derzeit nicht aktiv.</strong> Sie können eine andere wählen oder später den
              schwebenden Knopf benutzen; WortFang erinnert Sie daran.
            </>
          )
        }
      />
      {warnung?.art === "konflikt" && <p class="warnung">{warnung.text}</p>}
      <h2>Wie soll die Taste wirken?</h2>
      <Wahl
        name="modus"
        titel="Umschalten"
        text="Einmal drücken startet, erneutes Drücken beendet die Aufnahme."
        an={p.s.aufnahmeModus !== "halten"}
        waehlen={() => p.aendern({ aufnahmeModus: "umschalten" })}
      />
      <Wahl
        name="modus"
        titel="Halten"
        text="Aufnehmen, solange die Taste unten ist. Loslassen beendet die Aufnahme."
        an={p.s.aufnahmeModus === "halten"}
        waehlen={() => p.aendern({ aufnahmeModus: "halten" })}
      />
    </>
  );
}

function MikrofonSeite(p: { s: Einstellungen; aendern: Aendern; umgebung?: PegelUmgebung }) {
  const [geraete, setGeraete] = useState<AudioDevice[]>([]);
  const [pegel, setPegel] = useState<PegelStand>(PEGEL_RUHE);
  const geraet = p.s.selectedDeviceName;
  const verstaerkung = p.s.mikrofonVerstaerkung;

  useEffect(() => {
    getAudioDevices().then(setGeraete, (e: unknown) => console.error("[EINFUEHRUNG] Geräteliste nicht lesbar:", e));
  }, []);
  useEffect(() => {
    setPegel(PEGEL_RUHE);
    return pegelStarten(geraet, verstaerkung, setPegel, p.umgebung);
  }, [geraet, verstaerkung, p.umgebung]);

  return (
    <>
      <h1>Hört Sie das richtige Mikrofon?</h1>
      <p>
        Sagen Sie einen Satz. Schlägt der Balken aus, ist alles bereit — aufgenommen oder gespeichert wird dabei nichts.
      </p>
      <label for="einfuehrung-mikrofon">Mikrofon</label>
      <select
        id="einfuehrung-mikrofon"
        value={geraet}
        onChange={(e) => p.aendern({ selectedDeviceName: e.currentTarget.value })}
      >
        <option value="">Standard des Systems</option>
        {geraete.map((g) => (
          <option key={g.name} value={g.name}>
            {g.is_default ? `${g.name} (Standard)` : g.name}
          </option>
        ))}
      </select>
      <div
        role="meter"
        aria-label="Eingangspegel"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={Math.round(pegel.anteil * 100)}
        class={pegel.tonDa ? "pegel ton" : "pegel"}
      >
        <div class="pegel-balken" style={{ width: `${pegel.anteil * 100}%` }} />
      </div>
      <p class={pegel.fehler ? "warnung" : "gedaempft"}>
        {pegel.fehler ?? (pegel.tonGehoert ? "Ton kommt an." : "Noch nichts gehört — sagen Sie etwas.")}
      </p>
      {!pegel.fehler && !pegel.geraetGefunden && (
        <p class="gedaempft">
          Der Balken zeigt hier das Standardmikrofon; das gewählte Gerät ließ sich der Anzeige nicht zuordnen. Aufgenommen
          wird trotzdem mit dem gewählten.
        </p>
      )}
    </>
  );
}

function DanachSeite(p: { s: Einstellungen; aendern: Aendern }) {
  const wert = p.s.nachDerTranskription;
  return (
    <>
      <h1>Was soll mit dem Text passieren?</h1>
      <Wahl
        name="danach"
        titel="Direkt einfügen"
        text="Der Text erscheint dort, wo der Cursor steht — im Browser, in der Mail, im Editor."
        an={wert === "einfuegen" || wert === "beides"}
        waehlen={() => p.aendern({ nachDerTranskription: "einfuegen" })}
      />
      <Wahl
        name="danach"
        titel="Nur in die Zwischenablage"
        text="Sie fügen selbst ein, mit Strg+V. Sicherer in Programmen, die auf fremde Eingaben empfindlich reagieren."
        an={wert === "kopieren"}
        waehlen={() => p.aendern({ nachDerTranskription: "kopieren" })}
      />
      <p class="gedaempft">
        Feinheiten — etwa die Zwischenablage nach dem Einfügen wiederherzustellen oder einzelne Programme auszunehmen — stehen
        in den Einstellungen unter „Nach der Aufnahme“.
      </p>
      <h2>Ein Knopf, der immer da ist</h2>
      <label class="wahl">
        <input
          type="checkbox"
          checked={p.s.schwebeknopf}
          onChange={(e) => p.aendern({ schwebeknopf: e.currentTarget.checked })}
        />
        <strong>Schwebenden Knopf anzeigen</strong>
        <span class="gedaempft">
          Ein runder Knopf über allen Fenstern, verschiebbar. Nützlich, wenn kein Tastenkürzel frei ist oder die Hände
          ohnehin an der Maus sind.
        </span>
      </label>
    </>
  );
}

function FertigSeite(p: { s: Einstellungen; ablehnungen: KuerzelAblehnung[]; diktiermodus: boolean }) {
  const abgelehnt = p.ablehnungen.some((a) => a.feld === "globalShortcut");
  const { schritte, hinweise } = zusammenfassung(p.s, { diktiermodus: p.diktiermodus, kuerzelAbgelehnt: abgelehnt });
  // A missing stored model is replaced by another one: only no model at all stops dictation.
  const modellFehlt = useModellstand(p.s, useKonto().nutzer !== null)?.art === "keins";
  // The download runs in the core: closing this window does not stop it.
  const angebot = useEmpfohlenerDownload(modellFehlt);
  return (
    <>
      <h1>{modellFehlt ? "Fast bereit" : "Alles bereit"}</h1>
      {modellFehlt && (
        <div class="warnung modell-fehlt">
          <p>
            Es fehlt noch ein Sprachmodell — die Datei, mit der WortFang auf diesem Rechner Sprache in Text umsetzt. Bis
            eine im Modellordner liegt, bleibt jedes Diktat ohne Text.
            {!angebot && " Das Hauptfenster zeigt gleich, wohin sie gehört („Modellordner öffnen“)."}
          </p>
          {angebot && (
            <>
              <EmpfohlenesModell
                angebot={angebot}
                fehlerKlasse="fehler"
                zusatz=" Der Download läuft weiter, auch wenn Sie diese Einführung schließen."
              />
              <LadenKnopf angebot={angebot} />
            </>
          )}
        </div>
      )}
      <p>So diktieren Sie von jetzt an:</p>
      <ol>
        {schritte.map((schritt) => (
          <li key={schritt.text}>
            {schritt.fett && <strong>{schritt.fett}</strong>}
            {schritt.text}
          </li>
        ))}
      </ol>
      {hinweise.map((hinweis) => (
        <p key={hinweis} class="gedaempft">
          {hinweis}
        </p>
      ))}
      {abgelehnt && (
        <p class="warnung">
          Das gewählte Kürzel ließ sich nicht registrieren und ist derzeit nicht aktiv. WortFang erinnert Sie im
          Hauptfenster daran — dort können Sie ein anderes wählen oder den schwebenden Knopf einschalten.
        </p>
      )}
      {p.s.schwebeknopf && (
        <p>
          Der schwebende Knopf steht unten am Bildschirm, links neben dem Fenster von WortFang. Ziehen Sie ihn dorthin, wo
          er Sie nicht stört — WortFang merkt sich die Stelle.
        </p>
      )}
      <p class="gedaempft">
        Alles davon ist jederzeit änderbar: Rechtsklick auf das Symbol im Systembereich → Einstellungen. Diese Einführung
        steht dort unter „Start und Fenster“.
      </p>
    </>
  );
}
