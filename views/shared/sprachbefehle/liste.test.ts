import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  befehlSchalten,
  eingebauteListe,
  listeAendern,
  listeLesen,
  SPRACHBEFEHLE_SCHLUESSEL,
  triggerEntfernen,
  triggerHinzufuegen,
  zuordnungAendern,
  zuordnungEntfernen,
  zuordnungHinzufuegen,
  type Sprachbefehl,
} from "./liste";
import { Speicher } from "../testing/speicher";

const MIGRIERT = '[VOICE-CMD] Migrated stale trigger config (moved "run" from shell → open_app)';

function gespeichert(liste: unknown): Speicher {
  const s = new Speicher();
  s.setItem(SPRACHBEFEHLE_SCHLUESSEL, typeof liste === "string" ? liste : JSON.stringify(liste));
  return s;
}

const triggerVon = (liste: Sprachbefehl[], id: string) => liste.find((b) => b.id === id)?.triggers;

/** The built-in list with the triggers of two commands replaced. */
function mitTriggern(openApp: string[], shell: string[]): Sprachbefehl[] {
  return eingebauteListe().map((b) =>
    b.id === "open_app" ? { ...b, triggers: openApp } : b.id === "shell" ? { ...b, triggers: shell } : b,
  );
}

beforeEach(() => {
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe("reading the stored list", () => {
  it("without a stored list the built-in one applies and nothing is written", () => {
    const s = new Speicher();
    const liste = listeLesen(s);
    expect(liste.map((b) => [b.id, b.type, b.enabled])).toEqual([
      ["open_app", "open_app", true],
      ["open_url", "open_url", true],
      ["search", "search", true],
      ["shell", "shell", false],
    ]);
    expect(s.length).toBe(0);
    expect(console.warn).not.toHaveBeenCalled();
  });

  it.each<[string, string[], string[], string[] | null]>([
    ["stale run moves to the application command", ["öffne", "open"], ["befehl", "run"], ["öffne", "open", "run"]],
    ["stale run goes when the application command has it", ["run", "öffne"], ["run", "befehl"], ["run", "öffne"]],
    ["a run the user removed stays removed", ["öffne", "open"], ["befehl"], null],
  ])("%s", (_fall, openApp, shell, openAppDanach) => {
    const s = gespeichert(mitTriggern(openApp, shell));
    const vorher = s.getItem(SPRACHBEFEHLE_SCHLUESSEL);
    const liste = listeLesen(s);
    const gelesen = JSON.parse(s.getItem(SPRACHBEFEHLE_SCHLUESSEL)!) as Sprachbefehl[];
    if (openAppDanach === null) {
      expect(triggerVon(liste, "open_app")).toEqual(openApp);
      expect(s.getItem(SPRACHBEFEHLE_SCHLUESSEL)).toBe(vorher);
      expect(console.log).not.toHaveBeenCalledWith(MIGRIERT);
      return;
    }
    expect(triggerVon(liste, "open_app")).toEqual(openAppDanach);
    expect(triggerVon(liste, "shell")).toEqual(shell.filter((t) => t !== "run"));
    expect(gelesen).toEqual(liste);
    expect(console.log).toHaveBeenCalledWith(MIGRIERT);
    // Repaired once: the next read finds nothing to move.
    vi.mocked(console.log).mockClear();
    expect(listeLesen(s)).toEqual(liste);
    expect(console.log).not.toHaveBeenCalled();
  });

  const gut = eingebauteListe();
  it.each<[string, string]>([
    ["not JSON", "[{"],
    ["null", "null"],
    ["an object", JSON.stringify({ open_app: gut[0] })],
    ["an entry that is no object", JSON.stringify([...gut, "run"])],
    ["an entry without id", JSON.stringify([{ ...gut[0], id: undefined }])],
    ["a type that is no text", JSON.stringify([{ ...gut[0], type: 3 }])],
    ["triggers that are no list", JSON.stringify([{ ...gut[0], triggers: "öffne" }])],
    ["a trigger that is no text", JSON.stringify([{ ...gut[0], triggers: ["öffne", null] }])],
    ["enabled as text", JSON.stringify([{ ...gut[0], enabled: "true" }])],
    ["a mapping without command", JSON.stringify([{ ...gut[3], shellMappings: [{ keyword: "x" }] }])],
  ])("a stored list with %s counts as unreadable: built-in list, a warning, the text kept", (_fall, roh) => {
    const s = gespeichert(roh);
    expect(() => listeLesen(s)).not.toThrow();
    expect(listeLesen(s)).toEqual(eingebauteListe());
    expect(console.warn).toHaveBeenCalledWith(expect.stringContaining("unlesbar"));
    expect(s.getItem(SPRACHBEFEHLE_SCHLUESSEL)).toBe(roh);
  });

  it("a storage that cannot be read or written does not stop the read", () => {
    const kaputt = { getItem: () => { throw new Error("gesperrt"); }, setItem: () => {} };
    expect(listeLesen(kaputt)).toEqual(eingebauteListe());
    const voll = gespeichert(mitTriggern(["öffne"], ["run"]));
    voll.setItem = () => {
      throw new Error("QuotaExceededError");
    };
    expect(triggerVon(listeLesen(voll), "open_app")).toEqual(["öffne", "run"]);
  });
});

describe("editing", () => {
  it("each change saves the whole list; the built-in list is written with the first edit", () => {
    const s = new Speicher();
    listeAendern(s, (l) => triggerHinzufuegen(l, "search", "  Google  "));
    expect(triggerVon(JSON.parse(s.getItem(SPRACHBEFEHLE_SCHLUESSEL)!), "search")).toEqual([
      "suche nach",
      "suche",
      "search for",
      "search",
      "google",
    ]);
    listeAendern(s, (l) => triggerEntfernen(l, "open_app", "run"));
    listeAendern(s, (l) => befehlSchalten(l, "shell", true));
    listeAendern(s, (l) => zuordnungHinzufuegen(l, "shell"));
    listeAendern(s, (l) => zuordnungHinzufuegen(l, "shell"));
    listeAendern(s, (l) => zuordnungAendern(l, "shell", 1, "keyword", "Backup"));
    listeAendern(s, (l) => zuordnungAendern(l, "shell", 1, "command", "rsync -a ~/doc /mnt"));
    listeAendern(s, (l) => zuordnungEntfernen(l, "shell", 0));

    const liste = JSON.parse(s.getItem(SPRACHBEFEHLE_SCHLUESSEL)!) as Sprachbefehl[];
    expect(liste).toEqual(listeLesen(s));
    expect(liste.map((b) => b.id)).toEqual(["open_app", "open_url", "search", "shell"]);
    expect(triggerVon(liste, "open_app")).toEqual(["öffne", "open", "starte", "start"]);
    expect(liste[3]).toMatchObject({ enabled: true, shellMappings: [{ keyword: "Backup", command: "rsync -a ~/doc /mnt" }] });
  });

  it.each<[string, (l: Sprachbefehl[]) => Sprachbefehl[]]>([
    ["an empty trigger", (l) => triggerHinzufuegen(l, "open_app", "   ")],
    ["a trigger the command has, in other case", (l) => triggerHinzufuegen(l, "open_app", " Öffne ")],
    ["removing a trigger by a text it does not have exactly", (l) => triggerEntfernen(l, "open_app", "Öffne")],
    ["switching to the current state", (l) => befehlSchalten(l, "shell", false)],
    ["a mapping on a command that is no shell command", (l) => zuordnungHinzufuegen(l, "open_app")],
    ["editing a mapping that does not exist", (l) => zuordnungAendern(l, "shell", 0, "command", "ls")],
    ["removing a mapping that does not exist", (l) => zuordnungEntfernen(l, "shell", 0)],
    ["an unknown command", (l) => befehlSchalten(l, "fehlt", true)],
  ])("%s changes nothing and writes nothing", (_fall, aenderung) => {
    const s = new Speicher();
    const liste = listeAendern(s, aenderung);
    expect(liste).toEqual(eingebauteListe());
    expect(s.length).toBe(0);
  });
});
