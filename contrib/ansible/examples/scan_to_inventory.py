#!/usr/bin/env python3
# Turns `qitong-wol scan --json` output, read on a segment's sender while
# its machines are on, into that segment's inventory group: the machines'
# MACs as host variables, and the sender that wakes them.
#
#   ssh sender-a qitong-wol scan --json | \
#     examples/scan_to_inventory.py [-i INVENTORY]... segment_a sender-a \
#     >segment_a.yml
#
# A machine's inventory name is its scanned name only when that is a plain
# host name (letters, digits, hyphens, dots: a reverse lookup may give
# anything, "{{ lookup('pipe', ...) }}" included, which Ansible would
# evaluate) and no host or group of the inventory the group joins already
# has it (which would hand that host's variables to the scanned machine);
# else its address. That inventory is the -i files given, as they will be
# given to ansible-playbook, or else the one Ansible is configured with
# (ANSIBLE_INVENTORY, ansible.cfg); ansible-inventory reads it where it is
# installed, and otherwise the files are read as far as they can be.
import json
import os
import re
import shutil
import subprocess
import sys

LABEL = r"[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
HOST_NAME = re.compile(r"%s(?:\.%s)*" % (LABEL, LABEL))
IPV4 = re.compile(r"[0-9]+(?:\.[0-9]+){3}")


def quoted(text):
    return json.dumps(text)  # a JSON string is a YAML string


def usable(name):
    """Whether a scanned name may be an inventory host name."""
    return (isinstance(name, str) and len(name) <= 253 and
            HOST_NAME.fullmatch(name) is not None and
            IPV4.fullmatch(name) is None)


def names_listed(listing):
    """Host and group names in ansible-inventory --list's output."""
    names = set(listing.get("_meta", {}).get("hostvars", {}))
    for group, content in listing.items():
        if group == "_meta":
            continue
        names.add(group)
        if isinstance(content, dict):
            names.update(content.get("hosts", []))
    return names


def names_in_yaml(tree, names):
    if not isinstance(tree, dict):
        return
    for group, content in tree.items():
        names.add(str(group))
        if not isinstance(content, dict):
            continue
        names.update(str(h) for h in (content.get("hosts") or {}))
        names_in_yaml(content.get("children") or {}, names)


def names_in_file(path):
    """What can be read of an inventory file without Ansible: YAML (with
    PyYAML) or INI's host and group names."""
    names = set()
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except OSError as error:
        print("scan_to_inventory: cannot read %s: %s" % (path, error.strerror),
              file=sys.stderr)
        return names
    try:
        import yaml  # pylint: disable=import-outside-toplevel
        tree = yaml.safe_load(text)
        if isinstance(tree, dict):
            names_in_yaml(tree, names)
            return names
    except Exception:  # pylint: disable=broad-except
        pass  # not YAML, or no PyYAML: read it as INI
    for line in text.splitlines():
        line = line.strip()
        if not line or line[0] in "#;":
            continue
        if line.startswith("["):
            names.add(line.strip("[]").split(":")[0])
        else:
            names.add(line.split()[0])
    return names


def inventory_names(sources):
    """Every host and group name of the inventory the group will join."""
    if shutil.which("ansible-inventory"):
        cmd = ["ansible-inventory", "--list"]
        for source in sources:
            cmd += ["-i", source]
        try:
            listed = subprocess.run(cmd, check=True, capture_output=True,
                                    text=True, timeout=120)
            return names_listed(json.loads(listed.stdout))
        except (subprocess.SubprocessError, OSError, ValueError) as error:
            print("scan_to_inventory: ansible-inventory failed (%s); reading "
                  "the files instead" % error, file=sys.stderr)
    if not sources:
        sources = [s for s in os.environ.get("ANSIBLE_INVENTORY", "").split(",")
                   if s]
    names = set()
    for source in sources:
        if os.path.isfile(source):
            names |= names_in_file(source)
    return names


def main():
    args = sys.argv[1:]
    sources = []
    while len(args) >= 2 and args[0] in ("-i", "--inventory"):
        sources.append(args[1])
        args = args[2:]
    if len(args) != 2:
        sys.exit("usage: scan_to_inventory.py [-i INVENTORY]... GROUP SENDER "
                 "<scan.json")
    group, sender = args
    # The group may be one the inventory has (its hosts are added to it),
    # but no machine may take a name of either.
    taken = inventory_names(sources) | {group, sender}
    lines = [
        "all:",
        "  children:",
        "    sleeping:",
        "      children:",
        "        %s:" % quoted(group),
        "          vars:",
        "            wol_sender: %s" % quoted(sender),
        "          hosts:",
    ]
    seen = 0
    for text in sys.stdin:
        if not text.strip():
            continue
        host = json.loads(text)
        address = host["address"]
        if host.get("conflict"):
            # Two machines claim one address: which MAC is whose is unknown.
            print("scan_to_inventory: %s skipped: an address conflict" %
                  address, file=sys.stderr)
            continue
        name = host.get("name")
        if not usable(name) or name in taken:
            if name:
                print("scan_to_inventory: %s is named by its address: %s %s" %
                      (address, quoted(name),
                       "is in the inventory already" if usable(name)
                       else "is not a plain host name"), file=sys.stderr)
            name = address
        if name in taken:
            print("scan_to_inventory: %s skipped: the inventory already has "
                  "a host of that name" % address, file=sys.stderr)
            continue
        taken.add(name)
        lines += [
            "            %s:" % quoted(name),
            "              ansible_host: %s" % quoted(address),
            "              wol_mac: %s" % quoted(host["mac"]),
            "              wol_broadcast: %s" % quoted(host["broadcast"]),
        ]
        seen += 1
    if seen == 0:
        sys.exit("scan_to_inventory: no host in the scan")
    print("\n".join(lines))


if __name__ == "__main__":
    main()
