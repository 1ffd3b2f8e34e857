"""Compares the advanced properties probix offers for a host interface with what ethtool reports
as changeable: every changeable offload, ring and channel count is offered, nothing fixed is.
Usage: host_params_check.py PARAMS_JSON_FILE INTERFACE"""
import json
import re
import subprocess
import sys

# ethtool prints some features under older names; the kernel's are the properties' names.
OLD_NAMES = {
    "rx-checksumming": "rx-checksum",
    "generic-receive-offload": "rx-gro",
    "generic-segmentation-offload": "tx-generic-segmentation",
    "large-receive-offload": "rx-lro",
    "rx-vlan-offload": "rx-vlan-hw-parse",
    "tx-vlan-offload": "tx-vlan-hw-insert",
    "ntuple-filters": "rx-ntuple-filter",
    "receive-hashing": "rx-hashing",
}
# ethtool's maximums beside the properties they make.
MAXIMUMS = {
    "-g": {"RX": "ReceiveBuffers", "TX": "TransmitBuffers"},
    "-l": {"RX": "ReceiveChannels", "TX": "TransmitChannels", "Combined": "CombinedChannels"},
}


def ethtool(*args):
    return subprocess.run(["ethtool", *args], capture_output=True, text=True).stdout


def main():
    params_file, interface = sys.argv[1], sys.argv[2]
    with open(params_file) as f:
        offered = {p["name"]: p for p in json.load(f)}
    wrong = []
    features = json.loads(ethtool("--json", "-k", interface))[0]
    for name, state in features.items():
        if not isinstance(state, dict) or state.get("fixed") is None:
            continue  # the interface's name, or a group of features
        name = OLD_NAMES.get(name, name)
        if state["fixed"] and name in offered:
            wrong.append(f"fixed {name} is offered")
        if not state["fixed"] and name not in offered:
            wrong.append(f"changeable {name} is not offered")
    for option, names in MAXIMUMS.items():
        text = ethtool(option, interface)
        maximums = text.split("Current hardware settings:")[0]
        for label, param in names.items():
            found = re.search(rf"^{label}:\s+(\S+)", maximums, re.M)
            maximum = int(found.group(1)) if found and found.group(1).isdigit() else 0
            if maximum > 0 and offered.get(param, {}).get("max") != maximum:
                wrong.append(f"{param} does not go up to ethtool's {maximum}")
            if maximum == 0 and param in offered:
                wrong.append(f"{param} is offered, ethtool has no {label} maximum")
    print("\n".join(wrong) if wrong else f"{interface}: {len(offered)} properties as ethtool has them")
    return 1 if wrong else 0


sys.exit(main())
