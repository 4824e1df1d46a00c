// A download's bar and the line under it (bytes, speed, time left), the same on every page;
// and the two halves of offering the recommended model where none is installed: what it is
// (or how far its download got) and the one button that loads it and then cancels.

import type { ComponentChildren } from "preact";
import { useId } from "preact/hooks";
import { fortschrittText } from "./anzeige";
import { MODELLTEXTE } from "./texte";
import { laeuft, type Download, type EmpfohlenerDownload } from "./verwaltung";

export function Downloadfortschritt({ datei, download }: { datei: string; download: Download }) {
  const id = useId();
  const bekannt = download.gesamt > 0;
  return (
    <div class="download">
      <progress
        class="download-balken"
        aria-label={MODELLTEXTE.balken(datei)}
        aria-describedby={id}
        // Without a total the bar runs without a value: the browser shows it as busy.
        {...(bekannt ? { max: download.gesamt, value: Math.min(download.bytes, download.gesamt) } : {})}
      />
      <p class="download-text" id={id}>
        {fortschrittText(download)}
      </p>
    </div>
  );
}

/** The recommended model and its size, or its download's progress; and why the last try failed. */
export function EmpfohlenesModell(p: { angebot: EmpfohlenerDownload; fehlerKlasse: string; zusatz?: ComponentChildren }) {
  const { eintrag, download } = p.angebot;
  return (
    <>
      {laeuft(download) ? (
        <Downloadfortschritt datei={eintrag.datei} download={download!} />
      ) : (
        <p>
          {MODELLTEXTE.empfohlen(eintrag.datei, eintrag.groesse)}
          {p.zusatz}
        </p>
      )}
      {download?.fehler && (
        <p class={p.fehlerKlasse} role="alert">
          {MODELLTEXTE.fehler(eintrag.datei, download.fehler)}
        </p>
      )}
    </>
  );
}

/** "Modell laden", and while the download runs the same button cancels it: the focus stays on it. */
export function LadenKnopf({ angebot }: { angebot: EmpfohlenerDownload }) {
  const aktiv = laeuft(angebot.download);
  return (
    <button
      type="button"
      class={aktiv ? "knopf" : "knopf knopf--primaer"}
      aria-label={aktiv ? MODELLTEXTE.abbrechenName(angebot.eintrag.datei) : undefined}
      onClick={aktiv ? angebot.abbrechen : angebot.laden}
    >
      {aktiv ? MODELLTEXTE.abbrechen : MODELLTEXTE.laden}
    </button>
  );
}
