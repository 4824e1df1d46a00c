// The card "ueber": which build is running.

import { FASSUNG, fassungsZeilen } from "../fassung";

export function UeberKarte() {
  return (
    <dl class="fassung">
      {fassungsZeilen(FASSUNG).map(([titel, wert]) => (
        <div key={titel}>
          <dt>{titel}</dt>
          <dd>{wert}</dd>
        </div>
      ))}
    </dl>
  );
}
