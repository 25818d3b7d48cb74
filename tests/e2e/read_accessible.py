#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Lanternmoss developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Prints what a screen reader learns over AT-SPI about the windows of one
application: a line per object that has a name or a description, as
role<TAB>name<TAB>description (line breaks written as \\n).
read_accessible.py <application name> [seconds to wait for it]"""

import sys
import time

import pyatspi


def walk(node, depth=0):
    if node is None or depth > 20:
        return
    name = node.name or ""
    description = node.description or ""
    if name or description:
        print("\t".join([node.getRoleName(), name, description.replace("\n", "\\n")]), flush=True)
    for index in range(node.childCount):
        walk(node.getChildAtIndex(index), depth + 1)


def main():
    wanted = sys.argv[1]
    deadline = time.monotonic() + (float(sys.argv[2]) if len(sys.argv) > 2 else 15)
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            application = desktop.getChildAtIndex(index)
            if application is not None and application.name == wanted and application.childCount > 0:
                walk(application)
                return 0
        time.sleep(0.2)
    print(f"no application named {wanted} on the accessibility bus", file=sys.stderr)
    return 1


sys.exit(main())
