// Which service turns a recording into text. Without a session, or when the user chose
// this computer, the local engine does; an administrator's OpenAI key sends it there;
// otherwise the relay does, and whenever the relay refuses or cannot be reached the
// same file is recognised locally, so a dictation never ends without text for that.

import type { EndpunktAntwort } from "../../shared/kern/commands";
import { relayGrund } from "../../shared/ki/anfrage";
import type { KontoZustand } from "../../shared/konto/konto";
import { lokaleErkennung } from "../../shared/diktat/modellpruefung";
import type { Einstellungen } from "../../shared/einstellungen/einstellungen";
import { anfangsPrompt, sprachcode } from "./sprache";
import { TEXTE } from "./texte";

export interface ErkennungsKern {
  transcribeLocal(args: {
    filePath: string;
    model: string | null;
    language: string;
    initialPrompt: string | null;
    stilleKuerzen: boolean;
  }): Promise<string>;
  transcribeAudio(args: { filePath: string; apiKey: string; language: string }): Promise<string>;
  transcribeEndpunkt(args: {
    filePath: string;
    endpunkt: string;
    token: string;
    language: string;
  }): Promise<EndpunktAntwort>;
}

export interface ErkennungsUmgebung {
  kern: ErkennungsKern;
  /** The account state at the moment of the stop. */
  konto: KontoZustand;
  /** Address of a relay function; throws when no backend is configured. */
  relayAdresse: (name: string) => string | Promise<string>;
  /** Tells the user that the local engine took over. */
  warnen: (text: string) => void;
}

/** What the local engine recognises with; the core gets it at the start too, to recognise ahead at pauses. */
export function lokaleArgumente(e: Einstellungen): {
  model: string | null;
  language: string;
  initialPrompt: string | null;
  stilleKuerzen: boolean;
} {
  return {
    model: e.sttModel || null,
    language: sprachcode(e.language),
    initialPrompt: anfangsPrompt(e),
    stilleKuerzen: e.stilleKuerzen,
  };
}

function lokal(datei: string, e: Einstellungen, kern: ErkennungsKern): Promise<string> {
  console.log("[TRANSCRIBE] Method: whisper.cpp (eingebettet)");
  return kern.transcribeLocal({ filePath: datei, ...lokaleArgumente(e) });
}

/** The recognised text, before post-processing; rejects with the route's error. */
export async function erkennen(datei: string, e: Einstellungen, u: ErkennungsUmgebung): Promise<string> {
  const language = sprachcode(e.language);
  if (lokaleErkennung(e, u.konto.sitzung)) return lokal(datei, e, u.kern);

  // Only the policy puts a key here; one the user typed never reaches this record.
  const apiKey = e.openaiApiKey.trim();
  if (apiKey !== "") {
    console.log("[TRANSCRIBE] Method: OpenAI direkt (Richtlinie)");
    return u.kern.transcribeAudio({ filePath: datei, apiKey, language });
  }

  console.log("[TRANSCRIBE] Method: Endpunkt");
  let antwort: EndpunktAntwort;
  try {
    const token = u.konto.zugangsToken;
    if (!token) throw new Error("kein Zugangstoken");
    const endpunkt = await u.relayAdresse("transcribe");
    antwort = await u.kern.transcribeEndpunkt({ filePath: datei, endpunkt, token, language });
  } catch (fehler) {
    console.warn("[TRANSCRIBE] Endpunkt nicht erreichbar — lokales Modell übernimmt:", fehler);
    u.warnen(TEXTE.lokalWeiter);
    return lokal(datei, e, u.kern);
  }
  // A broken answer is a refusal like any other.
  if (typeof antwort !== "object" || antwort === null) antwort = { _status: 0 };
  const status = typeof antwort._status === "number" ? antwort._status : 0;
  if (status === 200 && typeof antwort.text === "string") return antwort.text;
  console.warn(`[TRANSCRIBE] Endpunkt abgelehnt (${relayGrund(antwort)}) — lokales Modell übernimmt`);
  u.warnen(TEXTE.lokalWeiter);
  return lokal(datei, e, u.kern);
}
