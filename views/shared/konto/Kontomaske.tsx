// The account form of the first-start window, the introduction and the settings window:
// address and password, sign in or create an account, ask for a reset mail, and an optional
// way out for hosts that let the user go on without an account.
//
//   <KontoProvider konto={fensterKonto()}>
//     <Kontomaske onFertig={weiter} auswegErklaerung="…" onAusweg={ohneKonto} />
//   </KontoProvider>

import type { JSX, Ref } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { Icon } from "../ui/icons";
import { useKonto } from "./konto-context";
import { KEIN_DIENST } from "./konto";
import { eingabeGueltig, adresseGueltig, fehlerText, KONTOMASKE_TEXTE as T } from "./kontomaske-regeln";
import "./kontomaske.css";

export interface KontomaskeProps {
  /** A session exists now: the host moves on. */
  onFertig: () => void;
  /** The way out below the form; shown only with a handler. */
  onAusweg?: () => void;
  auswegLabel?: string;
  auswegErklaerung?: string;
}

type Meldung = { art: "fehler" | "warnung" | "info"; text: string };

export function Kontomaske({ onFertig, onAusweg, auswegLabel = T.ausweg, auswegErklaerung }: KontomaskeProps) {
  const { konto } = useKonto();
  const [email, setEmail] = useState("");
  const [kennwort, setKennwort] = useState("");
  const [beschaeftigt, setBeschaeftigt] = useState(false);
  const [meldung, setMeldung] = useState<Meldung | null>(null);
  const emailRef = useRef<HTMLInputElement>(null);
  const kennwortRef = useRef<HTMLInputElement>(null);
  const lebt = useRef(true);
  // Set at once, unlike the state: a second Enter before the next render sends nothing.
  const laeuft = useRef(false);

  useEffect(() => {
    emailRef.current?.focus();
    return () => {
      lebt.current = false;
    };
  }, []);

  // The fields lost the keyboard while they were locked; after a refusal it goes back to the
  // password, the field most often retyped.
  useEffect(() => {
    if (!beschaeftigt && meldung?.art === "fehler") kennwortRef.current?.focus();
  }, [beschaeftigt, meldung]);

  const bereit = konto.eingerichtet && !beschaeftigt;
  const gueltig = eingabeGueltig(email, kennwort);

  // Runs one operation with the form locked; a failure is logged and shown in the user's words.
  const ausfuehren = async (aktion: string, schritt: () => Promise<void>) => {
    if (laeuft.current) return;
    laeuft.current = true;
    setBeschaeftigt(true);
    setMeldung(null);
    try {
      await schritt();
    } catch (e) {
      console.error(`[KONTO] ${aktion} fehlgeschlagen:`, e);
      if (lebt.current) setMeldung({ art: "fehler", text: fehlerText(e) });
    } finally {
      laeuft.current = false;
      if (lebt.current) setBeschaeftigt(false);
    }
  };

  const anmelden = () => {
    if (!bereit || !gueltig) return;
    void ausfuehren("Anmeldung", async () => {
      await konto.anmelden(email, kennwort);
      console.log("[KONTO] angemeldet");
      onFertig();
    });
  };

  const anlegen = () => {
    if (!bereit || !gueltig) return;
    void ausfuehren("Kontoanlage", async () => {
      const sitzung = await konto.anlegen(email, kennwort);
      if (sitzung) {
        console.log("[KONTO] angelegt und angemeldet");
        onFertig();
        return;
      }
      console.log("[KONTO] angelegt, aber ohne Sitzung — Bestätigung nötig");
      if (lebt.current) setMeldung({ art: "warnung", text: T.bestaetigen });
    });
  };

  const zuruecksetzen = () => {
    if (!bereit) return;
    if (!adresseGueltig(email)) {
      setMeldung({ art: "info", text: T.zuruecksetzenBrauchtAdresse });
      emailRef.current?.focus();
      return;
    }
    void ausfuehren("Kennwort-Reset", async () => {
      await konto.kennwortZuruecksetzen(email);
      console.log("[KONTO] Kennwort-E-Mail angefordert");
      if (lebt.current) setMeldung({ art: "info", text: T.zuruecksetzenUnterwegs(email.trim()) });
    });
  };

  return (
    <div class="kontomaske">
      {!konto.eingerichtet && <Zeile meldung={{ art: "info", text: KEIN_DIENST }} />}
      <Feld
        label={T.email}
        eingabe={emailRef}
        type="email"
        name="email"
        autocomplete="username"
        placeholder={T.emailBeispiel}
        value={email}
        disabled={!bereit}
        onInput={(e) => setEmail(e.currentTarget.value)}
      />
      <Feld
        label={T.kennwort}
        eingabe={kennwortRef}
        type="password"
        name="kennwort"
        autocomplete="current-password"
        placeholder={T.kennwortHinweis}
        value={kennwort}
        disabled={!bereit}
        onInput={(e) => setKennwort(e.currentTarget.value)}
        onKeyDown={(e) => {
          if (e.key !== "Enter" || e.isComposing) return;
          e.preventDefault();
          anmelden();
        }}
      />
      <div class="kontomaske-knoepfe">
        <button type="button" class="knopf knopf--primaer" disabled={!bereit || !gueltig} onClick={anmelden}>
          {beschaeftigt ? T.moment : T.anmelden}
        </button>
        <button type="button" class="knopf" disabled={!bereit || !gueltig} onClick={anlegen}>
          {T.anlegen}
        </button>
        <button type="button" class="verweis" disabled={!bereit} onClick={zuruecksetzen}>
          {T.vergessen}
        </button>
      </div>
      {meldung && <Zeile meldung={meldung} />}
      {onAusweg && (
        <div class="kontomaske-ausweg">
          <button type="button" class="knopf" disabled={beschaeftigt} onClick={onAusweg}>
            {auswegLabel}
          </button>
          {auswegErklaerung && <p class="gedaempft">{auswegErklaerung}</p>}
        </div>
      )}
    </div>
  );
}

function Feld({
  label,
  eingabe,
  ...input
}: { label: string; eingabe: Ref<HTMLInputElement> } & JSX.InputHTMLAttributes<HTMLInputElement>) {
  return (
    <label class="kontomaske-feld">
      <span class="kontomaske-label">{label}</span>
      <input ref={eingabe} class="feld" {...input} />
    </label>
  );
}

const ICONS = { fehler: "warnung", warnung: "warnung", info: "info" } as const;

function Zeile({ meldung }: { meldung: Meldung }) {
  return (
    <p class={`statuszeile statuszeile--${meldung.art}`} role={meldung.art === "fehler" ? "alert" : "status"}>
      <Icon name={ICONS[meldung.art]} />
      <span>{meldung.text}</span>
    </p>
  );
}
