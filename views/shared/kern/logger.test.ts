import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { auszug, callerLocation, formatArgs, installLogger } from "./logger";
import { installiereTestBruecke, type TestBruecke } from "../testing/bruecke";

describe("formatArgs", () => {
  const circular: Record<string, unknown> = {};
  circular.self = circular;

  it.each<[string, unknown[], string]>([
    ["strings stay as they are", ["[MAIN]", "ä \"q\""], '[MAIN] ä "q"'],
    ["numbers, booleans, null as JSON", [1, 2.5, true, null], "1 2.5 true null"],
    ["objects and arrays as JSON", [{ a: 1, b: [2, "x"] }], '{"a":1,"b":[2,"x"]}'],
    ["undefined falls back to String", [undefined], "undefined"],
    ["BigInt falls back to String", [10n], "10"],
    ["circular object falls back to String", [circular], "[object Object]"],
    ["empty list", [], ""],
  ])("%s", (_name, args, expected) => {
    expect(formatArgs(args)).toBe(expected);
  });

  it("writes an Error with name and message even when the stack lacks them (WebKit)", () => {
    const e = new Error("kaputt");
    e.stack = "f@wortfang://localhost/assets/index.js:1:2";
    expect(formatArgs(["x", e])).toBe("x Error: kaputt\nf@wortfang://localhost/assets/index.js:1:2");
  });

  it("writes an Error by its stack when that already carries the message (V8)", () => {
    const e = new TypeError("nein");
    e.stack = "TypeError: nein\n    at f (x.js:1:2)";
    expect(formatArgs([e])).toBe(e.stack);
    e.stack = undefined;
    expect(formatArgs([e])).toBe("TypeError: nein");
  });
});

describe("auszug", () => {
  it.each<[string, string, number, string]>([
    ["a text up to the limit, whole", "abc", 3, "abc"],
    ["a longer one, its beginning and length", "abcdef", 3, "abc... (6 Zeichen)"],
    ["a character of two code units, never split", "ab😀cd", 3, "ab... (6 Zeichen)"],
  ])("%s", (_, text, grenze, erwartet) => {
    expect(auszug(text, grenze)).toBe(erwartet);
  });
});

describe("callerLocation", () => {
  // Frame 0 is the function that created the stack (the console wrapper).
  it.each<[string, string, string | undefined]>([
    [
      "named function",
      "wrapped@wortfang://localhost/assets/logger.js:10:5\nstarten@wortfang://localhost/assets/index.js:42:17",
      "starten@assets/index.js:42:17",
    ],
    [
      "top-level module code, query and hash dropped",
      "wrapped@wortfang://localhost/assets/logger.js:10:5\nmodule code@wortfang://localhost/assets/index.js?v=1#x:3:9",
      "module code@assets/index.js:3:9",
    ],
    [
      "anonymous frame with @",
      "wrapped@a.js:1:1\n@wortfang://localhost/assets/index.js:7:2",
      "anonymous@assets/index.js:7:2",
    ],
    [
      "anonymous frame without @",
      "wrapped@a.js:1:1\nwortfang://localhost/assets/index.js:8:3",
      "anonymous@assets/index.js:8:3",
    ],
    [
      "native frames are passed over",
      "wrapped@a.js:1:1\nforEach@[native code]\nschleife@wortfang://localhost/assets/index.js:5:6",
      "schleife@assets/index.js:5:6",
    ],
    [
      "V8 format",
      "Error\n    at wrapped (file:///w/logger.ts:1:1)\n    at async laden (file:///w/views/main.ts:4:3)",
      "laden@w/views/main.ts:4:3",
    ],
    ["no caller frame", "wrapped@a.js:1:1\nrun@[native code]", undefined],
    ["no stack", "", undefined],
  ])("%s", (_name, stack, expected) => {
    expect(callerLocation(stack)).toBe(expected);
  });
});

describe("installLogger", () => {
  const methods = ["log", "info", "warn", "error", "debug", "trace"] as const;
  const originals = Object.fromEntries(methods.map((m) => [m, console[m]]));
  const spies = Object.fromEntries(methods.map((m) => [m, vi.fn()])) as Record<
    (typeof methods)[number],
    ReturnType<typeof vi.fn>
  >;
  let bruecke: TestBruecke;
  const zeilen = () => bruecke.args("log");

  beforeAll(() => {
    Object.assign(console, spies);
    installLogger();
    installLogger();
  });
  afterAll(() => {
    Object.assign(console, originals);
  });
  beforeEach(() => {
    for (const s of Object.values(spies)) s.mockClear();
    bruecke = installiereTestBruecke();
  });
  afterEach(() => {
    bruecke.entfernen();
  });

  it.each([
    ["log", 3],
    ["info", 3],
    ["warn", 4],
    ["error", 5],
    ["debug", 2],
    ["trace", 1],
  ] as const)("console.%s goes out once at level %i and still reaches the console", (m, level) => {
    console[m]("[TEST]", { n: 1 });
    expect(spies[m]).toHaveBeenCalledTimes(1);
    expect(spies[m]).toHaveBeenCalledWith("[TEST]", { n: 1 });
    expect(zeilen()).toEqual([
      { level, text: '[TEST] {"n":1}', ort: expect.stringMatching(/@.*views\/shared\/kern\/logger\.test\.ts:\d+:\d+$/) },
    ]);
  });

  it("does not forward what the bridge itself prints while logging", () => {
    bruecke.antwort("log", () => console.warn("bridge says something"));
    console.log("eins");
    expect(zeilen()).toHaveLength(1);
    expect(spies.warn).toHaveBeenCalledWith("bridge says something");
    console.log("zwei");
    expect(zeilen()).toHaveLength(2);
  });

  it("survives a bridge whose log throws or rejects", async () => {
    const log = vi
      .spyOn(globalThis.__WORTFANG__!, "log")
      .mockImplementationOnce(() => {
        throw new Error("weg");
      })
      .mockImplementationOnce(() => Promise.reject("weg"));
    expect(() => console.error("a")).not.toThrow();
    expect(() => console.error("b")).not.toThrow();
    await Promise.resolve();
    expect(spies.error).toHaveBeenCalledTimes(2);
    console.error("c");
    expect(log).toHaveBeenCalledTimes(3);
  });

  it("only prints when the bridge is absent", () => {
    bruecke.entfernen();
    expect(() => console.log("ohne Kern")).not.toThrow();
    expect(spies.log).toHaveBeenCalledWith("ohne Kern");
  });
});
