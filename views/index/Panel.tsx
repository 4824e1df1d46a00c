// The main window's frame: header with tabs, notice bands, the active view and the action
// bar it publishes, whole-window keys, navigation from the core, and the start-up decision.

import { useCallback, useEffect, useMemo, useRef, useState } from "preact/hooks";
import { clipboard, currentWindow } from "../shared/kern/bridge";
import {
  einfuehrungOeffnen,
  erststartOeffnen,
  focusMainWindow,
  modellordnerOeffnen,
  openSettingsWindow,
  showMainWindow,
} from "../shared/kern/commands";
import { einstellungenAbgleichen } from "../shared/einstellungen/abgleich";
import { listen } from "../shared/kern/events";
import { protokolliert } from "../shared/kern/logger";
import { Icon, IconKnopf, type IconName } from "../shared/ui/icons";
import { kiVerfuegbarkeit } from "../shared/ki/verfuegbarkeit";
import type { KontoZustand } from "../shared/konto/konto";
import { useKonto } from "../shared/konto/konto-context";
import { modellMeldung, useModellstand } from "../shared/diktat/modellpruefung";
import { useEmpfohlenerDownload } from "../shared/modelle/verwaltung";
import type { Einstellungen } from "../shared/einstellungen/einstellungen";
import { useEinstellungenStore } from "../shared/einstellungen/einstellungen-context";
import type { Aktion, Leiste } from "./aktionsleiste";
import { istAnsicht, STANDARD_ANSICHTEN, type Ansicht, type AnsichtKomponenten } from "./ansichten";
import { KiZustimmung } from "./KiZustimmung";
import { ModellHinweis, type HinweisAktion } from "./ModellHinweis";
import { createPlatzierung, gewuenschteHoehe, type Platzierung } from "./platzierung";
import { einfuehrungGeschlossen, startEntscheidung } from "./start";
import { TEXTE } from "./texte";

export interface PanelProps {
  /** The account as the page found it before the first drawing; the provider's session follows. */
  konto: KontoZustand;
  ansichten?: AnsichtKomponenten;
  platzierung?: Platzierung;
  /** Loads the page anew; the browser's reload by default. */
  neuLaden?: () => void;
}

const TAB_ICONS: Record<Ansicht, IconName> = { mic: "mikrofon", text: "text", screenshot: "screenshot" };

// Where Enter belongs to the focused control: typing, or activating the button itself.
function eigenesEnter(ziel: Element | null): boolean {
  if (!(ziel instanceof HTMLElement)) return false;
  if (ziel.isContentEditable) return true;
  return ["INPUT", "TEXTAREA", "SELECT", "BUTTON", "A"].includes(ziel.tagName);
}

function einstellungenOeffnen(tab: string): void {
  openSettingsWindow({ tab }).catch(protokolliert("[PANEL] Einstellungen nicht zu öffnen:"));
}

// Where the no-model notice leads: the folder to put a model file into.
const MODELLORDNER: HinweisAktion = { label: TEXTE.modell.oeffnen, ausfuehren: () => modellordnerOeffnen() };

// Hands the clipboard's text now ("" for none) to `nehmen`; a failed read is only logged.
function zwischenablageLesen(nehmen: (text: string) => void): Promise<void> {
  return clipboard.readText().then(
    (text) => nehmen(text ?? ""),
    (e: unknown) => console.error("[CLIPBOARD] read failed:", e),
  );
}

// The program keeps running in the notification area.
function verstecken(): void {
  currentWindow.hide().catch(protokolliert("[PANEL] Fenster nicht zu verstecken:"));
}

export function Panel({ konto, ansichten = STANDARD_ANSICHTEN, platzierung, neuLaden }: PanelProps) {
  const store = useEinstellungenStore();
  const [einstellungen, setEinstellungen] = useState<Einstellungen>(() => store.read());
  const [aktiv, setAktiv] = useState<Ansicht>("mic");
  const [leiste, setLeiste] = useState<Leiste | null>(null);
  const [belegt, setBelegt] = useState<string | null>(null);
  const [zwischenablage, setZwischenablage] = useState("");
  // Counts the text view's openings by the core, each of which makes it anew.
  const [textOeffnungen, setTextOeffnungen] = useState(0);
  const [screenshotBild, setScreenshotBild] = useState<string | null>(null);

  const panelRef = useRef<HTMLDivElement>(null);
  const koerperRef = useRef<HTMLElement>(null);
  const inhaltRef = useRef<HTMLDivElement>(null);
  const leisteRef = useRef(leiste);
  leisteRef.current = leiste;
  const ort = useMemo(() => platzierung ?? createPlatzierung(), [platzierung]);

  useEffect(() => store.onChange(() => setEinstellungen(store.read())), [store]);

  // A sign-out in the settings window reaches this one as a session change: the AI views go
  // and the band comes without a restart.
  const kontoSicht = useKonto();
  const sitzung = kontoSicht.geladen ? kontoSicht.nutzer !== null : konto.sitzung;
  const verfuegbarkeit = kiVerfuegbarkeit(sitzung, einstellungen);
  const versteckt = verfuegbarkeit === "verstecken";
  const tabs: Ansicht[] = versteckt ? ["mic"] : ["mic", "text", "screenshot"];
  const ohneKonto = !sitzung && einstellungen.ohneKonto;
  const kuerzelBand = belegt !== null && belegt !== einstellungen.kuerzelHinweisWeg;
  const modell = useModellstand(einstellungen, sitzung);
  const modellHinweis = modell && modellMeldung(modell);
  // Only a computer without any model is offered a download; the catalogue is read only then.
  const download = useEmpfohlenerDownload(modell?.art === "keins");

  // The leaving view ends, and withdraws its bar as it does.
  const wechseln = setAktiv;

  // Signed out while an AI view was open: back to the dictation.
  useEffect(() => {
    if (versteckt) wechseln("mic");
  }, [versteckt, wechseln]);

  const messen = useCallback((): number | null => {
    const [p, k, i] = [panelRef.current, koerperRef.current, inhaltRef.current];
    return p && k && i ? gewuenschteHoehe(p, k, i) : null;
  }, []);

  // Whether this page handed over to the introduction; its end reloads the page.
  const einfuehrungOffen = useRef(false);

  // Start-up decision, once; after the first placement the panel follows its content's height.
  useEffect(() => {
    let beobachter: ResizeObserver | undefined;
    let vorbei = false;
    const beobachten = () => {
      const [k, i] = [koerperRef.current, inhaltRef.current];
      if (vorbei || !k || !i || typeof ResizeObserver === "undefined") return;
      let angefragt = false;
      beobachter = new ResizeObserver(() => {
        if (angefragt) return;
        angefragt = true;
        requestAnimationFrame(() => {
          angefragt = false;
          const h = messen();
          if (h !== null) void ort.anpassen(h);
        });
      });
      // The body shrinks when a notice band appears, the content grows with the view.
      beobachter.observe(k);
      beobachter.observe(i);
    };

    void startEntscheidung({
      einstellungen: () => store.read(),
      einfuehrungOeffnen,
      abgleichen: (e) => einstellungenAbgleichen(e),
      showMainWindow,
      kuerzelBelegt: setBelegt,
      platzieren: async () => {
        // A notice set just before is rendered in a microtask queued ahead of this one. No
        // frame is awaited: a hidden page gets none. Anything measured short here is caught
        // by the observer's first report.
        await Promise.resolve();
        const h = messen();
        if (h !== null) await ort.platzieren(h);
        beobachten();
      },
    }).then((ergebnis) => {
      einfuehrungOffen.current = ergebnis === "einfuehrung";
      // Every step of the start went through the core and has been answered.
      console.log("[MAIN] Kernverbindung bereit");
    });

    return () => {
      vorbei = true;
      beobachter?.disconnect();
    };
    // Only when the panel first shows.
  }, []);

  // Navigation from the core.
  useEffect(() => {
    let abmelden: Array<() => void> = [];
    try {
      abmelden = [
        listen("navigate-view", (ziel) => {
          if (typeof ziel !== "string") return;
          if (ziel.startsWith("settings:")) {
            einstellungenOeffnen(ziel.slice("settings:".length));
          } else if (ziel === "text") {
            // The text shortcut and the tray open it on the text just copied. A view already
            // open keeps the source it has, so it is made anew on the clipboard of this moment.
            void zwischenablageLesen((text) => {
              if (text.trim() === "") return;
              setZwischenablage(text);
              setTextOeffnungen((n) => n + 1);
            }).then(() => wechseln("text"));
          } else if (istAnsicht(ziel)) {
            wechseln(ziel);
          } else {
            console.warn("[PANEL] Unbekannte Ansicht:", ziel);
          }
        }),
        listen("screenshot-crop-ready", (bild) => {
          setScreenshotBild(bild);
          wechseln("screenshot");
          focusMainWindow().catch(protokolliert("[PANEL] Fenster nicht nach vorn zu holen:"));
        }),
        listen("erststart-fertig", () => {
          console.log("[STARTUP] Einrichtung abgeschlossen — Panel lädt neu");
          const laden = neuLaden ?? (() => location.reload());
          if (!einfuehrungOffen.current) return laden();
          void einfuehrungGeschlossen(store).finally(laden);
        }),
      ];
    } catch (e) {
      console.error("[PANEL] Ereignisse nicht empfangbar:", e);
    }
    return () => abmelden.forEach((ab) => ab());
  }, [wechseln, neuLaden, store]);

  // Clipboard hand-over: at start and whenever the window gains the focus.
  useEffect(() => {
    const lesen = () => zwischenablageLesen(setZwischenablage);
    void lesen();
    window.addEventListener("focus", lesen);
    return () => window.removeEventListener("focus", lesen);
  }, []);

  // Whole-window keys.
  useEffect(() => {
    const taste = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        verstecken();
        return;
      }
      if (e.key !== "Enter" || e.repeat || e.shiftKey || e.altKey || e.ctrlKey || e.metaKey || e.isComposing) return;
      if (e.defaultPrevented || eigenesEnter(document.activeElement)) return;
      const primaer = leisteRef.current?.primaer;
      if (!primaer || primaer.deaktiviert) return;
      e.preventDefault();
      primaer.ausfuehren();
    };
    window.addEventListener("keydown", taste);
    return () => window.removeEventListener("keydown", taste);
  }, []);

  const ziehen = (e: MouseEvent) => {
    if (e.button !== 0 || (e.target as Element).closest("button")) return;
    currentWindow.startDragging().catch(protokolliert("[PANEL] Fenster nicht zu ziehen:"));
  };

  const hinweisWeg = (dazu: Partial<Einstellungen> = {}) => {
    if (belegt === null) return;
    void store.save({ ...store.read(), ...dazu, kuerzelHinweisWeg: belegt });
  };

  const Aktive = ansichten[aktiv];
  // Recomputed with every settings change, so consent shows the view at once.
  const zustimmung = verfuegbarkeit === "zustimmung" && aktiv !== "mic";

  return (
    <div class="panel" ref={panelRef}>
      <header class="panel-kopf" onMouseDown={ziehen}>
        <nav class="tabs" role="tablist" aria-label={TEXTE.tabsLabel}>
          {tabs.map((t) => (
            <button
              key={t}
              type="button"
              role="tab"
              class="tab"
              aria-selected={t === aktiv}
              onClick={() => wechseln(t)}
            >
              <Icon name={TAB_ICONS[t]} />
              {TEXTE.tabs[t]}
            </button>
          ))}
        </nav>
        <IconKnopf label={TEXTE.einstellungen} icon="einstellungen" onClick={() => einstellungenOeffnen("settings")} />
        <IconKnopf label={TEXTE.schliessen} tipp={TEXTE.schliessenTipp} icon="schliessen" onClick={verstecken} />
      </header>

      {modellHinweis && <ModellHinweis meldung={modellHinweis} aktion={MODELLORDNER} download={download} />}
      {kuerzelBand && (
        <div class="band band--warnung" role="alert">
          <Icon name="warnung" class="band-icon" />
          <p class="band-text">{TEXTE.kuerzelBelegt(belegt)}</p>
          <div class="band-knoepfe">
            <button type="button" class="knopf knopf--primaer" onClick={() => einstellungenOeffnen("hotkeys")}>
              {TEXTE.anderesKuerzel}
            </button>
            <button type="button" class="knopf" onClick={() => hinweisWeg({ schwebeknopf: true })}>
              {TEXTE.schwebeknopfZeigen}
            </button>
            <IconKnopf label={TEXTE.hinweisWeg} zeichen={TEXTE.hinweisWegZeichen} onClick={() => hinweisWeg()} />
          </div>
        </div>
      )}
      {ohneKonto && (
        <div class="band band--info" role="note">
          <Icon name="info" class="band-icon" />
          <p class="band-text">{TEXTE.ohneKonto}</p>
          <div class="band-knoepfe">
            <button
              type="button"
              class="knopf knopf--primaer"
              onClick={() => erststartOeffnen({ nachholen: true }).catch(protokolliert("[PANEL] Konto-Fenster nicht zu öffnen:"))}
            >
              {TEXTE.kontoAnlegen}
            </button>
          </div>
        </div>
      )}

      <main class="panel-koerper" ref={koerperRef}>
        <div class="panel-inhalt" ref={inhaltRef}>
          {zustimmung ? (
            <KiZustimmung key={aktiv} art={aktiv} />
          ) : (
            Aktive && (
              <Aktive
                key={aktiv === "text" ? `text-${textOeffnungen}` : aktiv}
                setzeLeiste={setLeiste}
                zwischenablage={zwischenablage}
                screenshotBild={screenshotBild}
              />
            )
          )}
        </div>
      </main>

      <Fuss leiste={leiste} ruhe={modell?.art === "keins" ? TEXTE.keinModell : TEXTE.bereit} />
    </div>
  );
}

function AktionsKnopf({ aktion, primaer }: { aktion: Aktion; primaer?: boolean }) {
  return (
    <button
      type="button"
      class={primaer ? "knopf knopf--primaer" : "knopf"}
      disabled={aktion.deaktiviert}
      onClick={() => aktion.ausfuehren()}
    >
      {aktion.label}
      {aktion.hinweis && <kbd class="taste">{aktion.hinweis}</kbd>}
    </button>
  );
}

/** `ruhe`: the status while the view reports none. */
function Fuss({ leiste, ruhe }: { leiste: Leiste | null; ruhe: string }) {
  const z = leiste?.zuruecksetzen;
  return (
    <footer class="panel-fuss">
      <span class={leiste?.aufnahme ? "punkt punkt--aufnahme" : "punkt"} aria-hidden="true" />
      <span class="fuss-status" role="status">
        {leiste?.status ?? ruhe}
      </span>
      <div class="fuss-knoepfe" role="group" aria-label={TEXTE.aktionen}>
        {z && (
          <IconKnopf label={TEXTE.zuruecksetzen} icon="zuruecksetzen" deaktiviert={z.deaktiviert} onClick={z.ausfuehren} />
        )}
        {leiste?.sekundaer && <AktionsKnopf aktion={leiste.sekundaer} />}
        {leiste?.primaer && <AktionsKnopf aktion={leiste.primaer} primaer />}
      </div>
    </footer>
  );
}
