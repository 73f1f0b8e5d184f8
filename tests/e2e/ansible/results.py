# A callback plugin for tests/e2e/ansible_fleet_e2e.sh: one line a task
# and host in the file named by QITONG_ANSIBLE_RESULTS, TASK|HOST|STATE|WHAT,
# where TASK is the task name's first word, STATE ok, changed, failed,
# skipped or unreachable, and WHAT the datagrams a wake reports, else msg.
from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
name: results
type: aggregate
short_description: one line a task and host, for the fleet test
description: Writes TASK|HOST|STATE|WHAT lines to $QITONG_ANSIBLE_RESULTS.
requirements:
  - enabled in callbacks_enabled
"""

import os

from ansible.plugins.callback import CallbackBase


class CallbackModule(CallbackBase):
    CALLBACK_VERSION = 2.0
    CALLBACK_TYPE = "aggregate"
    CALLBACK_NAME = "results"
    CALLBACK_NEEDS_ENABLED = True

    def _write(self, result, state):
        r = result._result
        what = r.get("msg", "") if isinstance(r.get("msg", ""), str) else str(r["msg"])
        if "datagrams" in r and state != "failed":
            what = " ".join(
                "%s %s %s:%s %s" % (d["result"], d["mac"], d["address"], d["port"], d["bytes"])
                for d in r["datagrams"]
            )
        if state == "failed" and r.get("rc") is not None:
            what += " (rc %s)" % r["rc"]
        name = (result._task.get_name() or "").split()
        line = "%s|%s|%s|%s\n" % (
            name[0] if name else "",
            result._host.get_name(),
            state,
            " ".join(what.split()),
        )
        with open(os.environ["QITONG_ANSIBLE_RESULTS"], "a") as out:
            out.write(line)

    def v2_runner_on_ok(self, result):
        self._write(result, "changed" if result._result.get("changed") else "ok")

    def v2_runner_on_failed(self, result, ignore_errors=False):
        self._write(result, "failed")

    def v2_runner_on_skipped(self, result):
        self._write(result, "skipped")

    def v2_runner_on_unreachable(self, result):
        self._write(result, "unreachable")
