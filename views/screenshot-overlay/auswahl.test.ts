import { describe, expect, it } from "vitest";
import { aufgezogen, bildpixel } from "./auswahl";

describe("selection to image pixels", () => {
  it.each([
    // start, end, device pixel ratio, expected
    ["a scaled monitor", [100, 100], [300, 200], 1.5, { x: 150, y: 150, w: 300, h: 150 }],
    ["dragged up and to the left", [300, 200], [100, 100], 1.5, { x: 150, y: 150, w: 300, h: 150 }],
    ["ratio 1", [5, 7], [45, 27], 1, { x: 5, y: 7, w: 40, h: 20 }],
    ["ratio 2", [0, 0], [10, 10], 2, { x: 0, y: 0, w: 20, h: 20 }],
    ["fractions round to the nearest", [1, 3], [13, 20], 1.25, { x: 1, y: 4, w: 15, h: 21 }],
    ["halves round up", [1, 3], [13, 20], 1.5, { x: 2, y: 5, w: 18, h: 26 }],
    ["fractional CSS pixels", [10.4, 10.6], [30.4, 30.6], 1, { x: 10, y: 11, w: 20, h: 20 }],
    ["unknown ratio counts as 1", [0, 0], [20, 30], undefined, { x: 0, y: 0, w: 20, h: 30 }],
    ["a broken ratio counts as 1", [0, 0], [20, 30], Number.NaN, { x: 0, y: 0, w: 20, h: 30 }],
    ["zero ratio counts as 1", [0, 0], [20, 30], 0, { x: 0, y: 0, w: 20, h: 30 }],
    ["exactly the minimum", [50, 50], [60, 60], 1, { x: 50, y: 50, w: 10, h: 10 }],
    ["9 wide does nothing", [100, 100], [109, 300], 1, null],
    ["9 high does nothing, whatever the ratio", [100, 100], [300, 109], 3, null],
    ["a click does nothing", [40, 40], [40, 40], 1, null],
  ] as const)("%s", (_name, start, ende, verhaeltnis, erwartet) => {
    const auswahl = aufgezogen({ x: start[0], y: start[1] }, { x: ende[0], y: ende[1] });
    expect(bildpixel(auswahl, verhaeltnis)).toEqual(erwartet);
  });
});
