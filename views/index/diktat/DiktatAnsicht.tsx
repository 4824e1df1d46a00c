// Stand-in until the dictation view arrives: keeps the page building and the frame visible.

import { useEffect } from "preact/hooks";
import type { AnsichtProps } from "../aktionsleiste";

export function DiktatAnsicht({ setzeLeiste }: AnsichtProps) {
  useEffect(() => {
    setzeLeiste({
      status: null,
      aufnahme: false,
      primaer: { label: "Aufnahme starten", ausfuehren: () => {}, deaktiviert: true },
      sekundaer: null,
      zuruecksetzen: null,
    });
    return () => setzeLeiste(null);
  }, [setzeLeiste]);
  return <p class="gedaempft">Diktat folgt.</p>;
}
