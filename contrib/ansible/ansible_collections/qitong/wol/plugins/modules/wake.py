#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright (c) 2026 The qitong-wake developers
# MIT License (see LICENSE in the source tree)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: wake
short_description: Send Wake-on-LAN packets with qitong-wol
version_added: 1.0.0
description:
  - Runs C(qitong-wol send --json) on the managed host, which is usually a
    sender host in the sleeping machines' segment, reached with
    C(delegate_to). A wake packet is a broadcast and does not cross a
    router, so each segment needs a sender of its own.
  - Every target is checked before anything is sent; a bad one stops them
    all, and the task fails with qitong-wol's own message and exit status.
  - In check mode it runs C(--dry-run) and reports what would be sent.
extends_documentation_fragment:
  - qitong.wol.qitong_wol
options:
  mac:
    description:
      - MAC addresses (or C(/etc/ethers) names) of the machines to wake, in
        any form qitong-wol reads (C(00:11:22:33:44:55),
        C(00-11-22-33-44-55), C(0011.2233.4455), C(001122334455)).
    type: list
    elements: str
    aliases: [macs]
  to:
    description:
      - IPv4 address or host name to send to; by default 255.255.255.255,
        or the C(interface)'s broadcast address.
    type: str
  port:
    description: UDP port, 1 to 65535 (qitong-wol's default is 9).
    type: int
  interface:
    description: Network interface to send on.
    type: str
  count:
    description: Send each packet this many times, 1 to 100.
    type: int
  interval:
    description: Pause between repeats, in milliseconds.
    type: int
  password:
    description:
      - SecureOn password, 4 bytes dotted decimal or 6 bytes hexadecimal.
      - Given to qitong-wol on its standard input (C(--password-file -)),
        never on its command line, where every local user could read it;
        qitong-wol never shows it in a message, even when it refuses it.
    type: str
  raw:
    description:
      - Send an Ethernet frame of EtherType 0x0842 on C(interface) (root).
    type: bool
    default: false
  ipv6:
    description: Send to the all-nodes group ff02::1 on C(interface).
    type: bool
    default: false
notes:
  - Supports check mode. Sets the fact C(qitong_wol_sent).
seealso:
  - module: qitong.wol.status
"""

EXAMPLES = r"""
- name: Wake a machine from its segment's sender host
  qitong.wol.wake:
    mac: "{{ wol_mac }}"
  delegate_to: "{{ wol_sender }}"

- name: Wake every machine a scan listed, three times each
  qitong.wol.wake:
    file: /etc/qitong/lab.txt
    count: 3
  delegate_to: lab-gateway
"""

RETURN = r"""
datagrams:
  description:
    - One entry a datagram, as C(qitong-wol send --json) prints it.
  returned: always
  type: list
  elements: dict
  sample:
    - address: 255.255.255.255
      bytes: 102
      from_port: 40211
      host: null
      interface: null
      mac: "00:11:22:33:44:55"
      port: 9
      result: sent
      round: 1
      transport: udp
rc:
  description: qitong-wol's exit status (0 sent, 1 a send failed, 2 bad input).
  returned: always
  type: int
cmd:
  description: The command run, as a list.
  returned: always
  type: list
  elements: str
stderr:
  description: What qitong-wol printed on standard error.
  returned: always
  type: str
"""

from ansible_collections.qitong.wol.plugins.module_utils.qitong_wol import (
    command,
    run_module,
)


def send_command(module):
    params = module.params
    cmd = command(module, "send")
    if module.check_mode:
        cmd.append("--dry-run")
    valued = (
        ("to", "--to"),
        ("port", "--port"),
        ("interface", "--interface"),
        ("count", "--count"),
        ("interval", "--interval"),
    )
    for name, option in valued:
        if params[name] is not None:
            cmd.append("%s=%s" % (option, params[name]))
    if params["password"] is not None:
        # On standard input: a command line is public on its host.
        cmd.append("--password-file=-")
    if params["raw"]:
        cmd.append("--raw")
    if params["ipv6"]:
        cmd.append("--ipv6")
    # What follows "--" is a target, never an option.
    cmd.append("--")
    cmd.extend(params["mac"] or [])
    return cmd


def report(module, datagrams, result):
    went = "would-send" if module.check_mode else "sent"
    result.update(
        changed=any(d.get("result") == went for d in datagrams),
        datagrams=datagrams,
        ansible_facts=dict(qitong_wol_sent=datagrams),
    )


def main():
    run_module(
        dict(
            mac=dict(type="list", elements="str", aliases=["macs"]),
            to=dict(type="str"),
            port=dict(type="int"),
            interface=dict(type="str"),
            count=dict(type="int"),
            interval=dict(type="int"),
            password=dict(type="str", no_log=True),
            raw=dict(type="bool", default=False),
            ipv6=dict(type="bool", default=False),
        ),
        "mac",
        send_command,
        report,
        stdin="password",
    )


if __name__ == "__main__":
    main()
