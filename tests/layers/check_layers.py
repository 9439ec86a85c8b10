#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The rooms of src/ are layers: a file includes headers of its own room and
of rooms below it only, never of a room above it or beside it; the logic
rooms include no platform header (only the C++ standard library, and the
listing its JSON library); and the rooms' include graph has no cycle.

  check_layers.py SRC_DIR      check the tree; exit status 1 with every fault
  check_layers.py --self-test  the check catches a wrong include, a platform
                               header in a logic room and a cycle
"""

import os
import re
import sys
import tempfile

# The layers, bottom first: a room may include the rooms of a lower layer.
# Rooms of one layer stand beside each other and include none of each other.
LAYERS = [
    ["core"],
    ["model"],
    ["disk"],
    ["screen", "listing"],
    ["program"],
    ["platform/common", "platform/posix"],
    ["platform/sdl", "platform/terminal", "platform/win32"],
    ["platform/linux"],
]
# The rooms that hold the program's logic: no window system, no operating
# system interface, only the interfaces the platform rooms implement.
LOGIC_ROOMS = ["core", "model", "disk", "screen", "listing", "program"]
# The headers a logic room may include with <...>: the C++ standard
# library's, and the libraries a room is made with.
STANDARD_HEADERS = set("""
    algorithm any array atomic bit bitset cassert cctype cerrno cfloat charconv chrono cinttypes climits clocale
    cmath compare concepts cstddef cstdint cstdio cstdlib cstring ctime cwchar deque exception filesystem
    functional initializer_list iomanip ios iosfwd iostream istream iterator limits list map memory mutex
    new numeric optional ostream queue random ranges ratio regex set source_location span sstream stack
    stdexcept string string_view system_error tuple type_traits typeinfo unordered_map unordered_set utility
    variant vector version
""".split())
ROOM_LIBRARIES = {"listing": {"nlohmann/json.hpp"}}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(room):
    for number, rooms in enumerate(LAYERS):
        if room in rooms:
            return number
    return None


def room_of_path(path):
    """The room of a path relative to src/ ("platform/sdl/x.h" -> "platform/sdl")."""
    parts = path.split("/")
    if len(parts) < 2:
        return None
    return "/".join(parts[:2]) if parts[0] == "platform" else parts[0]


def check(src):
    faults = []
    edges = {}
    for directory, _, files in sorted(os.walk(src)):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(directory, name)
            relative = os.path.relpath(path, src).replace(os.sep, "/")
            room = room_of_path(relative)
            if layer_of(room) is None:
                faults.append(f"{relative}: room {room} is in no layer of the table")
                continue
            with open(path, encoding="utf-8") as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    kind, header = match.groups()
                    where = f"{relative}:{number}"
                    if kind == "<":
                        if room in LOGIC_ROOMS and header not in STANDARD_HEADERS | ROOM_LIBRARIES.get(room, set()):
                            faults.append(f"{where}: the logic room {room} includes the platform header <{header}>")
                        continue
                    target = room_of_path(header)
                    if target is None or layer_of(target) is None:
                        faults.append(f'{where}: "{header}" is no header of a room')
                        continue
                    if target == room:
                        continue
                    edges.setdefault(room, set()).add(target)
                    if layer_of(target) > layer_of(room):
                        faults.append(f'{where}: {room} includes "{header}" of {target}, a room above it')
                    elif layer_of(target) == layer_of(room):
                        faults.append(f'{where}: {room} includes "{header}" of {target}, a room beside it')
    cycle = find_cycle(edges)
    if cycle:
        faults.append("the rooms include each other in a cycle: " + " -> ".join(cycle))
    return faults


def find_cycle(edges):
    """A cycle of rooms that include each other, as the rooms along it, or None."""
    done = set()

    def visit(trail):
        for target in sorted(edges.get(trail[-1], ())):
            if target in trail:
                return trail[trail.index(target):] + [target]
            if target not in done:
                found = visit(trail + [target])
                if found:
                    return found
        done.add(trail[-1])
        return None

    for room in sorted(edges):
        found = None if room in done else visit([room])
        if found:
            return found
    return None


def self_test():
    """A tree of a few files for each fault the check must find."""
    cases = {
        "a room above": {"model/mbr.h": '#include "screen/text_screen.h"\n', "screen/text_screen.h": ""},
        "a room beside": {"platform/sdl/a.cpp": '#include "platform/terminal/b.h"\n', "platform/terminal/b.h": ""},
        "a platform header": {"disk/a.cpp": "#include <unistd.h>\n"},
        "a cycle": {"disk/a.h": '#include "model/b.h"\n', "model/b.h": '#include "disk/a.h"\n'},
        "a room in no layer": {"gadgets/a.h": ""},
    }
    expected = {"a room above": "a room above it", "a room beside": "a room beside it",
                "a platform header": "platform header <unistd.h>", "a cycle": "cycle: disk -> model -> disk",
                "a room in no layer": "in no layer"}
    failed = False
    with tempfile.TemporaryDirectory() as scratch:
        for name, files in cases.items():
            tree = os.path.join(scratch, name.replace(" ", "-"))
            for path, text in files.items():
                os.makedirs(os.path.dirname(os.path.join(tree, path)), exist_ok=True)
                with open(os.path.join(tree, path), "w", encoding="utf-8") as out:
                    out.write(text)
            faults = check(tree)
            if not any(expected[name] in fault for fault in faults):
                print(f"FAIL: {name} is not caught: {faults}")
                failed = True
        clean = os.path.join(scratch, "clean")
        os.makedirs(os.path.join(clean, "screen"))
        os.makedirs(os.path.join(clean, "model"))
        with open(os.path.join(clean, "screen", "a.cpp"), "w", encoding="utf-8") as out:
            out.write('#include <string>\n#include "model/b.h"\n')
        open(os.path.join(clean, "model", "b.h"), "w", encoding="utf-8").close()
        if check(clean):
            print(f"FAIL: a tree that keeps to its layers is faulted: {check(clean)}")
            failed = True
    if not failed:
        print("PASS: a wrong include, a platform header in a logic room and a cycle are caught")
    return 1 if failed else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    faults = check(sys.argv[1])
    for fault in faults:
        print("FAULT: " + fault)
    if not faults:
        print("PASS: every include of src/ keeps to the layers")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
