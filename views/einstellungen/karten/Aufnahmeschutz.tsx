// The card "aufnahmeschutz".

export function AufnahmeschutzKarte() {
  return null;
}
