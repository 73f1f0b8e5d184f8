# -*- coding: utf-8 -*-
# Copyright (c) 2026 The qitong-wake developers
# MIT License (see LICENSE in the source tree)
"""Running qitong-wol and reading its --json lines: the modules' common run."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json

from ansible.module_utils.basic import AnsibleModule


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


def failure_message(stderr, rc, fallback=None):
    """qitong-wol's own message: what it printed on standard error, else
    the module's fallback, else the exit status."""
    text = (stderr or "").strip()
    return text or fallback or "qitong-wol exited with status %d" % rc


def run(module, cmd, data=None):
    """Runs cmd (data, if any, on its standard input): its exit status,
    the --json lines it printed, and the result every module returns."""
    rc, stdout, stderr = module.run_command(cmd, data=data, binary_data=True)
    return rc, json_lines(stdout), dict(rc=rc, cmd=cmd, stderr=stderr)


def run_module(options, targets, build_command, report, stdin=None):
    """A module's whole run: its own options and those every module takes,
    at least one of `targets` or file, check mode. Runs build_command(module)
    (the option named by `stdin`, if any, on qitong-wol's standard input);
    report(module, objects, result) adds the module's own results and may
    give the message of a failure qitong-wol said nothing about."""
    module = AnsibleModule(
        argument_spec=argument_spec(**options),
        required_one_of=[(targets, "file")],
        supports_check_mode=True,
    )
    data = module.params[stdin] if stdin else None
    rc, objects, result = run(module, build_command(module), data=data)
    fallback = report(module, objects, result)
    if rc != 0:
        module.fail_json(
            msg=failure_message(result["stderr"], rc, fallback), **result
        )
    module.exit_json(**result)
