// How a model's size and a download's progress read in German: "142 MB", "1,5 GB",
// "312 MB von 1,5 GB · 4,2 MB/s · noch 4 min". Binary units under their usual short names,
// so the figures match the model tables ("base 142 MiB" reads "142 MB").

import type { ModellDownloadMeldung } from "../kern/events";

const KB = 1024;
const MB = KB * 1024;
const GB = MB * 1024;

const komma = (zahl: number, stellen: number) => zahl.toFixed(stellen).replace(".", ",");

/** Bytes as B, KB, whole MB, or GB with one decimal. */
export function groesseText(bytes: number): string {
  const b = Math.max(0, bytes);
  if (b < KB) return `${Math.round(b)} B`;
  if (b < MB) return `${Math.round(b / KB)} KB`;
  // 1023.6 MB would round to "1024 MB": that is already "1,0 GB".
  if (Math.round(b / MB) < 1024) return `${Math.round(b / MB)} MB`;
  return `${komma(b / GB, 1)} GB`;
}

/** Null while the speed is not known yet; one decimal below 10 MB/s. */
export function geschwindigkeitText(bytesProSekunde: number): string | null {
  if (!(bytesProSekunde > 0)) return null;
  if (bytesProSekunde < MB) return `${Math.max(1, Math.round(bytesProSekunde / KB))} KB/s`;
  const mb = bytesProSekunde / MB;
  return mb < 9.95 ? `${komma(mb, 1)} MB/s` : `${Math.round(mb)} MB/s`;
}

/** What is left at this speed, rounded up; null when the total or the speed is unknown. */
export function restzeitText(bytes: number, gesamt: number, bytesProSekunde: number): string | null {
  if (!(gesamt > 0) || !(bytesProSekunde > 0)) return null;
  const sekunden = Math.ceil(Math.max(0, gesamt - bytes) / bytesProSekunde);
  if (sekunden < 60) return `noch ${sekunden} s`;
  const minuten = Math.ceil(sekunden / 60);
  if (minuten < 60) return `noch ${minuten} min`;
  const rest = minuten % 60;
  return `noch ${Math.floor(minuten / 60)} h${rest ? ` ${rest} min` : ""}`;
}

/** The line under a progress bar. */
export function fortschrittText(d: Pick<ModellDownloadMeldung, "bytes" | "gesamt" | "bytesProSekunde" | "zustand">): string {
  if (d.zustand === "pruefen") return "Datei wird geprüft…";
  const menge = d.gesamt > 0 ? `${groesseText(d.bytes)} von ${groesseText(d.gesamt)}` : groesseText(d.bytes);
  return [menge, geschwindigkeitText(d.bytesProSekunde), restzeitText(d.bytes, d.gesamt, d.bytesProSekunde)]
    .filter((teil) => teil !== null)
    .join(" · ");
}
