// A value kept under its own key of the storage every window shares (voice commands, prompt
// texts). Read fresh on each change and followed when another window writes the key, as the
// settings store does with its record.

import { useEffect, useState } from "preact/hooks";

/** The value as `lesen` reads it now, and the setter for what an own change left in storage. */
export function useGespeichert<T>(schluessel: string, lesen: () => T): [T, (wert: T) => void] {
  const [wert, setWert] = useState(lesen);
  useEffect(() => {
    const vonAussen = (e: Event) => {
      const k = (e as StorageEvent).key;
      // A cleared storage reports no key.
      if (k === schluessel || k === null) setWert(lesen());
    };
    globalThis.addEventListener("storage", vonAussen);
    return () => globalThis.removeEventListener("storage", vonAussen);
    // `lesen` reads the same key every time: following the key is enough.
  }, [schluessel]);
  return [wert, setWert];
}
