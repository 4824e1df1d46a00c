import { describe, expect, it } from "vitest";
import { knopfOrt } from "./knopfort";

describe("floating button place", () => {
  it.each([
    ["1,2", { x: 1, y: 2 }],
    [" -3.5 , 7 ", { x: -3, y: 7 }],
    ["", { x: null, y: null }],
    ["1,2,3", { x: null, y: null }],
    ["a,2", { x: null, y: null }],
    ["12,abc", { x: null, y: null }],
    [",2", { x: null, y: null }],
  ])("%j", (ort, erwartet) => {
    expect(knopfOrt(ort)).toEqual(erwartet);
  });
});
