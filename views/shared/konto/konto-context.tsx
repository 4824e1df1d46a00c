// Hands a page's account to its components and keeps the signed-in user current: read once
// when the page starts, then followed through every session change, including a sign-in or
// sign-out in another window.

import { createContext, type ComponentChildren } from "preact";
import { useContext, useEffect, useState } from "preact/hooks";
import { nutzerAus, type Konto, type KontoNutzer } from "./konto";

export interface KontoSicht {
  konto: Konto;
  /** The signed-in user; null without a session or before the first read. */
  nutzer: KontoNutzer | null;
  /** The session has been read once. */
  geladen: boolean;
}

const KontoContext = createContext<KontoSicht | null>(null);

// The log says whether someone is signed in, never who: the address stays out of the file.
const angemeldet = (s: unknown) => (s ? "angemeldet" : "not logged in");

export function KontoProvider(props: { konto: Konto; children: ComponentChildren }) {
  const { konto } = props;
  const [stand, setStand] = useState<{ nutzer: KontoNutzer | null; geladen: boolean }>({
    nutzer: null,
    geladen: false,
  });

  useEffect(() => {
    let vorbei = false;
    // A change that arrives before the first read is newer than what that read returns.
    let geaendert = false;
    konto.sitzung().then(
      (s) => {
        console.log("[AuthContext] Initial session check:", angemeldet(s));
        if (!vorbei && !geaendert) setStand({ nutzer: nutzerAus(s), geladen: true });
      },
      (e: unknown) => {
        console.error("[KONTO] Sitzung nicht lesbar:", e);
        if (!vorbei && !geaendert) setStand({ nutzer: null, geladen: true });
      },
    );
    const abbestellen = konto.beobachten((ereignis, s) => {
      // The client repeats the stored session to every new subscriber; the read above has it.
      if (ereignis === "INITIAL_SESSION") return;
      console.log("[AuthContext] Auth state changed:", ereignis, angemeldet(s));
      geaendert = true;
      if (!vorbei) setStand({ nutzer: nutzerAus(s), geladen: true });
    });
    return () => {
      vorbei = true;
      abbestellen();
    };
  }, [konto]);

  return <KontoContext.Provider value={{ konto, ...stand }}>{props.children}</KontoContext.Provider>;
}

/** The account of the surrounding KontoProvider; a component outside one is a programming error. */
export function useKonto(): KontoSicht {
  const sicht = useContext(KontoContext);
  if (!sicht) throw new Error("useKonto braucht einen KontoProvider");
  return sicht;
}
