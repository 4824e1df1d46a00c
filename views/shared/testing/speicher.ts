// Web storage in memory, for tests that run without a page.

export class Speicher implements Storage {
  private daten = new Map<string, string>();
  get length() {
    return this.daten.size;
  }
  clear() {
    this.daten.clear();
  }
  getItem(k: string) {
    return this.daten.get(k) ?? null;
  }
  key(i: number) {
    return [...this.daten.keys()][i] ?? null;
  }
  removeItem(k: string) {
    this.daten.delete(k);
  }
  setItem(k: string, v: string) {
    this.daten.set(k, String(v));
  }
  /** Every stored value, one per line: to check that a secret is nowhere. */
  alles(): string {
    return [...this.daten.values()].join("\n");
  }
}
