// Requests to the chat model: straight to OpenAI with the administrator's key, or through
// the relay with the account's session. Both ways end in the answer text or a KiFehler.
//
//   const schluessel = richtlinienSchluessel(store);          // read when the action runs
//   try {
//     const antwort = await kiText({ text, systemtext, modell: textModell(e), schluessel });
//   } catch (f) {
//     zeigen(f instanceof KiFehler ? f.message : "Unbekannter Fehler");
//   }
//
// Nothing is retried: a failed request leaves the caller's input as it was, so the user
// can run it again. The surroundings (fetch, backend addresses, the session's token, the
// time limit) come from the window unless a test hands in its own.

import { backendKonfiguration, relayAdresse, type BackendKonfiguration } from "../backend/konfiguration";
import { UNBEKANNTER_FEHLER } from "../backend/cloud-verlauf";
import { fensterKonto, type ZugangsToken } from "../konto/konto";
import { auszug } from "../kern/logger";
import { vorgaben, type Einstellungen, type EinstellungenStore } from "../einstellungen/einstellungen";

/** Why a request gave no answer. */
export type KiGrund =
  | "nicht_angemeldet"
  | "kein_profil"
  | "zu_lang"
  | "zu_gross"
  | "nicht_eingerichtet"
  | "anbieter"
  | "ungueltige_anfrage"
  | "netz";

export const KI_MELDUNGEN: Readonly<Record<KiGrund, string>> = Object.freeze({
  nicht_angemeldet: "Nicht angemeldet. Bitte in den Einstellungen unter „Konto“ anmelden.",
  kein_profil: "Zu diesem Konto liegt kein Profil vor. Bitte an den Support wenden.",
  zu_lang: "Der Text ist zu lang für eine Auswertung.",
  zu_gross: "Das Bild ist zu groß für eine Auswertung.",
  nicht_eingerichtet: "Der Dienst ist gerade nicht verfügbar. Bitte später erneut versuchen.",
  anbieter: "Das Sprachmodell hat nicht geantwortet. Bitte erneut versuchen.",
  ungueltige_anfrage: "Die Anfrage wurde abgelehnt.",
  netz: "Keine Verbindung. Text und Screenshot brauchen Internet; das Diktat läuft weiter.",
});

/** The reasons the relay may name; any other refusal is the provider's. */
const RELAY_GRUENDE: readonly KiGrund[] = [
  "nicht_angemeldet",
  "kein_profil",
  "zu_lang",
  "zu_gross",
  "anbieter",
  "nicht_eingerichtet",
  "ungueltige_anfrage",
];

/** The relay's reason code from a refusal's body; anything unlisted is "anbieter". */
export function relayGrund(antwort: Record<string, unknown>): KiGrund {
  const g = antwort.grund;
  return typeof g === "string" && (RELAY_GRUENDE as readonly string[]).includes(g) ? (g as KiGrund) : "anbieter";
}

export class KiFehler extends Error {
  readonly grund: KiGrund;
  constructor(grund: KiGrund) {
    super(KI_MELDUNGEN[grund]);
    this.name = "KiFehler";
    this.grund = grund;
  }
}

/** Shown in an error line: the AI error's message, or "Unbekannter Fehler". */
export function kiFehlerText(e: unknown): string {
  return e instanceof KiFehler ? e.message : UNBEKANNTER_FEHLER;
}

export interface KiTextAnfrage {
  text: string;
  systemtext: string;
  modell: string;
  /** The policy's OpenAI key; null (or empty) sends the request through the relay. */
  schluessel: string | null;
}

export interface KiScreenshotAnfrage {
  /** Base64 PNG without the data-URL prefix. */
  bild: string;
  kontext: string;
  systemtext: string;
  modell: string;
  schluessel: string | null;
}

export interface KiUmgebung {
  fetch: typeof fetch;
  konfiguration: () => BackendKonfiguration;
  /** The session's access token, or the reason there is none. */
  zugangsToken: () => Promise<ZugangsToken>;
  /** How long a request may take before it counts as unreachable. */
  zeitlimitMs: number;
}

export const KI_ZEITLIMIT_MS = 120_000;

const fensterUmgebung = (): KiUmgebung => ({
  fetch: (...a) => globalThis.fetch(...a),
  konfiguration: backendKonfiguration,
  zugangsToken: () => fensterKonto().zugangsToken(),
  zeitlimitMs: KI_ZEITLIMIT_MS,
});

/**
 * The OpenAI key of the administrator's policy, trimmed, or null. Only a locked value counts:
 * a key from anywhere else never sends a request to OpenAI.
 */
export function richtlinienSchluessel(store: Pick<EinstellungenStore, "read" | "isLocked">): string | null {
  if (!store.isLocked("openaiApiKey")) return null;
  return store.read().openaiApiKey.trim() || null;
}

/** The text model of the settings, or the default when blank. */
export function textModell(e: Pick<Einstellungen, "textAnalyseModel">): string {
  return e.textAnalyseModel || vorgaben().textAnalyseModel;
}

/** The image model of the settings, or the default when blank. */
export function screenshotModell(e: Pick<Einstellungen, "screenshotModel">): string {
  return e.screenshotModel || vorgaben().screenshotModel;
}

interface Antwort {
  status: number;
  /** The body as JSON; undefined when it was empty or no JSON. */
  inhalt: unknown;
  roh: string;
}

// One POST with the time limit over the whole exchange, body included: a server that
// sends its headers and then hangs is as unreachable as one that never answers.
async function senden(u: KiUmgebung, adresse: string, token: string, body: unknown, wer: string): Promise<Antwort> {
  const abbruch = new AbortController();
  const uhr = setTimeout(() => abbruch.abort(), u.zeitlimitMs);
  try {
    const r = await u.fetch(adresse, {
      method: "POST",
      headers: { "Content-Type": "application/json", Authorization: `Bearer ${token}` },
      body: JSON.stringify(body),
      signal: abbruch.signal,
    });
    const roh = await r.text();
    let inhalt: unknown;
    try {
      inhalt = roh === "" ? undefined : JSON.parse(roh);
    } catch {
      inhalt = undefined;
    }
    return { status: r.status, inhalt, roh };
  } catch (e) {
    console.error(`[KI] ${wer} nicht erreichbar:`, abbruch.signal.aborted ? "Zeitlimit überschritten" : e);
    throw new KiFehler("netz");
  } finally {
    clearTimeout(uhr);
  }
}

function istObjekt(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

async function openai(u: KiUmgebung, schluessel: string, body: unknown): Promise<string> {
  const basis = u.konfiguration().openaiUrl;
  if (!basis) {
    console.error("[KI] OpenAI nicht erreichbar:", "keine Adresse eingerichtet");
    throw new KiFehler("netz");
  }
  const a = await senden(u, `${basis}/v1/chat/completions`, schluessel, body, "OpenAI");
  if (a.status < 200 || a.status > 299) {
    console.error("[KI] OpenAI", a.status, auszug(a.roh));
    throw new KiFehler("anbieter");
  }
  const wahl = istObjekt(a.inhalt) && Array.isArray(a.inhalt.choices) ? a.inhalt.choices[0] : undefined;
  const inhalt = istObjekt(wahl) && istObjekt(wahl.message) ? wahl.message.content : undefined;
  if (typeof inhalt !== "string") {
    console.error("[KI] OpenAI ohne Antworttext:", auszug(a.roh));
    throw new KiFehler("anbieter");
  }
  return inhalt;
}

async function relay(u: KiUmgebung, funktion: "text" | "screenshot", body: unknown): Promise<string> {
  const zugang = await u.zugangsToken();
  if (!("token" in zugang)) throw new KiFehler("nicht_angemeldet");
  let adresse: string;
  try {
    adresse = relayAdresse(funktion, u.konfiguration());
  } catch (e) {
    console.error(`[KI] ${funktion} nicht erreichbar:`, e);
    throw new KiFehler("nicht_eingerichtet");
  }
  const a = await senden(u, adresse, zugang.token, body, funktion);
  // An unreadable body counts as an empty one.
  const inhalt = istObjekt(a.inhalt) ? a.inhalt : {};
  if (a.status !== 200) {
    const grund = relayGrund(inhalt);
    console.error(`[KI] ${funktion} abgelehnt (${a.status}):`, auszug(a.roh));
    throw new KiFehler(grund);
  }
  // A success without a text is no answer either.
  if (typeof inhalt.text !== "string") {
    console.error(`[KI] ${funktion} ohne Antworttext (${a.status}):`, auszug(a.roh));
    throw new KiFehler("anbieter");
  }
  return inhalt.text;
}

/** A chat completion request: the system text, then the user's message. */
function chat(modell: string, systemtext: string, nachricht: unknown, maxTokens: number) {
  return {
    model: modell,
    messages: [
      { role: "system", content: systemtext },
      { role: "user", content: nachricht },
    ],
    max_tokens: maxTokens,
  };
}

// With the policy's key the request goes to OpenAI, else through the relay.
function anfragen(
  umgebung: Partial<KiUmgebung>,
  schluessel: string | null,
  openaiBody: unknown,
  funktion: "text" | "screenshot",
  relayBody: unknown,
): Promise<string> {
  const u = { ...fensterUmgebung(), ...umgebung };
  const k = schluessel?.trim();
  return k ? openai(u, k, openaiBody) : relay(u, funktion, relayBody);
}

/** The model's answer to a text; rejects with a KiFehler. */
export function kiText(a: KiTextAnfrage, umgebung: Partial<KiUmgebung> = {}): Promise<string> {
  return anfragen(umgebung, a.schluessel, chat(a.modell, a.systemtext, a.text, 2000), "text", {
    text: a.text,
    systemtext: a.systemtext,
    modell: a.modell,
  });
}

/** The model's answer about a screen region; rejects with a KiFehler. */
export function kiScreenshot(a: KiScreenshotAnfrage, umgebung: Partial<KiUmgebung> = {}): Promise<string> {
  const bild = [
    { type: "image_url", image_url: { url: `data:image/png;base64,${a.bild}` } },
    { type: "text", text: a.kontext },
  ];
  return anfragen(umgebung, a.schluessel, chat(a.modell, a.systemtext, bild, 1000), "screenshot", {
    bild: a.bild,
    kontext: a.kontext,
    systemtext: a.systemtext,
    modell: a.modell,
  });
}
