// The pages' icons: inline SVG on a 20 px grid, 1.75 px strokes in the text colour, so an
// icon takes the colour and state of the control it sits in. Icons are decoration: the
// control carries the accessible label.

import type { JSX } from "preact";

const PFADE = {
  einstellungen: (
    <>
      <path d="M3.5 6h7M14.5 6h2M3.5 14h2M9.5 14h7" />
      <circle cx="12.5" cy="6" r="2" />
      <circle cx="7.5" cy="14" r="2" />
    </>
  ),
  schliessen: <path d="M5 5l10 10M15 5L5 15" />,
  zuruecksetzen: (
    <>
      <path d="M4.5 10a5.5 5.5 0 1 0 1.6-3.9L4 8.2" />
      <path d="M4 4v4.2h4.2" />
    </>
  ),
  haken: <path d="M4.5 10.5l3.5 3.5 7.5-8" />,
  warnung: (
    <>
      <path d="M10 3.2l7.5 13.3h-15z" />
      <path d="M10 8.5v3.5M10 14.2v.01" />
    </>
  ),
  info: (
    <>
      <circle cx="10" cy="10" r="7.25" />
      <path d="M10 9.25v4.75M10 6.4v.01" />
    </>
  ),
  mikrofon: (
    <>
      <rect x="7.5" y="2.5" width="5" height="9" rx="2.5" />
      <path d="M4.5 9.5a5.5 5.5 0 0 0 11 0M10 15v2.5" />
    </>
  ),
  text: <path d="M4 5h12M4 10h12M4 15h7" />,
  screenshot: (
    <path d="M3 7V4.5A1.5 1.5 0 0 1 4.5 3H7M13 3h2.5A1.5 1.5 0 0 1 17 4.5V7M17 13v2.5a1.5 1.5 0 0 1-1.5 1.5H13M7 17H4.5A1.5 1.5 0 0 1 3 15.5V13" />
  ),
  kopieren: (
    <>
      <rect x="7" y="7" width="10" height="10" rx="2" />
      <path d="M13 7V4.5A1.5 1.5 0 0 0 11.5 3h-7A1.5 1.5 0 0 0 3 4.5v7A1.5 1.5 0 0 0 4.5 13H7" />
    </>
  ),
  papierkorb: (
    <>
      <path d="M3.5 5.5h13M8 5.5V4a1 1 0 0 1 1-1h2a1 1 0 0 1 1 1v1.5" />
      <path d="M5 5.5l.8 10.1A1.5 1.5 0 0 0 7.3 17h5.4a1.5 1.5 0 0 0 1.5-1.4L15 5.5M8.5 8.5v5M11.5 8.5v5" />
    </>
  ),
  abspielen: <path d="M6.5 4.5v11l9-5.5z" />,
  ordner: <path d="M2.75 6V15a1.5 1.5 0 0 0 1.5 1.5h11.5a1.5 1.5 0 0 0 1.5-1.5V8a1.5 1.5 0 0 0-1.5-1.5H10L8.25 4H4.25A1.5 1.5 0 0 0 2.75 5.5" />,
} satisfies Record<string, JSX.Element>;

export type IconName = keyof typeof PFADE;

export function Icon(props: { name: IconName; class?: string }) {
  return (
    <svg
      class={props.class}
      width="20"
      height="20"
      viewBox="0 0 20 20"
      fill="none"
      stroke="currentColor"
      stroke-width="1.75"
      stroke-linecap="round"
      stroke-linejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      {PFADE[props.name]}
    </svg>
  );
}

/** A 28 × 28 button showing only an icon (or a mark); the label is read out and shown as tooltip. */
export function IconKnopf(props: {
  label: string;
  /** Tooltip when it says more than the label. */
  tipp?: string;
  icon?: IconName;
  /** A text mark instead of an icon, such as "✕". */
  zeichen?: string;
  deaktiviert?: boolean;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      class="icon-knopf"
      aria-label={props.label}
      title={props.tipp ?? props.label}
      disabled={props.deaktiviert}
      onClick={() => props.onClick()}
    >
      {props.icon ? <Icon name={props.icon} /> : props.zeichen}
    </button>
  );
}
