// What the active view of the panel offers in the footer. A view publishes its bar
// whenever its state changes and withdraws it (null) when it ends; the panel renders
// it and runs the primary action on Enter.

export interface Aktion {
  label: string;
  /** Shown beside the label, for example the shortcut or "↵". */
  hinweis?: string;
  ausfuehren: () => void;
  deaktiviert?: boolean;
}

export interface Leiste {
  /** Null lets the panel show "bereit". */
  status: string | null;
  /** Marks the footer's dot. */
  aufnahme: boolean;
  primaer: Aktion | null;
  sekundaer: Aktion | null;
  zuruecksetzen: Aktion | null;
}

/** What the panel hands to the view it shows. */
export interface AnsichtProps {
  setzeLeiste: (leiste: Leiste | null) => void;
}
