#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright (c) 2026 The qitong-wake developers
# MIT License (see LICENSE in the source tree)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: status
short_description: Say which machines are up, or wait until they are, with qitong-wol
version_added: 1.0.0
description:
  - Runs C(qitong-wol status --json) on the managed host, which sends an
    ICMP echo request to each host, or with C(port) makes a TCP connection
    (refused by the host counts as up, since the machine answered, unless
    C(accepted_only); a refusal a router sends in its place never does).
  - With C(wait), waits until every host is up or C(timeout) passes, as
    after a M(qitong.wol.wake).
  - Fails with qitong-wol's own message and exit status when a host is
    down, listing the hosts still down when qitong-wol says nothing more.
  - Probing changes nothing, so it runs in check mode too.
extends_documentation_fragment:
  - qitong.wol.qitong_wol
options:
  host:
    description: Host names or IPv4 addresses to probe.
    type: list
    elements: str
    aliases: [hosts]
  port:
    description: Probe this TCP port instead of sending an ICMP echo.
    type: int
  wait:
    description: Wait until every host is up, or C(timeout) passes.
    type: bool
    default: false
  accepted_only:
    description:
      - With C(port), only an accepted connection is up, not a refused one
        (C(--accepted-only)). A TCP reset that a firewall on the path sends
        in the host's place cannot be told from the host's own, so after a
        wake a refusal may come before the machine is up.
      - By default true with C(wait), false without it.
    type: bool
  timeout:
    description:
      - Deadline of the whole run in seconds, 1 to 3600 (qitong-wol's
        default is two tries a second apart, or with C(wait) 60 s).
    type: int
notes:
  - Each line of a C(file)'s host is probed.
  - Supports check mode. Sets the fact C(qitong_wol_status).
seealso:
  - module: qitong.wol.wake
"""

EXAMPLES = r"""
- name: Wait until a woken machine answers, asked from its segment's sender
  qitong.wol.status:
    host: "{{ ansible_host }}"
    wait: true
    timeout: 120
  delegate_to: "{{ wol_sender }}"

- name: Which of the lab's machines have SSH up
  qitong.wol.status:
    file: /etc/qitong/lab.txt
    port: 22
  delegate_to: lab-gateway
"""

RETURN = r"""
hosts:
  description: One entry a host, as C(qitong-wol status --json) prints it.
  returned: always
  type: list
  elements: dict
  sample:
    - address: 192.0.2.21
      host: 192.0.2.21
      mac: null
      rtt_ms: 0.1
      state: up
up:
  description: The hosts that answered.
  returned: always
  type: list
  elements: str
down:
  description: The hosts that did not.
  returned: always
  type: list
  elements: str
rc:
  description: qitong-wol's exit status (0 all up, 1 any down, 2 bad input).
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


def status_command(module):
    params = module.params
    cmd = command(module, "status")
    if params["port"] is not None:
        cmd.append("--port=%d" % params["port"])
        accepted_only = params["accepted_only"]
        if accepted_only is None:
            accepted_only = params["wait"]
        if accepted_only:
            cmd.append("--accepted-only")
    if params["wait"]:
        cmd.append("--wait")
    if params["timeout"] is not None:
        cmd.append("--timeout=%d" % params["timeout"])
    cmd.append("--")
    cmd.extend(params["host"] or [])
    return cmd


def report(module, hosts, result):
    up = [h.get("host") for h in hosts if h.get("state") == "up"]
    down = [h.get("host") for h in hosts if h.get("state") != "up"]
    result.update(
        changed=False,
        hosts=hosts,
        up=up,
        down=down,
        ansible_facts=dict(qitong_wol_status=hosts),
    )
    return "%d of %d hosts down: %s" % (len(down), len(hosts), ", ".join(down))


def main():
    run_module(
        dict(
            host=dict(type="list", elements="str", aliases=["hosts"]),
            port=dict(type="int"),
            wait=dict(type="bool", default=False),
            accepted_only=dict(type="bool"),
            timeout=dict(type="int"),
        ),
        "host",
        status_command,
        report,
    )


if __name__ == "__main__":
    main()
