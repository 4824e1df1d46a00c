// How a shortcut setting is shown to the user: "Ctrl+Shift+Space" → "Ctrl ⇧ Space".

const VORGABE = "Ctrl+Shift+Space";

// Compared in lower case; parts not listed are shown as written.
const NAMEN: Readonly<Record<string, string>> = {
  ctrl: "Ctrl",
  control: "Ctrl",
  commandorcontrol: "Ctrl",
  cmdorctrl: "Ctrl",
  shift: "⇧",
  alt: "Alt",
  option: "Alt",
  super: "Win",
  meta: "Win",
  space: "Space",
  enter: "↵",
  return: "↵",
  escape: "Esc",
  esc: "Esc",
};

/** The main shortcut as shown in hints; a blank setting shows the default combination. */
export function kuerzelAnzeige(globalShortcut: string): string {
  const kuerzel = globalShortcut.trim() || VORGABE;
  return kuerzel
    .split("+")
    .map((teil) => teil.trim())
    .filter((teil) => teil !== "")
    .map((teil) => NAMEN[teil.toLowerCase()] ?? teil)
    .join(" ");
}
