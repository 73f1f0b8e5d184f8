#!/usr/bin/env python3
# Turns `qitong-wol scan --json` output, read on a segment's sender while
# its machines are on, into that segment's inventory group: the machines'
# MACs as host variables, and the sender that wakes them.
#
#   ssh sender-a qitong-wol scan --json | \
#     examples/scan_to_inventory.py segment_a sender-a >segment_a.yml
import json
import sys


def quoted(text):
    return json.dumps(text)  # a JSON string is a YAML string


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: scan_to_inventory.py GROUP SENDER <scan.json")
    group, sender = sys.argv[1], sys.argv[2]
    lines = [
        "all:",
        "  children:",
        "    sleeping:",
        "      children:",
        "        %s:" % group,
        "          vars:",
        "            wol_sender: %s" % quoted(sender),
        "          hosts:",
    ]
    seen = 0
    for text in sys.stdin:
        if not text.strip():
            continue
        host = json.loads(text)
        name = host.get("name") or host["address"]
        if host.get("conflict"):
            # Two machines claim one address: which MAC is whose is unknown.
            print("scan_to_inventory: %s skipped: an address conflict" % name,
                  file=sys.stderr)
            continue
        lines += [
            "            %s:" % quoted(name),
            "              ansible_host: %s" % quoted(host["address"]),
            "              wol_mac: %s" % quoted(host["mac"]),
            "              wol_broadcast: %s" % quoted(host["broadcast"]),
        ]
        seen += 1
    if seen == 0:
        sys.exit("scan_to_inventory: no host in the scan")
    print("\n".join(lines))


if __name__ == "__main__":
    main()
