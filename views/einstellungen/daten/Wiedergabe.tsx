// The player of one recording: fetched when it opens, its memory given back when it closes.

import { useEffect, useState } from "preact/hooks";
import { aufnahmeLaden } from "../../shared/daten/verlauf";

export function Wiedergabe(props: { id: number; name: string; elementId: string; onFehler: () => void }) {
  const [adresse, setAdresse] = useState<string | null>(null);

  useEffect(() => {
    let offen = true;
    let geladen: string | null = null;
    void aufnahmeLaden(props.id).then((a) => {
      if (!offen) {
        if (a) URL.revokeObjectURL(a);
      } else if (a === null) {
        props.onFehler();
      } else {
        geladen = a;
        setAdresse(a);
      }
    });
    return () => {
      offen = false;
      if (geladen) URL.revokeObjectURL(geladen);
    };
  }, [props.id]);

  return (
    <div class="verlauf-wiedergabe" id={props.elementId}>
      {adresse ? (
        <audio controls autoPlay src={adresse} aria-label={`Wiedergabe: ${props.name}`} onError={() => props.onFehler()} />
      ) : (
        <p class="gedaempft">Lade Aufnahme…</p>
      )}
    </div>
  );
}
