"""Prints the names of the running Probix4420's page tabs, as a screen reader reads them."""
import sys
import time

import pyatspi


def page_tabs(node):
    try:
        if node.getRoleName() == "page tab list":
            return [tab.name for tab in node if tab is not None and tab.getRoleName() == "page tab"]
        for child in node:
            if child is not None:
                found = page_tabs(child)
                if found:
                    return found
    except Exception:
        pass
    return []


for _ in range(50):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "Probix4420":
            tabs = page_tabs(app)
            if tabs:
                print(" ".join(tabs))
                sys.exit(0)
    time.sleep(0.1)
sys.exit("no page tabs of Probix4420")
