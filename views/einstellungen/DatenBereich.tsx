// The area "Daten": the recordings of this computer with their transcripts, and the statistics.
// Everything is read anew each time the area is shown.

import { useState } from "preact/hooks";
import { Statistik } from "./daten/Statistik";
import { Verlaufsliste } from "./daten/Verlaufsliste";

export function DatenBereich() {
  // Counts deletions: the statistics follow the list.
  const [stand, setStand] = useState(0);
  return (
    <div class="bereich bereich--daten">
      <Verlaufsliste onGeloescht={() => setStand((s) => s + 1)} />
      <Statistik stand={stand} />
    </div>
  );
}
