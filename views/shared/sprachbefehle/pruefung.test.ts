import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  befehlSchalten,
  eingebauteListe,
  listeAendern,
  listeSpeichern,
  triggerHinzufuegen,
  zuordnungHinzufuegen,
  zuordnungAendern,
  type Sprachbefehl,
} from "./liste";
import { sprachbefehlPruefen, suchadresse, type Aktion, type MeldungsArt } from "./pruefung";
import { Speicher } from "../testing/speicher";

// A core that records the log lines and actions and answers actions from `ausfuehren`.
function fakeKern(ausfuehren: (a: Aktion) => void = () => {}) {
  const zeilen: string[] = [];
  const aktionen: Aktion[] = [];
  return {
    zeilen,
    aktionen,
    kern: {
      logVoiceCmd: vi.fn(async ({ message }: { message: string }) => {
        zeilen.push(message);
        return null;
      }),
      executeVoiceAction: vi.fn(async ({ actionType, payload }: { actionType: string; payload: string }) => {
        const a = { type: actionType, payload } as Aktion;
        aktionen.push(a);
        ausfuehren(a);
        return null;
      }),
    },
  };
}

function pruefen(text: string, speicher: Speicher, ausfuehren?: (a: Aktion) => void) {
  const f = fakeKern(ausfuehren);
  const meldungen: { text: string; art: MeldungsArt; ms: number }[] = [];
  const erledigt = sprachbefehlPruefen(text, {
    kern: f.kern,
    speicher,
    anzeigen: (t, art, ms) => meldungen.push({ text: t, art, ms }),
  });
  return erledigt.then((e) => ({ erledigt: e, zeilen: f.zeilen, aktionen: f.aktionen, meldungen }));
}

function speicherMit(liste: Sprachbefehl[] | null): Speicher {
  const s = new Speicher();
  if (liste) listeSpeichern(s, liste);
  return s;
}

// Shell command switched on with two mappings; the empty keyword takes every other text.
const mitShell = () => {
  let l = befehlSchalten(eingebauteListe(), "shell", true);
  l = zuordnungHinzufuegen(l, "shell");
  l = zuordnungAendern(l, "shell", 0, "keyword", "Backup");
  l = zuordnungAendern(l, "shell", 0, "command", "rsync -a ~/doc /mnt/sicherung");
  l = zuordnungHinzufuegen(l, "shell");
  return zuordnungAendern(l, "shell", 1, "command", "notify-send hallo");
};
const shellOhneZuordnung = () => befehlSchalten(eingebauteListe(), "shell", true);
// A user's trigger on a later command that begins with a trigger of an earlier one.
const mitWebsite = () => triggerHinzufuegen(eingebauteListe(), "open_url", " Öffne Website ");
const alleAus = () => eingebauteListe().map((b) => ({ ...b, enabled: false }));

beforeEach(() => {
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe("what a transcript does", () => {
  const url = (payload: string): Aktion => ({ type: "open_url", payload });
  const app = (payload: string): Aktion => ({ type: "open_app", payload });

  // Expected: the action the core is asked to run, "warnung" (matched, not resolvable,
  // nothing run) or "einfuegen" (no command: the text goes on to be inserted).
  it.each<[string, string, Sprachbefehl[] | null, Aktion | "warnung" | "einfuegen"]>([
    ["app table", "Öffne Rechner", null, app("calc")],
    ["settings page by the whole name", "öffne Einstellungen", null, url("ms-settings:")],
    ["settings table before the app table", "öffne Kamera Datenschutz", null, url("ms-settings:privacy-webcam")],
    ["app table value that is an address", "Öffne Fotos", null, url("ms-photos:")],
    ["first word when the whole name is unknown", "Starte Google Chrome bitte", null, app("chrome")],
    ["longer trigger before its prefix", "Starte Firefox", null, app("firefox")],
    ["longer trigger of a later command first", "Öffne Website example.org", mitWebsite(), url("https://example.org")],
    ["unknown name as spoken", "open Krita", null, app("Krita")],
    ["trailing full stop makes a web address", "Öffne Notepad.", null, url("https://Notepad.")],
    ["longest trigger: suche nach", "Suche nach Wetter Berlin", null, url("https://www.google.com/search?q=Wetter%20Berlin")],
    ["separator after the trigger, scheme added", "Gehe zu: example.org", null, url("https://example.org")],
    ["dash separator and surrounding space", "  website – https://example.org/a?b=1&c=2  ", null, url("https://example.org/a?b=1&c=2")],
    ["trigger alone", "öffne", null, "warnung"],
    ["trigger and a separator only", "Suche: ", null, "warnung"],
    ["no trigger at the start", "Bitte öffne Rechner", null, "einfuegen"],
    ["every command disabled", "Öffne Rechner", alleAus(), "einfuegen"],
    ["no word boundary: run + de zwei", "Runde zwei", null, app("de zwei")],
    ["disabled by default: shell", "Befehl Backup", null, "einfuegen"],
    ["shell keyword, any case", "Befehl backup jetzt", mitShell(), { type: "shell", payload: "rsync -a ~/doc /mnt/sicherung" }],
    ["shell empty keyword takes the rest", "führe aus Aufräumen", mitShell(), { type: "shell", payload: "notify-send hallo" }],
    ["shell without mappings", "Befehl Backup", shellOhneZuordnung(), "warnung"],
    ["empty stored list", "Öffne Rechner", [], "einfuegen"],
  ])("%s: %j", async (_fall, text, liste, erwartet) => {
    const r = await pruefen(text, speicherMit(liste));
    if (erwartet === "einfuegen") {
      expect(r).toMatchObject({ erledigt: false, aktionen: [], meldungen: [] });
    } else if (erwartet === "warnung") {
      expect(r).toMatchObject({ erledigt: true, aktionen: [] });
      expect(r.meldungen).toEqual([expect.objectContaining({ art: "warnung" })]);
    } else {
      expect(r.erledigt).toBe(true);
      expect(r.aktionen).toEqual([erwartet]);
    }
  });

  it.each([
    ["Wetter Berlin", "Wetter%20Berlin"],
    ["Straße & Öl (neu)!", "Stra%C3%9Fe%20%26%20%C3%96l%20(neu)!"],
    ["Äpfel, Müsli; über 100%?", "%C3%84pfel%2C%20M%C3%BCsli%3B%20%C3%BCber%20100%25%3F"],
    ["a+b=c/d#e ~*'-_.", "a%2Bb%3Dc%2Fd%23e%20~*'-_."],
  ])("search for %j is encoded as %s", (text, kodiert) => {
    expect(suchadresse(text)).toBe(`https://www.google.com/search?q=${kodiert}`);
  });
});

describe("the check's log lines and messages", () => {
  const lang = "Hallo, das ist ein ziemlich langer Text, der über sechzig Zeichen hinausgeht und weiter";

  it.each<[string, string, ((a: Aktion) => void) | undefined, boolean, string[], { text: string; art: MeldungsArt } | null]>([
    [
      "no trigger",
      lang,
      undefined,
      false,
      [
        'Checking transcript — enabled commands: 3 | text: "Hallo, das ist ein ziemlich langer Text, der über sechzig Ze"',
        "No trigger detected — normal paste flow",
      ],
      null,
    ],
    [
      "success",
      "Suche nach Käse",
      undefined,
      true,
      [
        'Checking transcript — enabled commands: 3 | text: "Suche nach Käse"',
        'Trigger matched: Suchen (search) | remaining: "Käse"',
        "Resolved action: open_url → https://www.google.com/search?q=K%C3%A4se",
        "✓ Executed: open_url → https://www.google.com/search?q=K%C3%A4se",
      ],
      { text: "Suchen: Käse", art: "erfolg" },
    ],
    [
      "refused by the core",
      "Runde zwei",
      (a) => {
        throw `Unsafe app name rejected: ${a.payload}`;
      },
      true,
      [
        'Checking transcript — enabled commands: 3 | text: "Runde zwei"',
        'Trigger matched: App öffnen (open_app) | remaining: "de zwei"',
        "Resolved action: open_app → de zwei",
        "✗ Execution failed: Unsafe app name rejected: de zwei",
      ],
      { text: "Fehler bei Befehl: Unsafe app name rejected: de zwei", art: "fehler" },
    ],
    [
      "unresolved",
      "Gehe zu -",
      undefined,
      true,
      [
        'Checking transcript — enabled commands: 3 | text: "Gehe zu -"',
        'Trigger matched: Website öffnen (open_url) | remaining: ""',
        'Could not resolve action from: ""',
      ],
      { text: 'Konnte Befehl nicht auflösen: ""', art: "warnung" },
    ],
  ])("%s", async (_fall, text, ausfuehren, erledigt, zeilen, meldung) => {
    const r = await pruefen(text, new Speicher(), ausfuehren);
    expect(r.erledigt).toBe(erledigt);
    expect(r.zeilen).toEqual(zeilen);
    expect(r.meldungen).toEqual(meldung ? [{ ...meldung, ms: 4000 }] : []);
  });

  it("waits for each log line before the next step", async () => {
    const reihenfolge: string[] = [];
    let freigeben!: () => void;
    const kern = {
      logVoiceCmd: vi.fn(async ({ message }: { message: string }) => {
        reihenfolge.push(message.split(":")[0]!);
        // The resolved line is held back: nothing may run before it is written.
        if (message.startsWith("Resolved")) await new Promise<void>((r) => (freigeben = r));
        return null;
      }),
      executeVoiceAction: vi.fn(async () => {
        reihenfolge.push("ausfuehren");
        return null;
      }),
    };
    const laeuft = sprachbefehlPruefen("öffne rechner", { kern, speicher: new Speicher(), anzeigen: () => {} });
    await vi.waitFor(() => expect(reihenfolge).toContain("Resolved action"));
    expect(kern.executeVoiceAction).not.toHaveBeenCalled();
    freigeben();
    await expect(laeuft).resolves.toBe(true);
    expect(reihenfolge).toEqual(["Checking transcript — enabled commands", "Trigger matched", "Resolved action", "ausfuehren", "✓ Executed"]);
  });

  it("a core that cannot write the log still runs the command and consumes the text", async () => {
    const kern = {
      logVoiceCmd: vi.fn(async () => {
        throw "Der Befehl „log_voice_cmd“ ist in dieser Version noch nicht verfügbar.";
      }),
      executeVoiceAction: vi.fn(async () => null),
    };
    const erledigt = await sprachbefehlPruefen("Öffne Rechner", { kern, speicher: new Speicher(), anzeigen: () => {} });
    expect(erledigt).toBe(true);
    expect(kern.executeVoiceAction).toHaveBeenCalledWith({ actionType: "open_app", payload: "calc" });
    expect(console.log).toHaveBeenCalledWith("[VOICE-CMD] ✓ Executed: open_app → calc");
  });

  it("reads the stored list afresh for every check", async () => {
    const speicher = new Speicher();
    expect((await pruefen("Öffne Rechner", speicher)).erledigt).toBe(true);
    listeAendern(speicher, (l) => befehlSchalten(l, "open_app", false));
    const r = await pruefen("Öffne Rechner", speicher);
    expect(r.erledigt).toBe(false);
    expect(r.zeilen[0]).toContain("enabled commands: 2 |");
  });
});
