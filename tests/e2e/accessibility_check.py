"""Reads the running Probix4420 as a screen reader does, through AT-SPI, page by page: every
focusable control has a name, every value text is tied to its caption (or, for the Pass/Fail
counts, described by its row and column), Tab visits the Setting page's list, then the value,
then Modify, and no text carries a carriage return. Prints what is wrong and exits 1."""
import subprocess
import sys
import time

import pyatspi

ITEM_ROLES = {"table cell", "list item", "menu item", "page tab", "table column header",
              "tree item"}
# Value texts and what must tie each to its meaning, page by page.
TIED = {
    "General": ["MAC Address:", "IP Address:", "Link Status:", "Speed:"],
    "Driver": ["Driver Descripton:", "Driver Version:", "Driver Date:", "Provider:",
               "INF File:", "Binary File:"],
    "Diagnostic": ["Summary:"],
}
faults = []


def app_named(name):
    for _ in range(100):
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == name:
                return app
        time.sleep(0.1)
    sys.exit("no application called " + name)


def showing(node):
    out = []
    try:
        if not node.getState().contains(pyatspi.STATE_SHOWING):
            return out
    except Exception:
        return out
    out.append(node)
    for child in node:
        if child is not None:
            out.extend(showing(child))
    return out


def relation_targets(node, kind):
    for relation in node.getRelationSet():
        if relation.getRelationType() == kind:
            return [relation.getTarget(i) for i in range(relation.getNTargets())]
    return []


def check_page(page, nodes):
    for node in nodes:
        role = node.getRoleName()
        if "\r" in (node.name or ""):
            faults.append(f"{page}: {role} {node.name!r} is read with a carriage return")
        if node.getState().contains(pyatspi.STATE_FOCUSABLE) and role not in ITEM_ROLES:
            if not node.name:
                faults.append(f"{page}: a focusable {role} has no name")
        if role == "image" and not node.name:
            faults.append(f"{page}: an image has no name")
    captions = {n.name: n for n in nodes if n.getRoleName() == "label"}
    for caption in TIED.get(page, []):
        label = captions.get(caption)
        if label is None:
            faults.append(f"{page}: no caption {caption}")
        elif not relation_targets(label, pyatspi.RELATION_LABEL_FOR):
            faults.append(f"{page}: {caption} labels nothing")
    if page == "Diagnostic":
        counts = [n for n in nodes if n.getRoleName() == "label" and n.description]
        if len(counts) != 8:
            faults.append(f"Diagnostic: {len(counts)} Pass/Fail counts described, not 8")
        named = {n.name for n in counts}
        for name in ("Register Access, passes", "Register Access, failures"):
            if name not in named:
                faults.append(f"Diagnostic: no count named {name!r} (named {sorted(named)})")


def focused(app):
    """The control with the keyboard focus (items keep a focused state of their own)."""
    for node in showing(app):
        if node.getRoleName() not in ITEM_ROLES and node.getState().contains(pyatspi.STATE_FOCUSED):
            return node
    return None


def tab_order(app, first, steps):
    """The names Tab reaches from the control named first."""
    start = next(n for n in showing(app) if n.name == first and
                 n.getState().contains(pyatspi.STATE_FOCUSABLE))
    subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Talvo - ", "windowactivate",
                    "--sync"], check=True)
    time.sleep(0.5)
    start.queryComponent().grabFocus()
    for _ in range(20):
        node = focused(app)
        if node is not None and node.name == first:
            break
        time.sleep(0.1)
    names = [first]
    # The first key after the focus is grabbed may reach the window before the focus does: a
    # key that moves nothing is not counted.
    for _ in range(steps + 1):
        subprocess.run(["xdotool", "key", "Tab"], check=True)
        for _ in range(20):  # the focus event reaches the reader a moment later
            time.sleep(0.1)
            node = focused(app)
            name = node.name if node is not None else None
            if name != names[-1]:
                names.append(name)
                break
        if len(names) > steps:
            break
    return names[1:]


app = app_named("Probix4420")
tabs = next(n for n in showing(app) if n.getRoleName() == "page tab list")
if not tabs.name:
    faults.append("the page tab list has no name")
for index, page in enumerate(["General", "Driver", "Setting", "Diagnostic"]):
    tabs[index].queryAction().doAction(0)
    time.sleep(0.5)
    check_page(page, showing(app))
    if page == "Setting":
        order = tab_order(app, "Setting", 2)
        if len(order) != 2 or not (order[0] or "").endswith(", value") or order[1] != "Modify":
            faults.append(f"Setting: Tab goes from the list to {order}, not the property's value "
                          "then Modify")
        combos = [n for n in showing(app) if n.getRoleName() == "combo box"]
        if combos and not combos[0].name.endswith(", value"):
            faults.append(f"Setting: the combo box is read as {combos[0].name!r}")
# The tab strip is a Tab stop of its own where the arrow keys change pages.
tabs[0].queryAction().doAction(0)
time.sleep(0.5)
tabs.queryComponent().grabFocus()
time.sleep(0.3)
subprocess.run(["xdotool", "key", "Right"], check=True)
time.sleep(0.5)
if not any(n.name == "Driver Version:" for n in showing(app)):
    faults.append("Right on the tab strip does not show the Driver page")
for fault in faults:
    print(fault)
sys.exit(1 if faults else 0)
