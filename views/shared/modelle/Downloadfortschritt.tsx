// A download's bar and the line under it (bytes, speed, time left), the same on every page.

import { useId } from "preact/hooks";
import { fortschrittText } from "./anzeige";
import { MODELLTEXTE } from "./texte";
import type { Download } from "./verwaltung";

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
