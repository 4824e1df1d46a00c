import { describe, expect, it } from "vitest";
import { kuerzelAnzeige } from "./anzeige";

describe("kuerzelAnzeige", () => {
  it.each([
    ["Ctrl+Shift+Space", "Ctrl ⇧ Space"],
    ["", "Ctrl ⇧ Space"],
    ["   ", "Ctrl ⇧ Space"],
    ["CommandOrControl+Alt+R", "Ctrl Alt R"],
    ["cmdorctrl+option+return", "Ctrl Alt ↵"],
    ["control+SHIFT+esc", "Ctrl ⇧ Esc"],
    ["Super+Enter", "Win ↵"],
    ["Meta+Escape", "Win Esc"],
    [" Ctrl + F9 ", "Ctrl F9"],
    ["Ctrl++K", "Ctrl K"],
    ["Hyper+space", "Hyper Space"],
  ])("%j → %j", (setting, shown) => {
    expect(kuerzelAnzeige(setting)).toBe(shown);
  });
});
