// Hands the window's state and operations to the cards. A card reads what it shows from
// `useFenster()` and changes settings only through its operations.

import { createContext, type ComponentChildren } from "preact";
import { useContext, useEffect, useState } from "preact/hooks";
import type { Einstellungen } from "../shared/einstellungen/einstellungen";
import { useKonto } from "../shared/konto/konto-context";
import type { Einstellungsfenster, FensterStand } from "./zustand";

const FensterContext = createContext<Einstellungsfenster | null>(null);

export function FensterProvider(props: { fenster: Einstellungsfenster; children: ComponentChildren }) {
  return <FensterContext.Provider value={props.fenster}>{props.children}</FensterContext.Provider>;
}

export interface FensterSicht {
  fenster: Einstellungsfenster;
  stand: FensterStand;
  werte: Einstellungen;
  /** Recognition runs on this computer. */
  lokal: boolean;
  /** Recognition goes through the relay service. */
  ueberDienst: boolean;
  angemeldet: boolean;
}

/** The surrounding window, re-rendered on each of its changes. */
export function useFenster(): FensterSicht {
  const fenster = useContext(FensterContext);
  if (!fenster) throw new Error("useFenster braucht einen FensterProvider");
  const [stand, setStand] = useState(fenster.stand());
  useEffect(() => {
    setStand(fenster.stand());
    return fenster.beobachten(() => setStand(fenster.stand()));
  }, [fenster]);
  const { nutzer } = useKonto();
  const lokal = stand.werte.transcriptionMode === "local";
  return { fenster, stand, werte: stand.werte, lokal, ueberDienst: !lokal, angemeldet: nutzer !== null };
}
