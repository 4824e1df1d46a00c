// The language a dictation is recognised in, and the text that primes local
// recognition: the user's own terms, or a sample sentence whose punctuation nudges
// the model into writing punctuation itself.

import type { Einstellungen } from "../../shared/einstellungen/einstellungen";

/** "de-DE" -> "de"; an empty setting means German. */
export function sprachcode(language: string): string {
  return language.split("-")[0] || "de";
}

const BEISPIELSAETZE: Readonly<Record<string, string>> = {
  de: "Guten Tag, wie geht es Ihnen? Mir geht es gut, danke. Kurz zur Sache: Wir sprechen über drei Punkte — den ersten, den zweiten und den dritten.",
  en: "Good morning, how are you? I am well, thank you. Briefly: we will cover three points — the first, the second, and the third.",
  es: "Buenos días, ¿cómo está usted? Estoy bien, gracias. En resumen: hablaremos de tres puntos — el primero, el segundo y el tercero.",
  fr: "Bonjour, comment allez-vous ? Je vais bien, merci. En bref : nous aborderons trois points — le premier, le deuxième et le troisième.",
};

/** Null when there is nothing to prime with. */
export function anfangsPrompt(
  e: Pick<Einstellungen, "fachwortschatz" | "satzzeichenAnregen" | "language">,
): string | null {
  const worte = e.fachwortschatz.trim();
  if (worte !== "") return worte;
  if (!e.satzzeichenAnregen) return null;
  const code = sprachcode(e.language).toLowerCase();
  return Object.hasOwn(BEISPIELSAETZE, code) ? BEISPIELSAETZE[code]! : null;
}
