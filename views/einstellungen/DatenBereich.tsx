// The area "Daten": history and statistics.

export function DatenBereich() {
  return (
    <div class="bereich bereich--daten">
      <section class="karte" aria-labelledby="verlauf-titel">
        <h2 id="verlauf-titel">Verlauf</h2>
        <p class="hilfe">Verlauf und Statistik folgen mit der nächsten Fassung.</p>
      </section>
    </div>
  );
}
