// Walking the situation tree chip by chip: one chosen node per level, the situation
// prompt set only while the last chosen node is a leaf.

import { EBENEN, istBlatt, type Situation } from "../../shared/ki/situationen";

export interface Wahl {
  /** The chosen node of each level from the top; the next level shows the last one's children. */
  pfad: readonly Situation[];
  /** The chosen leaf's prompt, "" otherwise. */
  prompt: string;
}

export const KEINE_WAHL: Wahl = { pfad: [], prompt: "" };

export interface Ebene {
  label: string;
  knoten: readonly Situation[];
  gewaehlt: Situation | null;
}

/** The levels of chips to show: the top, then the children of each chosen branch. */
export function ebenen(baum: readonly Situation[], wahl: Wahl): Ebene[] {
  const liste: Ebene[] = [];
  let knoten: readonly Situation[] | undefined = baum;
  for (let i = 0; knoten; i++) {
    const gewaehlt = wahl.pfad[i] ?? null;
    liste.push({ label: EBENEN[i] ?? "", knoten, gewaehlt });
    knoten = gewaehlt?.kinder;
  }
  return liste;
}

/**
 * Choosing the chip already chosen on a level removes it and everything after it; any
 * other chip replaces that level and drops the deeper ones. Only a leaf sets a prompt.
 */
export function waehlen(wahl: Wahl, ebene: number, knoten: Situation): Wahl {
  if (wahl.pfad[ebene] === knoten) return { pfad: wahl.pfad.slice(0, ebene), prompt: "" };
  return { pfad: [...wahl.pfad.slice(0, ebene), knoten], prompt: istBlatt(knoten) ? knoten.prompt! : "" };
}
