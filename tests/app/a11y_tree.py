#!/usr/bin/python3
# Prints the accessibility tree of the running Vocadia as a screen reader sees it over the
# accessibility bus: one line per object, "role: name", indented by depth.
import sys
import time

import pyatspi


def walk(acc, depth, out):
    if depth > 8:
        return
    try:
        out.append("  " * depth + f"{acc.getRoleName()}: {acc.name}")
        for i in range(acc.childCount):
            walk(acc.getChildAtIndex(i), depth + 1, out)
    except Exception:
        pass


deadline = time.time() + 20
while time.time() < deadline:
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and (app.name or "").lower() == "vocadia":
            out = []
            walk(app, 0, out)
            if len(out) > 5:
                print("\n".join(out))
                sys.exit(0)
    time.sleep(0.5)
print("vocadia did not appear on the accessibility bus", file=sys.stderr)
sys.exit(1)
