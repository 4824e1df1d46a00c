// The microphone page's level meter: the web view's own capture, analysed once per frame.
// The core records nothing for it. Media and audio come in from outside so tests can fake them.

import { eingangZuordnen, pegelAusBlock } from "../shared/diktat/pegel";

export const BLOCK = 2048;

export interface PegelStand {
  anteil: number;
  tonDa: boolean;
  tonGehoert: boolean;
  fehler: string | null;
  geraetGefunden: boolean;
}

export const PEGEL_RUHE: PegelStand = { anteil: 0, tonDa: false, tonGehoert: false, fehler: null, geraetGefunden: true };

export const FEHLER_VERWEIGERT =
  "Der Zugriff auf das Mikrofon wurde verweigert. Nachzuholen in den Datenschutz-Einstellungen des Systems.";
export const FEHLER_KEIN_MIKROFON = "Kein Mikrofon gefunden.";

export interface PegelUmgebung {
  media: Pick<MediaDevices, "getUserMedia" | "enumerateDevices">;
  audio: () => Pick<AudioContext, "createMediaStreamSource" | "createAnalyser" | "close">;
  frame: (f: () => void) => number;
  frameAbbrechen: (id: number) => void;
}

function standardUmgebung(): PegelUmgebung {
  return {
    media: navigator.mediaDevices,
    audio: () => new AudioContext(),
    frame: (f) => requestAnimationFrame(f),
    frameAbbrechen: (id) => cancelAnimationFrame(id),
  };
}

const schliessen = (s: MediaStream) => s.getTracks().forEach((t) => t.stop());

/** Starts metering; returns the function that closes the inputs and ends the analysis. */
export function pegelStarten(
  geraet: string,
  verstaerkung: number,
  melden: (s: PegelStand) => void,
  umgebung: PegelUmgebung = standardUmgebung(),
): () => void {
  let vorbei = false;
  let strom: MediaStream | null = null;
  let kontext: ReturnType<PegelUmgebung["audio"]> | null = null;
  let frame: number | null = null;

  const stoppen = () => {
    vorbei = true;
    if (frame !== null) umgebung.frameAbbrechen(frame);
    if (strom) schliessen(strom);
    void kontext?.close().catch(() => {});
  };

  void (async () => {
    try {
      let s = await umgebung.media.getUserMedia({ audio: true });
      if (vorbei) return schliessen(s);
      strom = s;
      const eingaenge = (await umgebung.media.enumerateDevices())
        .filter((d) => d.kind === "audioinput")
        .map((d) => ({ id: d.deviceId, label: d.label }));
      const treffer = eingangZuordnen(eingaenge, geraet);
      if (treffer) {
        schliessen(s);
        strom = null;
        s = await umgebung.media.getUserMedia({ audio: { deviceId: { exact: treffer.id } } });
        if (vorbei) return schliessen(s);
        strom = s;
      }
      const geraetGefunden = geraet.trim() === "" || treffer !== undefined;
      kontext = umgebung.audio();
      const analyse = kontext.createAnalyser();
      analyse.fftSize = BLOCK;
      kontext.createMediaStreamSource(s).connect(analyse);
      const block = new Float32Array(BLOCK);
      let gehoert = false;
      const schritt = () => {
        if (vorbei) return;
        analyse.getFloatTimeDomainData(block);
        const p = pegelAusBlock(block, verstaerkung);
        gehoert ||= p.tonDa;
        melden({ anteil: p.anteil, tonDa: p.tonDa, tonGehoert: gehoert, fehler: null, geraetGefunden });
        frame = umgebung.frame(schritt);
      };
      schritt();
    } catch (e) {
      if (vorbei) return;
      console.error("[EINFUEHRUNG] Mikrofon nicht lesbar:", e);
      const verweigert = e instanceof Error && (e.name === "NotAllowedError" || e.name === "SecurityError");
      melden({ ...PEGEL_RUHE, fehler: verweigert ? FEHLER_VERWEIGERT : FEHLER_KEIN_MIKROFON });
    }
  })();
  return stoppen;
}
