// Ties a view's logic module to its component: made once when the view opens, rendered
// anew on every change, its bar published, and ended with the view.

import { useEffect, useState } from "preact/hooks";
import type { Leiste } from "../aktionsleiste";

interface Ablauf<S> {
  abonnieren(beobachter: () => void): () => void;
  stand(): S;
  beenden(): void;
}

export function useAblauf<S, A extends Ablauf<S>>(
  erzeugen: () => A,
  setzeLeiste: (l: Leiste | null) => void,
  leiste: (z: S, a: A) => Leiste,
): [A, S] {
  const [a] = useState(erzeugen);
  const [z, setZ] = useState<S>(() => a.stand());

  useEffect(() => {
    const ab = a.abonnieren(() => setZ(a.stand()));
    return () => {
      ab();
      a.beenden();
      setzeLeiste(null);
    };
  }, [a, setzeLeiste]);

  useEffect(() => setzeLeiste(leiste(z, a)), [z, a, setzeLeiste, leiste]);
  return [a, z];
}
