// The card "vorlagen": the user's own prompt texts for the text view's situations. An override
// belongs to a leaf's label, so every field of that label shows the same text.

import { useState } from "preact/hooks";
import { blaetter, pfadText, VORLAGEN_SCHLUESSEL, vorlageSetzen, vorlagenLesen } from "../../shared/ki/situationen";
import { useGespeichert } from "../gespeichert";
import { Textfeld } from "../steuerelemente";

const lesen = () => vorlagenLesen(globalThis.localStorage);

export function VorlagenKarte() {
  const [vorlagen, setVorlagen] = useGespeichert(VORLAGEN_SCHLUESSEL, lesen);
  // The field just emptied stays empty while it has the focus, with the built-in text as its
  // placeholder: refilling it at once would leave nowhere to type a new text from scratch.
  const [geleert, setGeleert] = useState<number | null>(null);

  const setzen = (i: number, label: string, text: string) => {
    try {
      vorlageSetzen(globalThis.localStorage, label, text);
    } catch (e) {
      console.error("[VORLAGEN] Vorlage nicht speicherbar:", e);
    }
    setGeleert(text === "" ? i : null);
    setVorlagen(lesen());
  };

  return (
    <div onFocusOut={() => setGeleert(null)}>
      <p class="notiz">Prompt-Texte anpassen. Leer lassen = Standard verwenden.</p>
      {blaetter(vorlagen).map((b, i) => (
        <Textfeld
          key={pfadText(b.pfad)}
          label={pfadText(b.pfad)}
          wert={geleert === i ? "" : (b.vorlage ?? b.eingebaut)}
          platzhalter={b.eingebaut || "(kein Prompt)"}
          onWert={(text) => setzen(i, b.pfad.at(-1)!, text)}
        />
      ))}
    </div>
  );
}
