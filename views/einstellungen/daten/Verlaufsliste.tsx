// The history list: the recordings of this computer, newest first, searchable by file name,
// each with its transcript to read and copy, its audio to play or find in its folder, and a
// delete that keeps the audio file.

import { useEffect, useId, useRef, useState } from "preact/hooks";
import { eintraegeLesen, eintragLoeschen, ordnerZeigen } from "../../shared/daten/verlauf";
import { clipboard, fehlerText } from "../../shared/kern/bridge";
import { Icon, IconKnopf } from "../../shared/ui/icons";
import {
  ABSPIELFEHLER,
  LISTENGRENZE,
  LOESCHFEHLER,
  keineTreffer,
  listeBilden,
  loeschFrage,
  postenFiltern,
  zeileText,
  type Liste,
  type Posten,
} from "./liste";
import { Wiedergabe } from "./Wiedergabe";

interface Meldung {
  text: string;
  fehler: boolean;
}

export function Verlaufsliste(props: { onGeloescht?: () => void }) {
  const basis = useId();
  // Null while loading.
  const [liste, setListe] = useState<Liste | null>(null);
  const [suche, setSuche] = useState("");
  const [offen, setOffen] = useState<string | null>(null);
  // The row whose recording plays; one player at a time.
  const [spielt, setSpielt] = useState<string | null>(null);
  const [meldung, setMeldung] = useState<Meldung | null>(null);
  const ladung = useRef(0);
  const lebt = useRef(true);
  const titel = useRef<HTMLHeadingElement>(null);
  const suchfeld = useRef<HTMLInputElement>(null);

  async function laden(): Promise<void> {
    // A quicker second load wins over a slow first one.
    const nummer = ++ladung.current;
    setListe(null);
    const eintraege = await eintraegeLesen(LISTENGRENZE);
    if (lebt.current && nummer === ladung.current) setListe(listeBilden(eintraege));
  }

  useEffect(() => {
    lebt.current = true;
    void laden();
    return () => {
      lebt.current = false;
    };
  }, []);

  async function loeschen(p: Posten): Promise<void> {
    if (!globalThis.confirm(loeschFrage(p.name))) return;
    const geloescht = await eintragLoeschen(p.id);
    if (!lebt.current) return;
    if (!geloescht) {
      setMeldung({ text: LOESCHFEHLER, fehler: true });
      return;
    }
    setMeldung({ text: "Aufnahme gelöscht", fehler: false });
    // Its button is gone with the row: the keyboard goes on from the list's heading.
    titel.current?.focus();
    props.onGeloescht?.();
    await laden();
  }

  async function ordner(p: Posten): Promise<void> {
    const fehler = await ordnerZeigen(p.id);
    if (lebt.current && fehler) setMeldung({ text: fehler, fehler: true });
  }

  async function kopieren(text: string): Promise<void> {
    try {
      await clipboard.writeText(text);
      if (lebt.current) setMeldung({ text: "Text in Zwischenablage kopiert!", fehler: false });
    } catch (e) {
      console.error("[VERLAUF] Text nicht kopierbar:", e);
      if (lebt.current) setMeldung({ text: `Text nicht kopiert: ${fehlerText(e)}`, fehler: true });
    }
  }

  const jetzt = new Date();
  const gezeigt = liste ? postenFiltern(liste.posten, suche) : [];
  const sucheGilt = liste !== null && liste.posten.length > 0;

  return (
    <section class="verlauf-bereich" aria-labelledby={`${basis}-bereich`}>
      <h2 id={`${basis}-bereich`}>Verlauf</h2>
      <div class="karte verlauf">
        <div class="karte-kopf">
          <h3 id={`${basis}-titel`} ref={titel} tabIndex={-1}>
            📚 Aufnahme-Historie
          </h3>
          <IconKnopf
            label="Aktualisieren"
            icon="zuruecksetzen"
            onClick={() => {
              setMeldung(null);
              void laden();
            }}
          />
        </div>

        <p class={["meldungszeile", meldung?.fehler && "meldungszeile--fehler"].filter(Boolean).join(" ")} aria-live="polite">
          {meldung?.text}
        </p>

        {liste === null ? (
          <p class="gedaempft" aria-live="polite">
            Lade Aufnahmen...
          </p>
        ) : (
          <>
            {sucheGilt && (
              <div class="verlauf-suche">
                <input
                  ref={suchfeld}
                  type="search"
                  class="feld"
                  placeholder="Suche nach Dateinamen..."
                  aria-label="Suche nach Dateinamen"
                  value={suche}
                  onInput={(e) => setSuche(e.currentTarget.value)}
                />
                {suche && (
                  <IconKnopf
                    label="Suche löschen"
                    zeichen="✕"
                    onClick={() => {
                      setSuche("");
                      suchfeld.current?.focus();
                    }}
                  />
                )}
              </div>
            )}
            {gezeigt.length === 0 ? (
              <p class="verlauf-leer gedaempft">{keineTreffer(sucheGilt ? suche : "")}</p>
            ) : (
              <ul class="verlauf-liste" aria-labelledby={`${basis}-titel`}>
                {gezeigt.map((p) => {
                  const transkript = liste.transkripte.get(p.id);
                  const id = `${basis}-${p.schluessel}`;
                  const istOffen = offen === p.schluessel && transkript !== undefined;
                  const spieltHier = spielt === p.schluessel;
                  return (
                    <li key={p.schluessel} class="verlauf-posten">
                      <div class="verlauf-zeile">
                        <span class="verlauf-icon" aria-hidden="true">
                          🎙️
                        </span>
                        <div class="verlauf-angaben">
                          <div class="verlauf-name" id={`${id}-name`} title={p.pfad}>
                            {p.name}
                          </div>
                          <div class="verlauf-details">{zeileText(p, transkript !== undefined, jetzt)}</div>
                        </div>
                        <div class="verlauf-knoepfe">
                          {transkript && (
                            <button
                              type="button"
                              class={["icon-knopf", istOffen && "icon-knopf--aktiv"].filter(Boolean).join(" ")}
                              aria-label="Text anzeigen"
                              title={istOffen ? "Ausblenden" : "Text anzeigen"}
                              aria-expanded={istOffen}
                              aria-controls={istOffen ? `${id}-text` : undefined}
                              aria-describedby={`${id}-name`}
                              onClick={() => setOffen(istOffen ? null : p.schluessel)}
                            >
                              <Icon name="text" />
                            </button>
                          )}
                          <button
                            type="button"
                            class={["icon-knopf", spieltHier && "icon-knopf--aktiv"].filter(Boolean).join(" ")}
                            aria-label="Abspielen"
                            title={spieltHier ? "Wiedergabe schließen" : "Abspielen"}
                            aria-expanded={spieltHier}
                            aria-controls={spieltHier ? `${id}-ton` : undefined}
                            aria-describedby={`${id}-name`}
                            onClick={() => setSpielt(spieltHier ? null : p.schluessel)}
                          >
                            <Icon name="abspielen" />
                          </button>
                          <button
                            type="button"
                            class="icon-knopf"
                            aria-label="Im Ordner zeigen"
                            title="Im Ordner zeigen"
                            aria-describedby={`${id}-name`}
                            onClick={() => void ordner(p)}
                          >
                            <Icon name="ordner" />
                          </button>
                          <button
                            type="button"
                            class="icon-knopf verlauf-loeschen"
                            aria-label="Löschen"
                            title="Löschen"
                            aria-describedby={`${id}-name`}
                            onClick={() => void loeschen(p)}
                          >
                            <Icon name="papierkorb" />
                          </button>
                        </div>
                      </div>
                      {spieltHier && (
                      <Wiedergabe
                        id={p.id}
                        name={p.name}
                        elementId={`${id}-ton`}
                        onFehler={() => setMeldung({ text: ABSPIELFEHLER, fehler: true })}
                      />
                    )}
                    {istOffen && (
                        <div class="verlauf-transkript" id={`${id}-text`} role="region" aria-labelledby={`${id}-kopf ${id}-name`}>
                          <div class="verlauf-transkript-kopf">
                            <h4 id={`${id}-kopf`}>📝 Transkription</h4>
                            <IconKnopf label="In Zwischenablage kopieren" icon="kopieren" onClick={() => void kopieren(transkript.text)} />
                          </div>
                          <p class="verlauf-text">{transkript.text}</p>
                        </div>
                      )}
                    </li>
                  );
                })}
              </ul>
            )}
          </>
        )}
      </div>
    </section>
  );
}
