#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The rooms of src/ are layers: a file includes headers of its own room and
of rooms below it only, never of a room above it or beside it, and a room's
libraries link the libraries of rooms below it only (target_link_libraries
in its CMakeLists.txt); the logic rooms include no platform header (only the
C++ standard library, and the listing its JSON library), link no platform
library and hold no #if on the platform the build is for (_WIN32,
__linux__ and the like); and the rooms' graph of includes and links has no
cycle.

  check_layers.py SRC_DIR      check the tree; exit status 1 with every fault
  check_layers.py --self-test  the check catches a wrong include, a wrong
                               link, a platform header, library or #if in a
                               logic room and a cycle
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
# The libraries a logic room may link besides the rooms below it: the build's
# warning settings, and the libraries a room is made with.
LINKED_SETTINGS = {"vastrel_warnings"}
ROOM_LINKS = {"listing": {"nlohmann_json::nlohmann_json"}}
# What names the platform the build is for in a preprocessor condition.
PLATFORM_MACROS = ("_WIN32", "_WIN64", "WIN32", "__WIN32__", "__MINGW32__", "__MINGW64__", "__CYGWIN__", "_MSC_VER",
                   "__linux__", "__linux", "__gnu_linux__", "__unix__", "__unix", "__APPLE__", "__MACH__",
                   "__FreeBSD__", "__NetBSD__", "__OpenBSD__", "__ANDROID__", "_POSIX_VERSION")

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
CONDITION = re.compile(r"^\s*#\s*(?:if|ifdef|ifndef|elif|elifdef|elifndef)\b(.*)")
PLATFORM_MACRO = re.compile(r"\b(" + "|".join(re.escape(name) for name in PLATFORM_MACROS) + r")\b")
TARGET = re.compile(r"\badd_(?:library|executable)\s*\(\s*([A-Za-z0-9_.+-]+)")
LINK_KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "LINK_PUBLIC", "LINK_PRIVATE", "LINK_INTERFACE_LIBRARIES"}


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


def cmake_text(path):
    """The CMake file without its comments."""
    lines = []
    with open(path, encoding="utf-8") as source:
        for line in source:
            quoted = False
            for at, c in enumerate(line):
                if c == '"':
                    quoted = not quoted
                elif c == "#" and not quoted:
                    line = line[:at] + "\n"
                    break
            lines.append(line)
    return "".join(lines)


def calls(text, command):
    """The argument lists of every call of the command, as words."""
    found = []
    for match in re.finditer(r"\b" + command + r"\s*\(", text):
        depth, at = 1, match.end()
        while at < len(text) and depth:
            depth += {"(": 1, ")": -1}.get(text[at], 0)
            at += 1
        found.append((text.count("\n", 0, match.start()) + 1, text[match.end():at - 1].split()))
    return found


def judge_edge(faults, edges, what, room, target):
    """Records that room uses target (an include or a link), and a fault when target is not below it."""
    edges.setdefault(room, set()).add(target)
    if layer_of(target) > layer_of(room):
        faults.append(f"{what}, a room above it")
    elif layer_of(target) == layer_of(room):
        faults.append(f"{what}, a room beside it")


def check_links(src, faults, edges):
    """The rooms' libraries link the rooms below them only; a logic room links
    no platform library."""
    owner = {}  # target -> the room whose CMakeLists.txt makes it, or None outside every room
    files = {}
    for directory, _, names in sorted(os.walk(src)):
        if "CMakeLists.txt" not in names:
            continue
        relative = os.path.relpath(directory, src).replace(os.sep, "/")
        room = room_of_path(relative + "/CMakeLists.txt") if relative not in (".", "platform") else None
        text = cmake_text(os.path.join(directory, "CMakeLists.txt"))
        files[relative] = (room, text)
        for match in TARGET.finditer(text):
            owner[match.group(1)] = room
    for relative, (room, text) in sorted(files.items()):
        if room is None:
            continue
        if layer_of(room) is None:
            faults.append(f"{relative}/CMakeLists.txt: room {room} is in no layer of the table")
            continue
        for number, words in calls(text, "target_link_libraries"):
            where = f"{relative}/CMakeLists.txt:{number}"
            for item in words[1:]:
                if item in LINK_KEYWORDS or item.startswith("$<"):
                    continue
                if item not in owner:
                    if room in LOGIC_ROOMS and item not in LINKED_SETTINGS | ROOM_LINKS.get(room, set()):
                        faults.append(f"{where}: the logic room {room} links the platform library {item}")
                    continue
                target = owner[item]
                if target is None:
                    faults.append(f"{where}: {room} links {item}, which is no room's library")
                    continue
                if target == room or layer_of(target) is None:
                    continue
                judge_edge(faults, edges, f"{where}: {room} links {item} of {target}", room, target)


def check(src):
    faults = []
    edges = {}
    check_links(src, faults, edges)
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
                    condition = CONDITION.match(line)
                    if condition and room in LOGIC_ROOMS:
                        macro = PLATFORM_MACRO.search(condition.group(1))
                        if macro:
                            faults.append(f"{relative}:{number}: the logic room {room} holds a platform #if "
                                          f"({macro.group(1)})")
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
                    judge_edge(faults, edges, f'{where}: {room} includes "{header}" of {target}', room, target)
    cycle = find_cycle(edges)
    if cycle:
        faults.append("the rooms include or link each other in a cycle: " + " -> ".join(cycle))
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
        "a link to a room above": {
            "model/CMakeLists.txt": "add_library(vastrel_model STATIC a.cpp)\n"
                                    "target_link_libraries(vastrel_model PUBLIC vastrel_core\n"
                                    "                      vastrel_screen)  # the upward link\n",
            "screen/CMakeLists.txt": "add_library(vastrel_screen STATIC b.cpp)\n",
            "core/CMakeLists.txt": "add_library(vastrel_core STATIC c.cpp)\n"},
        "a link to a room beside": {
            "platform/sdl/CMakeLists.txt": "add_library(vastrel_sdl STATIC a.cpp)\n"
                                           "target_link_libraries(vastrel_sdl PRIVATE vastrel_terminal)\n",
            "platform/terminal/CMakeLists.txt": "add_library(vastrel_terminal STATIC b.cpp)\n"},
        "a platform library in a logic room": {
            "disk/CMakeLists.txt": "add_library(vastrel_disk STATIC a.cpp)\n"
                                   "target_link_libraries(vastrel_disk PRIVATE vastrel_warnings ${CMAKE_DL_LIBS})\n"},
        "a link to no room's library": {
            "platform/CMakeLists.txt": "add_library(vastrel_platform INTERFACE)\n",
            "platform/linux/CMakeLists.txt": "add_executable(vastrel main.cpp)\n"
                                             "target_link_libraries(vastrel PRIVATE vastrel_platform)\n"},
        "a linked cycle": {
            "disk/CMakeLists.txt": "add_library(vastrel_disk STATIC a.cpp)\n"
                                   "target_link_libraries(vastrel_disk PUBLIC vastrel_model)\n",
            "model/CMakeLists.txt": "add_library(vastrel_model STATIC b.cpp)\n"
                                    "target_link_libraries(vastrel_model PUBLIC vastrel_disk)\n"},
        "a platform #if": {"program/a.cpp": "#include <string>\n#if defined(_WIN32)\n#endif\n"},
        "a platform #ifdef": {"screen/a.h": "#ifdef __linux__\n#endif\n"},
        "a platform #elif": {"core/a.h": "#if 0\n#elif defined(__APPLE__) || FOO\n#endif\n"},
    }
    expected = {"a room above": "a room above it", "a room beside": "a room beside it",
                "a platform header": "platform header <unistd.h>", "a cycle": "cycle: disk -> model -> disk",
                "a room in no layer": "in no layer",
                "a link to a room above": "model/CMakeLists.txt:2: model links vastrel_screen of screen, a room above it",
                "a link to a room beside": "sdl links vastrel_terminal of platform/terminal, a room beside it",
                "a platform library in a logic room": "the logic room disk links the platform library ${CMAKE_DL_LIBS}",
                "a link to no room's library": "links vastrel_platform, which is no room's library",
                "a linked cycle": "cycle: disk -> model -> disk",
                "a platform #if": "program/a.cpp:2: the logic room program holds a platform #if (_WIN32)",
                "a platform #ifdef": "the logic room screen holds a platform #if (__linux__)",
                "a platform #elif": "the logic room core holds a platform #if (__APPLE__)"}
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
        os.makedirs(os.path.join(clean, "platform", "linux"))
        with open(os.path.join(clean, "screen", "a.cpp"), "w", encoding="utf-8") as out:
            out.write('#include <string>\n#include "model/b.h"\n#if VASTREL_SOMETHING\n#endif\n')
        open(os.path.join(clean, "model", "b.h"), "w", encoding="utf-8").close()
        with open(os.path.join(clean, "screen", "CMakeLists.txt"), "w", encoding="utf-8") as out:
            out.write("# vastrel_platform is not linked here\nadd_library(vastrel_screen STATIC a.cpp)\n"
                      "target_link_libraries(vastrel_screen PUBLIC vastrel_model PRIVATE vastrel_warnings)\n")
        with open(os.path.join(clean, "model", "CMakeLists.txt"), "w", encoding="utf-8") as out:
            out.write("add_library(vastrel_model STATIC b.cpp)\n")
        with open(os.path.join(clean, "platform", "linux", "CMakeLists.txt"), "w", encoding="utf-8") as out:
            out.write("add_library(vastrel_linux STATIC c.cpp)\n"
                      "target_link_libraries(vastrel_linux PUBLIC vastrel_screen Intl::Intl $<BOOL:x> ${CMAKE_DL_LIBS})\n"
                      '#if defined(_WIN32) in a platform room\n')
        if check(clean):
            print(f"FAIL: a tree that keeps to its layers is faulted: {check(clean)}")
            failed = True
    if not failed:
        print("PASS: a wrong include, a wrong link, a platform header, library or #if in a logic room and a cycle "
              "are caught")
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
        print("PASS: every include and link of src/ keeps to the layers, and no logic room holds a platform #if")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
