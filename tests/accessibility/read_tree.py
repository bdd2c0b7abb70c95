#!/usr/bin/python3
"""Reads the Meltrion window as a screen reader does, through the AT-SPI bus, and checks
what it would say: the window, the port picker's label, the lamp and the chart."""
import sys
import time

import pyatspi


def find_application(name, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for application in desktop:
            if application is not None and application.name == name and application.childCount > 0:
                return application
        time.sleep(0.2)
    sys.exit(f"no application {name!r} on the accessibility bus")


def walk(node):
    yield node
    for child in node:
        if child is not None:
            yield from walk(child)


def check(condition, what):
    print(("ok: " if condition else "FAIL: ") + what)
    return condition


application = find_application("Meltrion", 30)
window = application[0]
nodes = list(walk(window))
ok = check(window.getRoleName() == "frame" and window.name == "Meltrion",
           f"the window is a frame named Meltrion ({window.getRoleName()} {window.name!r})")

pickers = [n for n in nodes if n.getRoleName() == "combo box" and n.getRelationSet()]
labels = []
for picker in pickers:
    for relation in picker.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            labels += [relation.getTarget(i).name for i in range(relation.getNTargets())]
ok &= check("Port" in labels, f"a combo box is labelled Port ({labels})")

lamps = [n for n in nodes if n.name == "Connection"]
ok &= check(len(lamps) == 1, f"one element is named Connection ({len(lamps)})")
if lamps:
    lamp = lamps[0]
    states = lamp.getState()
    ok &= check(lamp.getRoleName() == "check box" and lamp.description == "not connected" and
                states.contains(pyatspi.STATE_READ_ONLY) and
                not states.contains(pyatspi.STATE_CHECKED),
                f"the lamp says not connected ({lamp.getRoleName()}, {lamp.description!r}, "
                f"{[pyatspi.stateToString(state) for state in states.getStates()]})")

charts = [n for n in nodes if n.getRoleName() == "chart"]
ok &= check(len(charts) == 1 and charts[0].name == "Chart" and charts[0].description == "No readings",
            f"the chart is a chart named Chart with its latest reading "
            f"({[(c.name, c.description) for c in charts]})")
sys.exit(0 if ok else 1)
