// Ties an AI view's logic module to its component: made once when the view opens, from the
// settings and the policy key as they are then, rendered anew on every change, its bar
// published, and ended with the view.

import { useEffect, useState } from "preact/hooks";
import { richtlinienSchluessel } from "../../shared/ki/anfrage";
import type { Einstellungen } from "../../shared/einstellungen/einstellungen";
import { useEinstellungenStore } from "../../shared/einstellungen/einstellungen-context";
import type { Leiste } from "../aktionsleiste";

/** What an AI view reads once, when it opens. */
export interface BeimOeffnen {
  einstellungen: Einstellungen;
  /** The policy's OpenAI key, or null: then the relay answers. */
  schluessel: string | null;
}

interface Ablauf<S> {
  abonnieren(beobachter: () => void): () => void;
  stand(): S;
  beenden(): void;
}

export function useAblauf<S, A extends Ablauf<S>>(
  erzeugen: (beim: BeimOeffnen) => A,
  setzeLeiste: (l: Leiste | null) => void,
  leiste: (z: S, a: A) => Leiste,
): [A, S] {
  const store = useEinstellungenStore();
  const [a] = useState(() => erzeugen({ einstellungen: store.read(), schluessel: richtlinienSchluessel(store) }));
  const [z, setZ] = useState<S>(() => a.stand());

  useEffect(() => {
    const ab = a.abonnieren(() => setZ(a.stand()));
    // Whatever changed before the subscription.
    setZ(a.stand());
    return () => {
      ab();
      a.beenden();
      setzeLeiste(null);
    };
  }, [a, setzeLeiste]);

  useEffect(() => setzeLeiste(leiste(z, a)), [z, a, setzeLeiste, leiste]);
  return [a, z];
}
