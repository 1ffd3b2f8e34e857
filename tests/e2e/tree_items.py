"""Prints the names of the adapter tree's items in the running Probix4420, one a line, as a
screen reader reads them (AT-SPI)."""
import sys
import time

import pyatspi


def tree_items(node, out):
    """Qt reads a tree's items as its cells; the root's is "Network Adapters"."""
    try:
        if node.getRoleName() == "tree" and node.name == "Network Adapters":
            out.extend(cell.name for cell in node
                       if cell is not None and cell.getRoleName() == "table cell"
                       and cell.name != "Network Adapters")
            return out
        for child in node:
            if child is not None:
                tree_items(child, out)
    except Exception:
        pass
    return out


for _ in range(50):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "Probix4420":
            print("\n".join(sorted(tree_items(app, []))))
            sys.exit(0)
    time.sleep(0.1)
sys.exit("no application called Probix4420")
