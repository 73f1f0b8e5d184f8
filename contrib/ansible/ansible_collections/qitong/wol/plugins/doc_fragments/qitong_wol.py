# -*- coding: utf-8 -*-
# Copyright (c) 2026 The qitong-wake developers
# MIT License (see LICENSE in the source tree)
"""The options every qitong.wol module takes."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type


class ModuleDocFragment(object):
    DOCUMENTATION = r"""
options:
  file:
    description:
      - Target files on the managed host, one target a line
        (C(MAC [NAME] [ADDRESS[:PORT]])), as C(qitong-wol scan) writes them.
    type: list
    elements: path
    aliases: [files]
  binary:
    description: The qitong-wol program to run, a path or a name on C(PATH).
    type: str
    default: qitong-wol
requirements:
  - qitong-wol on the managed host
author:
  - qitong-wake developers
"""
