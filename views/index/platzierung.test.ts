import { afterEach, describe, expect, it, vi } from "vitest";
import type { Monitor } from "../shared/kern/bridge";
import {
  anpassung,
  createPlatzierung,
  erlaubteHoehe,
  erstePlatzierung,
  type Flaeche,
  type PlatzierungsUmgebung,
} from "./platzierung";

const arbeit = (hoehe: number, x = 0, y = 0, breite = 1920): Flaeche => ({ x, y, breite, hoehe });

describe("panel height", () => {
  it.each([
    // work area, wanted, height
    [600, 100, 420],
    [600, 500, 500],
    [600, 5000, 576],
    [400, 100, 376],
    [400, 420, 376],
    [400, 5000, 376],
    [1080, 300, 420],
    [1080, 2000, 1056],
    // a tiny work area still gets the minimum
    [100, 50, 160],
  ])("work area %i, wanted %i → %i", (flaeche, gewuenscht, hoehe) => {
    expect(erlaubteHoehe(gewuenscht, flaeche)).toBe(hoehe);
  });
});

describe("first placement", () => {
  it("docks to the lower right corner of the work area, a margin from both edges", () => {
    // A second monitor right of the first, with a panel bar taking 40 px at its top.
    expect(erstePlatzierung(300, arbeit(1040, 1920, 40, 1280))).toEqual({
      x: 1920 + 1280 - 620 - 12,
      y: 40 + 1040 - 420 - 12,
      breite: 620,
      hoehe: 420,
    });
  });
});

describe("following the content", () => {
  const flaeche = arbeit(1000);
  const fenster: Flaeche = { x: 1288, y: 568, breite: 620, hoehe: 420 };

  it("grows upwards and keeps the bottom edge", () => {
    expect(anpassung(500, 420, fenster, flaeche)).toEqual({
      art: "setzen",
      grenzen: { x: 1288, y: 488, breite: 620, hoehe: 500 },
    });
  });

  it.each<[string, number, number | null, Flaeche, Flaeche | null]>([
    ["a change of 2 px is ignored", 502, 500, { ...fenster, hoehe: 500 }, null],
    ["nothing to measure", 0, 420, fenster, null],
    ["the window already has the height", 521, 420, { ...fenster, hoehe: 520 }, null],
    ["a top above the work area comes down", 900, 420, { ...fenster, y: 100 }, { x: 1288, y: 0, breite: 620, hoehe: 900 }],
    ["a bottom below the work area comes up", 600, 420, { ...fenster, y: 900 }, { x: 1288, y: 400, breite: 620, hoehe: 600 }],
    ["a window moved off the left edge comes back", 500, 420, { ...fenster, x: -300 }, { x: 0, y: 488, breite: 620, hoehe: 500 }],
    ["and off the right edge", 500, 420, { ...fenster, x: 1500 }, { x: 1300, y: 488, breite: 620, hoehe: 500 }],
    ["shrinking content takes the window back down to its minimum", 200, 600, { ...fenster, y: 388, hoehe: 600 }, { x: 1288, y: 568, breite: 620, hoehe: 420 }],
  ])("%s", (_fall, gewuenscht, zuletzt, jetzt, erwartet) => {
    const a = anpassung(gewuenscht, zuletzt, jetzt, flaeche);
    expect(a.art === "setzen" ? a.grenzen : null).toEqual(erwartet);
  });
});

describe("placement through the window", () => {
  afterEach(() => vi.restoreAllMocks());

  // A window at scale 2: the bridge answers in physical pixels, the bounds go out in logical ones.
  function umgebung(monitor: Monitor | null = {
    name: null,
    position: { x: 0, y: 0 },
    size: { width: 3840, height: 2160 },
    workArea: { position: { x: 0, y: 64 }, size: { width: 3840, height: 2096 } },
    scaleFactor: 2,
  }) {
    const gesetzt: Array<{ x: number; y: number; width: number; height: number }> = [];
    let ort = { x: 0, y: 0 };
    let groesse = { width: 1240, height: 840 };
    const u: PlatzierungsUmgebung = {
      fenster: {
        scaleFactor: async () => 2,
        currentMonitor: async () => monitor,
        outerPosition: async () => ort,
        innerSize: async () => groesse,
      },
      setzeGrenzen: async (g) => {
        gesetzt.push(g);
        ort = { x: g.x * 2, y: g.y * 2 };
        groesse = { width: g.width * 2, height: g.height * 2 };
      },
    };
    return { u, gesetzt };
  }

  it("places in logical pixels, then keeps the bottom edge while growing", async () => {
    const { u, gesetzt } = umgebung();
    const p = createPlatzierung(u);
    await p.platzieren(300);
    expect(gesetzt).toEqual([{ x: 1920 - 632, y: 32 + 1048 - 420 - 12, width: 620, height: 420 }]);

    await p.anpassen(421); // within 2 px of what was applied
    await p.anpassen(520);
    expect(gesetzt[1]).toEqual({ x: 1288, y: 548, width: 620, height: 520 });
    expect(gesetzt).toHaveLength(2);
  });

  it("folds heights that arrive while one is being applied into one more run with the latest", async () => {
    const { u, gesetzt } = umgebung();
    const p = createPlatzierung(u);
    await p.platzieren(300);
    await Promise.all([p.anpassen(500), p.anpassen(550), p.anpassen(600)]);
    expect(gesetzt.slice(1).map((g) => g.height)).toEqual([500, 600]);
  });

  it("logs a failure and never rejects", async () => {
    const fehler = vi.spyOn(console, "error").mockImplementation(() => {});
    const { u, gesetzt } = umgebung(null);
    const p = createPlatzierung(u);
    await expect(p.platzieren(300)).resolves.toBeUndefined();
    await expect(p.anpassen(500)).resolves.toBeUndefined();
    expect(gesetzt).toEqual([]);
    expect(fehler.mock.calls.map((c) => c[0])).toEqual([
      "[PANEL] placePanel failed:",
      "[PANEL] applyPanelHeight failed:",
    ]);
  });
});
