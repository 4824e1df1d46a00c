#!/usr/bin/python3
"""A window's accessible tree as a screen reader reads it over AT-SPI, for the desktop tests.

  barrierebaum.py baum TITEL                  every object in the window titled TITEL, as JSON
                                              (leaves with their text, progress bars
                                              and sliders with their value)
  barrierebaum.py druecken TITEL ROLLE NAME   the object's first action (press, click, toggle)
  barrierebaum.py fokus TITEL ROLLE NAME      gives the object the keyboard focus

An object is found by its role (as AT-SPI names it: "push button", "entry", ...) and its exact
name; the first such one counts, also one scrolled out of view. Exit status 0 when done, 1 when
there is no such window or object (yet: the caller asks again), 2 for a wrong call, 3 when the
object refused (asking again might act twice).
"""

import json
import sys

import pyatspi

# An application that hangs must not hang the test: each call gives up after a few seconds.
pyatspi.setTimeout(5000, 30000)


def fenster(titel):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is None:
            continue
        for j in range(app.childCount):
            f = app.getChildAtIndex(j)
            if f is not None and f.name == titel:
                return f
    return None


def alle(wurzel):
    """Depth first, in document order: (object, depth)."""
    offen = [(wurzel, 0)]
    while offen:
        obj, tiefe = offen.pop()
        yield obj, tiefe
        kinder = [obj.getChildAtIndex(i) for i in range(obj.childCount)]
        offen.extend((k, tiefe + 1) for k in reversed(kinder) if k is not None)


def eintrag(obj, tiefe):
    zustaende = obj.getState()
    e = {
        "rolle": obj.getRoleName(),
        "name": obj.name or "",
        "tiefe": tiefe,
        "zustaende": sorted(pyatspi.stateToString(z) for z in zustaende.getStates()),
    }
    if obj.childCount == 0:
        # What a reader says for a paragraph or a cell: its text.
        try:
            text = obj.queryText()
            e["text"] = text.getText(0, min(text.characterCount, 500))
        except NotImplementedError:
            pass
    try:
        # A progress bar's or slider's value, as a reader announces it.
        e["wert"] = obj.queryValue().currentValue
    except NotImplementedError:
        pass
    try:
        x, y, b, h = obj.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        e["ort"] = [x, y, b, h]
    except NotImplementedError:
        pass
    return e


def finden(titel, rolle, name):
    wurzel = fenster(titel)
    if wurzel is None:
        return None
    for obj, _ in alle(wurzel):
        if obj.getRoleName() == rolle and obj.name == name:
            return obj
    return None


def main(argv):
    if len(argv) == 2 and argv[0] == "baum":
        wurzel = fenster(argv[1])
        if wurzel is None:
            print(f"kein Fenster „{argv[1]}\"", file=sys.stderr)
            return 1
        print(json.dumps([eintrag(o, t) for o, t in alle(wurzel)], ensure_ascii=False))
        return 0
    if len(argv) == 4 and argv[0] in ("druecken", "fokus"):
        obj = finden(*argv[1:])
        if obj is None:
            print(f"kein {argv[2]} „{argv[3]}\" in „{argv[1]}\"", file=sys.stderr)
            return 1
        if argv[0] == "druecken":
            ok = obj.queryAction().doAction(0)
        else:
            ok = obj.queryComponent().grabFocus()
        return 0 if ok else 3
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
