import { describe, expect, it } from "vitest";
import { EINGEBAUTER_BAUM, type Situation } from "../../shared/ki/situationen";
import { ebenen, KEINE_WAHL, waehlen, type Wahl } from "./wahl";

/** Clicks chips by label, level by level as the view shows them. */
function klicken(...schritte: Array<[number, string]>): Wahl {
  return schritte.reduce((wahl, [ebene, label]) => {
    const knoten = ebenen(EINGEBAUTER_BAUM, wahl)[ebene].knoten.find((k) => k.label === label) as Situation;
    return waehlen(wahl, ebene, knoten);
  }, KEINE_WAHL);
}

const bild = (wahl: Wahl) => ({
  ebenen: ebenen(EINGEBAUTER_BAUM, wahl).map((e) => [e.label, e.gewaehlt?.label ?? null]),
  prompt: wahl.prompt,
});

describe("situation chips", () => {
  it.each([
    ["nothing chosen", [], [["Kontext", null]], ""],
    ["a branch opens the next level", [[0, "E-Mail"]], [["Kontext", "E-Mail"], ["Aktion", null]], ""],
    [
      "a leaf at the third level sets its prompt",
      [[0, "E-Mail"], [1, "Zustimmen"], [2, "Formell"]],
      [["Kontext", "E-Mail"], ["Aktion", "Zustimmen"], ["Ton", "Formell"]],
      "Bitte zustimmend und formell-professionell antworten.",
    ],
    ["the same top chip again clears everything", [[0, "E-Mail"], [1, "Zustimmen"], [0, "E-Mail"]], [["Kontext", null]], ""],
    [
      "a branch replacing a leaf's level clears the prompt",
      [[0, "E-Mail"], [1, "Termin bestätigen"], [1, "Ablehnen"]],
      [["Kontext", "E-Mail"], ["Aktion", "Ablehnen"], ["Ton", null]],
      "",
    ],
    [
      "another leaf on the same level replaces the prompt",
      [[0, "Chat / Slack"], [1, "Zustimmen"], [1, "Ablehnen"]],
      [["Kontext", "Chat / Slack"], ["Aktion", "Ablehnen"]],
      "Kurz und direkt ablehnen.",
    ],
    ["the same leaf again clears the prompt", [[0, "Chat / Slack"], [1, "Zustimmen"], [1, "Zustimmen"]], [["Kontext", "Chat / Slack"], ["Aktion", null]], ""],
    [
      "another top chip drops the deeper levels",
      [[0, "E-Mail"], [1, "Zustimmen"], [2, "Formell"], [0, "Dokument / Aufgabe"]],
      [["Kontext", "Dokument / Aufgabe"], ["Aktion", null]],
      "",
    ],
    ["a top-level leaf", [[0, "Sonstiges"]], [["Kontext", "Sonstiges"]], ""],
  ] as Array<[string, Array<[number, string]>, Array<[string, string | null]>, string]>)("%s", (_fall, schritte, gezeigt, prompt) => {
    expect(bild(klicken(...schritte))).toEqual({ ebenen: gezeigt, prompt });
  });
});
