// The card "Nach der Aufnahme": where the finished text goes, and where it never goes.

import type { NachDerTranskription } from "../../shared/einstellungen/einstellungen";
import { Radiogruppe, Textbereich, Warnung } from "../steuerelemente";
import { useFenster } from "../kontext";

const WAHLEN: readonly { wert: NachDerTranskription; text: string; erklaerung: string }[] = [
  {
    wert: "nichts",
    text: "Nichts tun",
    erklaerung: "Der Text steht nur im Fenster. Nichts wandert in die Zwischenablage, nichts wird eingefügt.",
  },
  {
    wert: "kopieren",
    text: "In die Zwischenablage kopieren",
    erklaerung: "Der Text liegt danach in der Zwischenablage — einfügen mit Strg+V, wo Sie möchten.",
  },
  {
    wert: "einfuegen",
    text: "Automatisch einfügen",
    erklaerung:
      "Der Text landet an der Cursorposition der aktiven Anwendung. Danach liegt wieder das in der Zwischenablage, was Sie sich vorher kopiert hatten.",
  },
  {
    wert: "beides",
    text: "Kopieren und einfügen",
    erklaerung:
      'Wie „Automatisch einfügen", aber das Transkript bleibt zusätzlich in der Zwischenablage — praktisch, um es gleich noch woanders einzufügen.',
  },
];

export function AblaufKarte() {
  const { fenster, werte } = useFenster();
  const wahl = werte.nachDerTranskription;
  const fuegtEin = werte.dictationMode || wahl === "einfuegen" || wahl === "beides";
  return (
    <>
      <Radiogruppe
        label="Nach der Transkription"
        wert={wahl}
        optionen={WAHLEN}
        onWert={(v) => fenster.aendern({ nachDerTranskription: v as NachDerTranskription })}
        hilfe={WAHLEN.find((w) => w.wert === wahl)?.erklaerung}
      />
      {werte.dictationMode && (wahl === "nichts" || wahl === "kopieren") && (
        <Warnung>
          ⚠️ Im Diktiermodus wird trotzdem eingefügt. Dort ist das Fenster versteckt — ein Transkript, das nur dort landet,
          wäre für Sie spurlos verschwunden. Die Wahl gilt dann nur noch dafür, ob das Transkript hinterher in der
          Zwischenablage bleibt.
        </Warnung>
      )}
      {fuegtEin && (
        <Textbereich
          label="Nicht einfügen in"
          zeilen={2}
          wert={werte.einfuegeSperrliste}
          platzhalter="WindowsTerminal, cmd, powershell, 1Password"
          onWert={(v) => fenster.aendern({ einfuegeSperrliste: v })}
          hilfe="Programmnamen, durch Komma getrennt. Steht eines davon im Vordergrund, wird nicht eingefügt — das Transkript bleibt dann in der Zwischenablage. Gedacht für Konsolen, in denen ein verirrtes Diktat mit der nächsten Eingabetaste ausgeführt würde, und für Passwortmanager. Groß- und Kleinschreibung sowie ein angehängtes .exe sind egal; verglichen wird genau, damit cmd nicht auch cmdlet-host trifft."
        />
      )}
    </>
  );
}
