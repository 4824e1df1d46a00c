// One section as a card: its title, subtitle and content. The card scrolls itself to the top
// when the window was asked to show it, and is drawn highlighted for a moment afterwards.

import type { ComponentChildren } from "preact";
import { useEffect, useRef } from "preact/hooks";
import type { Abschnitt } from "./abschnitte";
import { useFenster } from "./kontext";

export function Karte(props: { abschnitt: Abschnitt; children: ComponentChildren }) {
  const { abschnitt } = props;
  const { stand, fenster } = useFenster();
  const ref = useRef<HTMLElement>(null);
  const titelId = `karte-${abschnitt.schluessel}-titel`;

  useEffect(() => {
    if (stand.zuZeigen !== abschnitt.schluessel || !ref.current) return;
    const sanft = !globalThis.matchMedia?.("(prefers-reduced-motion: reduce)").matches;
    ref.current.scrollIntoView?.({ behavior: sanft ? "smooth" : "auto", block: "start" });
    fenster.gezeigt();
  }, [stand.zuZeigen, abschnitt.schluessel, fenster]);

  const klasse = ["karte", stand.hervorgehoben === abschnitt.schluessel && "karte--hervorgehoben"].filter(Boolean).join(" ");
  return (
    <section ref={ref} class={klasse} id={`karte-${abschnitt.schluessel}`} aria-labelledby={titelId} data-abschnitt={abschnitt.schluessel}>
      <h2 id={titelId}>{abschnitt.titel}</h2>
      <p class="karte-untertitel">{abschnitt.untertitel}</p>
      {props.children}
    </section>
  );
}
