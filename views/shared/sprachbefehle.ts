// The check that offers every dictated text to the user's voice commands before it
// is inserted. A text a command consumes is neither copied nor inserted.

/** True when a voice command took the text. No commands are matched yet. */
export async function sprachbefehlPruefen(_text: string): Promise<boolean> {
  return false;
}
