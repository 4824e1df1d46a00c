// Hands a page's settings store to its components, so tests render them with a real store.

import { createContext, type ComponentChildren } from "preact";
import { useContext } from "preact/hooks";
import type { SettingsStore } from "./einstellungen";

const SettingsContext = createContext<SettingsStore | null>(null);

export function SettingsProvider(props: { store: SettingsStore; children: ComponentChildren }) {
  return <SettingsContext.Provider value={props.store}>{props.children}</SettingsContext.Provider>;
}

/** The store of the surrounding SettingsProvider; a component outside one is a programming error. */
export function useSettingsStore(): SettingsStore {
  const store = useContext(SettingsContext);
  if (!store) throw new Error("useSettingsStore braucht einen SettingsProvider");
  return store;
}
