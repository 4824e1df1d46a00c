// Text areas that grow with their content instead of scrolling, down to a least
// number of rows.

export interface TextfeldMasse {
  /** The content's full height including padding (scrollHeight). */
  inhalt: number;
  /** Top plus bottom border. */
  raender: number;
  /** Top plus bottom padding. */
  innen: number;
  /** Computed line height in px, or NaN for "normal". */
  zeilenhoehe: number;
  /** Font size in px, or NaN when none is given. */
  schriftgroesse: number;
}

export function textfeldHoehe(m: TextfeldMasse, mindestZeilen: number): number {
  const schrift = Number.isFinite(m.schriftgroesse) ? m.schriftgroesse : 13;
  const zeile = Number.isFinite(m.zeilenhoehe) ? m.zeilenhoehe : 1.5 * schrift;
  return Math.round(Math.max(m.inhalt + m.raender, mindestZeilen * zeile + m.innen + m.raender));
}

/** Sets the height of a border-box text area from its content. */
export function textfeldAnpassen(el: HTMLTextAreaElement, mindestZeilen: number): void {
  const st = getComputedStyle(el);
  const px = (v: string) => parseFloat(v);
  el.style.height = "auto";
  el.style.height = `${textfeldHoehe(
    {
      inhalt: el.scrollHeight,
      raender: (px(st.borderTopWidth) || 0) + (px(st.borderBottomWidth) || 0),
      innen: (px(st.paddingTop) || 0) + (px(st.paddingBottom) || 0),
      zeilenhoehe: px(st.lineHeight),
      schriftgroesse: px(st.fontSize),
    },
    mindestZeilen,
  )}px`;
}
