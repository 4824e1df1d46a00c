// The area "Konto": who is signed in on this computer.

import { useKonto } from "../shared/konto/konto-context";

export function KontoBereich() {
  const { nutzer, geladen } = useKonto();
  return (
    <div class="bereich bereich--konto">
      <section class="karte" aria-labelledby="konto-titel">
        <h2 id="konto-titel">Konto</h2>
        <p>{!geladen ? "Lade …" : nutzer ? (nutzer.email ?? "angemeldet") : "nicht angemeldet"}</p>
      </section>
    </div>
  );
}
