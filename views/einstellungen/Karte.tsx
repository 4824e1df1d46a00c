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

  // Ends holding the card at the top; outlives the request, which is done once it is shown.
  const loslassen = useRef<(() => void) | null>(null);
  useEffect(() => () => loslassen.current?.(), []);

  useEffect(() => {
    if (stand.zuZeigen !== abschnitt.schluessel || !ref.current) return;
    const karte = ref.current;
    const sanft = !globalThis.matchMedia?.("(prefers-reduced-motion: reduce)").matches;
    karte.scrollIntoView?.({ behavior: sanft ? "smooth" : "auto", block: "start" });
    loslassen.current?.();
    loslassen.current = obenHalten(karte);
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

// Cards above may still grow once their content has loaded (the model list, the devices) and push
// the card shown down again: it stays at the top while that happens, until the user scrolls,
// clicks or types, and for a few seconds at most.
function obenHalten(karte: HTMLElement): () => void {
  const davor: Element[] = [];
  for (let k = karte.previousElementSibling; k; k = k.previousElementSibling) davor.push(k);
  // Its first call only reports the sizes, unless one changed since the scroll began.
  const hoehen = new Map(davor.map((k) => [k, k.getBoundingClientRect().height]));
  const beobachter = new (globalThis.ResizeObserver ?? KeinBeobachter)((eintraege) => {
    const gewachsen = eintraege.some((e) => e.target.getBoundingClientRect().height !== hoehen.get(e.target));
    for (const e of eintraege) hoehen.set(e.target, e.target.getBoundingClientRect().height);
    if (gewachsen) karte.scrollIntoView?.({ behavior: "auto", block: "start" });
  });
  for (const k of davor) beobachter.observe(k);
  const ereignisse = ["wheel", "pointerdown", "keydown", "touchstart"] as const;
  const ende = () => {
    beobachter.disconnect();
    for (const t of [...nachsehen, frist]) clearTimeout(t);
    for (const e of ereignisse) globalThis.removeEventListener(e, ende, true);
  };
  // The engine's smooth scroll may stop short of a far card: put it there once it should be done.
  const nachsehen = [800, 1600].map((ms) => setTimeout(() => karte.scrollIntoView?.({ behavior: "auto", block: "start" }), ms));
  const frist = setTimeout(ende, 5000);
  for (const e of ereignisse) globalThis.addEventListener(e, ende, true);
  return ende;
}

// Where a page has no size observer (the tests' document): nothing to follow.
class KeinBeobachter {
  constructor(_melden: ResizeObserverCallback) {}
  observe(_element: Element) {}
  disconnect() {}
}
