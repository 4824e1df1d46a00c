// A text area of the panel's views that grows with its content instead of scrolling.

import { useLayoutEffect, useRef } from "preact/hooks";
import { textfeldAnpassen } from "./diktat/textfeld";

export function Textfeld(props: {
  wert: string;
  mindestZeilen: number;
  beschriftung: string;
  platzhalter?: string;
  aendern: (t: string) => void;
}) {
  const ref = useRef<HTMLTextAreaElement>(null);
  useLayoutEffect(() => {
    if (ref.current) textfeldAnpassen(ref.current, props.mindestZeilen);
  }, [props.wert, props.mindestZeilen]);
  return (
    <textarea
      ref={ref}
      class="feld textfeld"
      aria-label={props.beschriftung}
      placeholder={props.platzhalter}
      rows={props.mindestZeilen}
      value={props.wert}
      onInput={(e) => props.aendern(e.currentTarget.value)}
    />
  );
}
