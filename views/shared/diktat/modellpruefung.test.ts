import { describe, expect, it } from "vitest";
import { modellMeldung, modellstand, modellstandLesen, type Modellstand } from "./modellpruefung";

describe("which model local recognition uses", () => {
  // Each row: the stored sttModel, the folder's files, and the state the core would end up in.
  it.each<[string, string[], Modellstand]>([
    ["", [], { art: "keins" }],
    ["ggml-large.bin", [], { art: "keins" }],
    ["", ["a.bin", "ggml-base.bin", "ggml-small-q5_1.bin"], { art: "vorhanden", datei: "ggml-small-q5_1.bin" }],
    ["", ["a.bin", "ggml-base.bin"], { art: "vorhanden", datei: "ggml-base.bin" }],
    ["", ["a.bin", "b.bin"], { art: "vorhanden", datei: "a.bin" }],
    ["b.bin", ["a.bin", "b.bin"], { art: "vorhanden", datei: "b.bin" }],
    // The core finds a file whatever the case, and ignores spaces around the stored name.
    [" GGML-Base.BIN ", ["ggml-base.bin"], { art: "vorhanden", datei: "ggml-base.bin" }],
    ["ggml-large.bin", ["ggml-base.bin"], { art: "fehlt", gespeichert: "ggml-large.bin", datei: "ggml-base.bin" }],
    [" ggml-large.bin ", ["x.bin"], { art: "fehlt", gespeichert: "ggml-large.bin", datei: "x.bin" }],
  ])("%j in %j", (gespeichert, modelle, erwartet) => {
    expect(modellstand(gespeichert, modelle)).toEqual(erwartet);
  });

  it("says nothing about a model that is there, and names both files when one stands in", () => {
    expect(modellMeldung({ art: "vorhanden", datei: "a.bin" })).toBeNull();
    expect(modellMeldung({ art: "fehlt", gespeichert: "ggml-large.bin", datei: "ggml-base.bin" })).toEqual({
      titel: "ggml-large.bin — fehlt im models-Ordner",
      text: "Erkannt wird stattdessen mit „ggml-base.bin“, bis die Datei wieder im Modellordner liegt oder ein anderes Modell gewählt ist.",
    });
  });

  it("asks only when recognition is local, and counts an unreadable list as no model", async () => {
    const liste = async () => ["ggml-base.bin"];
    expect(await modellstandLesen({ transcriptionMode: "api", sttModel: "" }, true, liste)).toBeNull();
    expect(await modellstandLesen({ transcriptionMode: "api", sttModel: "" }, false, liste)).toEqual({ art: "vorhanden", datei: "ggml-base.bin" });
    const fehler = console.error;
    console.error = () => {};
    try {
      expect(await modellstandLesen({ transcriptionMode: "local", sttModel: "" }, true, () => Promise.reject("kein Ordner"))).toEqual({ art: "keins" });
    } finally {
      console.error = fehler;
    }
  });
});
