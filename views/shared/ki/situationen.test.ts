import { describe, expect, it } from "vitest";
import { baumLesen, blaetter, pfadText, vorlageSetzen, vorlagenLesen, VORLAGEN_SCHLUESSEL, type Situation } from "./situationen";
import { Speicher } from "../testing/speicher";

function speicherMit(roh: string | null): Speicher {
  const s = new Speicher();
  if (roh !== null) s.setItem(VORLAGEN_SCHLUESSEL, roh);
  return s;
}

/** Every leaf's prompt by its path, the way the text view and the settings window see them. */
function prompts(baum: readonly Situation[], ueber: string[] = []): Record<string, string> {
  return Object.assign(
    {},
    ...baum.map((s) => (s.kinder ? prompts(s.kinder, [...ueber, s.label]) : { [pfadText([...ueber, s.label])]: s.prompt })),
  );
}

const EINGEBAUT = prompts(baumLesen(speicherMit(null)));

describe("prompt overrides", () => {
  it.each([
    ["nothing stored", null],
    ["an empty object", "{}"],
    ["unreadable text", "{Formell:"],
    ["a list", '["Formell"]'],
    ["null", "null"],
  ])("%s leaves the built-in tree", (_fall, roh) => {
    expect(prompts(baumLesen(speicherMit(roh)))).toEqual(EINGEBAUT);
  });

  it.each([
    ["Formell", { "E-Mail → Zustimmen → Formell": "X", "E-Mail → Ablehnen → Formell": "X" }],
    // Under "E-Mail" it names a branch, which has no prompt to take.
    ["Zustimmen", { "Chat / Slack → Zustimmen": "X" }],
    ["Sonstiges", { Sonstiges: "X" }],
    ["Unbekannt", {}],
  ])("an override of %s changes exactly the leaves of that label", (label, geaendert) => {
    const baum = baumLesen(speicherMit(JSON.stringify({ [label]: "X" })));
    expect(prompts(baum)).toEqual({ ...EINGEBAUT, ...geaendert });
  });

  it("skips stored values that are no text", () => {
    const baum = baumLesen(speicherMit(JSON.stringify({ Formell: 3, Informell: "locker" })));
    expect(prompts(baum)).toMatchObject({
      "E-Mail → Zustimmen → Formell": EINGEBAUT["E-Mail → Zustimmen → Formell"],
      "E-Mail → Ablehnen → Informell": "locker",
    });
  });

  it("lists every leaf in tree order with its path, built-in text and override", () => {
    const liste = blaetter({ Formell: "sehr förmlich" });
    expect(liste.map((b) => pfadText(b.pfad))).toEqual(Object.keys(EINGEBAUT));
    expect(liste[0]).toEqual({
      pfad: ["E-Mail", "Zustimmen", "Formell"],
      eingebaut: "Bitte zustimmend und formell-professionell antworten.",
      vorlage: "sehr förmlich",
    });
    expect(liste.at(-1)).toEqual({ pfad: ["Sonstiges"], eingebaut: "" });
  });

  it("stores an override under the label and removes it when emptied, keeping the others", () => {
    const s = speicherMit("kaputt");
    vorlageSetzen(s, "Formell", "förmlich");
    vorlageSetzen(s, "Ablehnen", "nein danke");
    expect(JSON.parse(s.getItem(VORLAGEN_SCHLUESSEL)!)).toEqual({ Formell: "förmlich", Ablehnen: "nein danke" });
    vorlageSetzen(s, "Formell", "");
    expect(vorlagenLesen(s)).toEqual({ Ablehnen: "nein danke" });
  });
});
