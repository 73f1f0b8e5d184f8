# -*- coding: utf-8 -*-
# Copyright (c) 2026 The qitong-wake developers
# MIT License (see LICENSE in the source tree)
"""Running qitong-wol and reading its --json lines, shared by the modules."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json


def argument_spec(**own):
    """The module's own options and those every module takes."""
    spec = dict(
        file=dict(type="list", elements="path", aliases=["files"]),
        binary=dict(type="str", default="qitong-wol"),
    )
    spec.update(own)
    return spec


def find_binary(module):
    """The qitong-wol to run: the binary option, else the one on PATH."""
    binary = module.params.get("binary") or "qitong-wol"
    if "/" in binary:
        return binary
    return module.get_bin_path(binary, required=True)


def command(module, verb):
    """qitong-wol VERB --json with the module's target files."""
    cmd = [find_binary(module), verb, "--json"]
    for path in module.params["file"] or []:
        cmd.append("--file=" + path)
    return cmd


def json_lines(text):
    """Each line of qitong-wol's --json output, parsed; other lines skipped."""
    objects = []
    for line in (text or "").splitlines():
        line = line.strip()
        if not line.startswith("{"):
            continue
        try:
            objects.append(json.loads(line))
        except ValueError:
            pass
    return objects


def failure_message(stderr, rc):
    """qitong-wol's own message: what it printed on standard error."""
    text = (stderr or "").strip()
    return text or "qitong-wol exited with status %d" % rc


def run(module, cmd, data=None):
    """Runs cmd (data, if any, on its standard input): its exit status,
    the --json lines it printed, and the result every module returns."""
    rc, stdout, stderr = module.run_command(cmd, data=data, binary_data=True)
    return rc, json_lines(stdout), dict(rc=rc, cmd=cmd, stderr=stderr)
