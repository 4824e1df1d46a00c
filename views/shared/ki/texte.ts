// The built-in texts of the AI requests: what the chat model is told to be, and what it is
// asked when the user gives no context of their own. The settings may replace the first two.

/** System texts by use. */
export const KI_SYSTEMTEXTE = {
  korrektur:
    "Korrigiere Rechtschreibung und Grammatik des folgenden deutschen Texts. Antworte AUSSCHLIESSLICH mit dem korrigierten Text, ohne Erklärungen oder Anmerkungen.",
  nachschlagen:
    "Beantworte die folgende Frage präzise und sachlich auf Deutsch. Wenn es eine Definition oder ein Begriff ist, fasse dich kurz und klar.",
  textAntwort:
    "Du bist ein Assistent, der hilft auf Nachrichten zu antworten. Analysiere den Text und generiere eine passende, hilfreiche Antwort basierend auf dem angegebenen Kontext. Antworte direkt mit dem Antworttext, ohne Erklärungen oder Vorbemerkungen.",
  screenshot:
    "Du bist ein Assistent, der hilft auf Nachrichten zu antworten. Analysiere den Screenshot und generiere eine passende, hilfreiche Antwort basierend auf dem angegebenen Kontext. Antworte direkt mit dem Antworttext, ohne Erklärungen oder Vorbemerkungen.",
} as const;

/** What is asked when the user names no context. */
export const KI_STANDARDKONTEXTE = {
  text: "Bitte generiere eine passende Antwort auf den folgenden Text.",
  screenshot: "Bitte generiere eine passende Antwort auf den Inhalt dieses Screenshots.",
} as const;
