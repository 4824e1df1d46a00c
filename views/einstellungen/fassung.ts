// Which build is running, for the card "Über". The values are fixed when the pages are built:
// vite.config.ts takes them from the environment (empty in a local build) and the time of the build.

export interface Fassung {
  nummer: string;
  /** ISO 8601. */
  zeit: string;
  branch: string;
  commit: string;
}

declare const __WORTFANG_FASSUNG__: Fassung | undefined;

/** This build's values; outside a build (tests) those of a local build made just now. */
export const FASSUNG: Fassung =
  typeof __WORTFANG_FASSUNG__ === "undefined"
    ? { nummer: "", zeit: new Date().toISOString(), branch: "", commit: "" }
    : __WORTFANG_FASSUNG__;

const zweistellig = (n: number) => String(n).padStart(2, "0");

/** "07.03.2025 08:05" in the viewer's time zone. */
export function deutscheZeit(d: Date): string {
  if (Number.isNaN(d.getTime())) return "unknown";
  const datum = `${zweistellig(d.getDate())}.${zweistellig(d.getMonth() + 1)}.${d.getFullYear()}`;
  return `${datum} ${zweistellig(d.getHours())}:${zweistellig(d.getMinutes())}`;
}

/** The card's four lines; what a local build leaves empty reads "#dev", "local" and "unknown". */
export function fassungsZeilen(f: Fassung): [titel: string, wert: string][] {
  const nummer = f.nummer.trim();
  return [
    ["Build:", nummer ? `#${nummer}` : "#dev"],
    ["Datum:", deutscheZeit(new Date(f.zeit))],
    ["Branch:", f.branch.trim() || "local"],
    ["Commit:", f.commit.trim().slice(0, 8) || "unknown"],
  ];
}
