// What is typed at the cursor ends with one space, so two dictations in a row do not run
// together ("Hallo WeltHallo Welt"). Only for inserting: a text put on the clipboard to paste
// by hand goes wherever the user wants it and stays exactly as recognised.

import type { Einstellungen } from "../../shared/einstellungen/einstellungen";

export function zumEinfuegen(text: string, e: Pick<Einstellungen, "leerzeichenDanach">): string {
  if (!e.leerzeichenDanach || text === "" || /\s$/u.test(text)) return text;
  return `${text} `;
}
