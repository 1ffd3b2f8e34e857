#!/usr/bin/env python3
"""Fails when a source file includes from a folder its layer may not see, or when a folder that
must stay free of GUI libraries includes a Qt header. The table is docs/HACKING.md's picture."""
import pathlib
import re
import sys

# Each folder of src/ and the folders its files may include from (besides its own).
BELOW_PAGES = ["core", "driver_channels", "drivers", "hardware", "framework/core", "protocol", "platform"]
MAY_INCLUDE = {
    "platform": [],
    "protocol": ["platform"],
    "hardware": ["protocol", "platform"],
    # The rooms of hardware/: each source sees the shared types and its own lower rooms, never
    # the other source; only the selection knows both.
    "hardware/sim": ["hardware", "protocol", "platform"],
    "hardware/linux/kernel": ["hardware", "protocol", "platform"],
    "hardware/linux/settings": ["hardware/linux/kernel", "hardware", "protocol", "platform"],
    "hardware/linux/inventory": ["hardware/linux/settings", "hardware/linux/kernel", "hardware", "protocol",
                                 "platform"],
    "hardware/linux/changes": ["hardware/linux/settings", "hardware/linux/kernel", "hardware", "protocol",
                               "platform"],
    "hardware/linux/diagnostics": ["hardware/linux/changes", "hardware/linux/settings", "hardware/linux/kernel",
                                   "hardware", "protocol", "platform"],
    "hardware/linux": ["hardware/linux/diagnostics", "hardware/linux/changes", "hardware/linux/inventory", "hardware/linux/settings",
                       "hardware/linux/kernel", "hardware", "protocol", "platform"],
    "hardware/selection": ["hardware/linux", "hardware/linux/diagnostics", "hardware/linux/changes", "hardware/linux/inventory",
                           "hardware/linux/settings", "hardware/linux/kernel", "hardware/sim", "hardware",
                           "protocol", "platform"],
    "drivers": ["hardware", "protocol", "platform"],
    "framework/core": ["platform"],
    "driver_channels": ["framework/core", "protocol", "platform"],
    "core": ["driver_channels", "hardware", "framework/core", "protocol", "platform"],
    "framework": ["framework/core", "platform"],
    "resources": ["framework", "framework/core", "platform"],
    "pages": ["resources", "framework"] + BELOW_PAGES,
    "layout": ["pages", "resources", "framework"] + BELOW_PAGES,
    "shell": ["layout", "pages", "resources", "framework"] + BELOW_PAGES,
    "command_line": ["platform"],
    "probix4420": ["shell", "layout", "pages", "resources", "framework"] + BELOW_PAGES,
    "probix": ["command_line"] + BELOW_PAGES,
    "prefixctl": ["command_line", "drivers", "hardware", "protocol", "platform"],
    "haltdrv": ["drivers", "hardware", "protocol", "platform"],
    "change_helper": ["hardware", "platform"],
    "test_helper": ["hardware", "platform"],
}
# The command line and everything below the pages load no GUI library.
GUI_FREE = {"platform", "protocol", "hardware", "hardware/sim", "hardware/linux", "hardware/linux/kernel",
            "hardware/linux/settings", "hardware/linux/inventory", "hardware/linux/changes",
            "hardware/linux/diagnostics", "hardware/selection", "drivers", "framework/core", "driver_channels", "core",
            "command_line", "probix", "prefixctl", "haltdrv", "change_helper", "test_helper"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def folder_of(path):
    """The longest folder of the table that holds path (a path under src/), or None."""
    best = None
    for folder in MAY_INCLUDE:
        if path.startswith(folder + "/") and (best is None or len(folder) > len(best)):
            best = folder
    return best


def library_of(folder, seen_from):
    """A room of hardware/ seen from outside hardware/ is the hardware library itself."""
    if folder.startswith("hardware/") and not seen_from.startswith("hardware"):
        return "hardware"
    return folder


def faults_of(src):
    faults = []
    for file in sorted(src.rglob("*")):
        if file.suffix not in (".h", ".cpp"):
            continue
        name = file.relative_to(src).as_posix()
        layer = folder_of(name)
        if layer is None:
            faults.append(f"{name}: its folder is in no layer of the table")
            continue
        for kind, target in INCLUDE.findall(file.read_text(encoding="utf-8")):
            if kind == "<":
                if layer in GUI_FREE and target.startswith("Q"):
                    faults.append(f"{name}: includes <{target}>, but {layer}/ loads no GUI library")
                continue
            other = folder_of(target)
            if other is not None:
                other = library_of(other, layer)
            if other is None:
                faults.append(f'{name}: includes "{target}", which is in no layer of the table')
            elif other != layer and other not in MAY_INCLUDE[layer]:
                faults.append(f'{name}: includes "{target}", but {layer}/ may not include {other}/')
    return faults


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    faults = faults_of(root / "src")
    for fault in faults:
        print(fault)
    if not faults:
        print("layers: every include of src/ keeps to its layer")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
