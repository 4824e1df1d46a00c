// Hands a page's settings store to its components, so tests render them with a real store.

import { createContext, type ComponentChildren } from "preact";
import { useContext } from "preact/hooks";
import type { EinstellungenStore } from "./einstellungen";

const EinstellungenContext = createContext<EinstellungenStore | null>(null);

export function EinstellungenProvider(props: { store: EinstellungenStore; children: ComponentChildren }) {
  return <EinstellungenContext.Provider value={props.store}>{props.children}</EinstellungenContext.Provider>;
}

/** The store of the surrounding EinstellungenProvider; a component outside one is a programming error. */
export function useEinstellungenStore(): EinstellungenStore {
  const store = useContext(EinstellungenContext);
  if (!store) throw new Error("useEinstellungenStore braucht einen EinstellungenProvider");
  return store;
}
