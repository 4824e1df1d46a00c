// The card "sprachbefehle": the voice command editor and the permission to start programs.
// The command list lives under its own key of the storage all windows share: every edit
// reads it afresh, and a change written by another window shows here at once.

import { useEffect, useRef, useState } from "preact/hooks";
import {
  befehlSchalten,
  listeAendern,
  listeLesen,
  SPRACHBEFEHLE_SCHLUESSEL,
  triggerEntfernen,
  triggerHinzufuegen,
  zuordnungAendern,
  zuordnungEntfernen,
  zuordnungHinzufuegen,
  type Sprachbefehl,
} from "../../shared/sprachbefehle/liste";
import { useGespeichert } from "../gespeichert";
import { useFenster } from "../kontext";
import { Gruppe, KleinerKnopf, Kontrollkaestchen, Schlagwortliste } from "../steuerelemente";

type Bearbeitung = (liste: Sprachbefehl[]) => Sprachbefehl[];

const lesen = () => listeLesen(globalThis.localStorage);

export function SprachbefehleKarte() {
  const { fenster, werte } = useFenster();
  const [liste, setListe] = useGespeichert(SPRACHBEFEHLE_SCHLUESSEL, lesen);
  const bearbeiten = (f: Bearbeitung) => {
    try {
      setListe(listeAendern(globalThis.localStorage, f));
    } catch (e) {
      console.error("[VOICE-CMD] Sprachbefehle nicht speicherbar:", e);
      setListe(lesen());
    }
  };
  return (
    <>
      <p class="notiz">
        Sprich ein Triggerwort am Anfang deiner Aufnahme, um einen Befehl auszuführen statt Text einzufügen.
      </p>
      <div class="befehle">
        {liste.map((b) => (
          <Befehl key={b.id} befehl={b} bearbeiten={bearbeiten} />
        ))}
      </div>
      <Kontrollkaestchen
        label="Sprachbefehle dürfen Programme starten"
        wert={werte.shellBefehleErlauben}
        gesperrt={fenster.gesperrt("shellBefehleErlauben")}
        hilfe="Betrifft nur Befehle vom Typ shell. Ausgeschaltet werden sie erkannt, aber nicht ausgeführt. Eingeschaltet kann jeder, der ins Mikrofon spricht, Programme auf diesem Rechner starten."
        onWert={(shellBefehleErlauben) => void fenster.aendernGemeldet({ shellBefehleErlauben }, "shell_befehle")}
      />
    </>
  );
}

function Befehl(p: { befehl: Sprachbefehl; bearbeiten: (f: Bearbeitung) => void }) {
  const { befehl: b, bearbeiten } = p;
  return (
    <div class="befehl" role="group" aria-label={b.name}>
      <Kontrollkaestchen
        label={b.name}
        wert={b.enabled}
        hilfe={b.description}
        onWert={(an) => bearbeiten((l) => befehlSchalten(l, b.id, an))}
      />
      <Gruppe titel="Trigger">
        <Schlagwortliste worte={b.triggers} onEntfernen={(t) => bearbeiten((l) => triggerEntfernen(l, b.id, t))}>
          <TriggerEingabe befehl={b.name} onHinzufuegen={(t) => bearbeiten((l) => triggerHinzufuegen(l, b.id, t))} />
        </Schlagwortliste>
      </Gruppe>
      {b.type === "shell" && <Zuordnungen befehl={b} bearbeiten={bearbeiten} />}
    </div>
  );
}

/** "+ Hinzufügen", which turns into a field: Enter or leaving it adds the word, Escape drops it. */
function TriggerEingabe(p: { befehl: string; onHinzufuegen: (text: string) => void }) {
  const [offen, setOffen] = useState(false);
  const [text, setText] = useState("");
  const feld = useRef<HTMLInputElement>(null);
  const knopf = useRef<HTMLButtonElement>(null);
  // Enter and Escape close the field themselves; the blur of the closing field must not add again.
  const erledigt = useRef(false);
  const fokusZurueck = useRef(false);

  useEffect(() => {
    if (offen) feld.current?.focus();
    else if (fokusZurueck.current) knopf.current?.focus();
    fokusZurueck.current = false;
  }, [offen]);

  const schliessen = (uebernehmen: boolean, zumKnopf: boolean) => {
    if (erledigt.current) return;
    erledigt.current = true;
    if (uebernehmen) p.onHinzufuegen(feld.current?.value ?? text);
    fokusZurueck.current = zumKnopf;
    setText("");
    setOffen(false);
  };

  if (!offen) {
    return (
      <KleinerKnopf
        knopfRef={knopf}
        onClick={() => {
          erledigt.current = false;
          setOffen(true);
        }}
      >
        + Hinzufügen
      </KleinerKnopf>
    );
  }
  return (
    <input
      ref={feld}
      type="text"
      class="feld trigger-feld"
      aria-label={`Neuer Trigger für ${p.befehl}`}
      placeholder="Triggerwort..."
      value={text}
      onInput={(e) => setText(e.currentTarget.value)}
      onKeyDown={(e) => {
        if (e.key === "Enter") {
          e.preventDefault();
          schliessen(true, true);
        } else if (e.key === "Escape") {
          e.preventDefault();
          e.stopPropagation();
          schliessen(false, true);
        }
      }}
      onBlur={() => schliessen(true, false)}
    />
  );
}

function Zuordnungen(p: { befehl: Sprachbefehl; bearbeiten: (f: Bearbeitung) => void }) {
  const { befehl: b, bearbeiten } = p;
  const zuordnungen = b.shellMappings ?? [];
  const hinzufuegen = useRef<HTMLButtonElement>(null);
  return (
    <Gruppe titel="Keyword → Befehl">
      {zuordnungen.map((z, i) => (
        <div class="zeile zuordnung" key={i}>
          <input
            type="text"
            class="feld"
            aria-label={`Stichwort ${i + 1}`}
            placeholder="Stichwort..."
            value={z.keyword}
            onInput={(e) => {
              const wert = e.currentTarget.value;
              bearbeiten((l) => zuordnungAendern(l, b.id, i, "keyword", wert));
            }}
          />
          <span aria-hidden="true">→</span>
          <input
            type="text"
            class="feld"
            aria-label={`Befehl ${i + 1}`}
            placeholder="start notepad.exe"
            value={z.command}
            onInput={(e) => {
              const wert = e.currentTarget.value;
              bearbeiten((l) => zuordnungAendern(l, b.id, i, "command", wert));
            }}
          />
          <button
            type="button"
            class="icon-knopf"
            title="Entfernen"
            aria-label={`Mapping ${i + 1} entfernen`}
            onClick={() => {
              bearbeiten((l) => zuordnungEntfernen(l, b.id, i));
              // The removed row held the focus.
              hinzufuegen.current?.focus();
            }}
          >
            ×
          </button>
        </div>
      ))}
      <KleinerKnopf knopfRef={hinzufuegen} onClick={() => bearbeiten((l) => zuordnungHinzufuegen(l, b.id))}>
        + Mapping hinzufügen
      </KleinerKnopf>
    </Gruppe>
  );
}
