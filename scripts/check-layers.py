#!/usr/bin/env python3
"""Checks that includes run down the layers and one way between rooms.

The layers, lowest first: platform, collection, startpage, interface, and the
program's main. A file may include its own layer and the ones below it, never
one above. Inside a layer the rooms (its sub-folders) may include each other
only one way: the graph of rooms of each layer has no cycle. collection and
startpage are standard C++ and include no Qt header, and their compile
commands carry none of Qt's include folders or definitions.

Usage: check-layers.py SRC_DIR [COMPILE_COMMANDS_JSON] [--graph]
Exits non-zero and names every offending include when a rule is broken;
--graph prints the room graph (one "from -> to" a line) as well.
"""
import json
import os
import re
import sys

LAYERS = ["platform", "collection", "startpage", "interface"]
MAIN_RANK = len(LAYERS)
STANDARD_LAYERS = {"collection", "startpage"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
# Qt's headers: <QString>, <QtCore/QString>, <QtCore>, <qglobal.h>.
QT_HEADER = re.compile(r'^(Q[A-Z]\w*|Qt[A-Z]\w*(/.*)?|q\w+\.h)$')


def rank_of(top):
    return LAYERS.index(top) if top in LAYERS else MAIN_RANK


def place_of(src, path):
    """(layer, room) of a file or header under src; room is '' for files
    directly in a layer's folder."""
    parts = os.path.relpath(path, src).split(os.sep)
    if parts[0] not in LAYERS:
        return ("main", "")
    room = parts[1] if len(parts) > 2 else ""
    return (parts[0], room)


def resolve(src, including, name, quoted):
    """The file under src an include names, or None for outside headers."""
    candidates = []
    if quoted:
        candidates.append(os.path.join(os.path.dirname(including), name))
    candidates.append(os.path.join(src, name))
    for c in candidates:
        if os.path.isfile(c):
            return os.path.normpath(c)
    return None


def sources(src):
    for root, _, files in os.walk(src):
        for f in sorted(files):
            if f.endswith((".h", ".cpp")):
                yield os.path.join(root, f)


def find_cycle(edges):
    """One cycle in a graph given as {node: set(nodes)}, or None."""
    state = {}
    stack = []

    def visit(n):
        state[n] = 1
        stack.append(n)
        for m in sorted(edges.get(n, ())):
            if state.get(m) == 1:
                return stack[stack.index(m):] + [m]
            if m not in state:
                found = visit(m)
                if found:
                    return found
        stack.pop()
        state[n] = 2
        return None

    for n in sorted(edges):
        if n not in state:
            found = visit(n)
            if found:
                return found
    return None


def main(argv):
    args = [a for a in argv[1:] if not a.startswith("--")]
    show_graph = "--graph" in argv
    if not args:
        print(__doc__, file=sys.stderr)
        return 2
    src = os.path.abspath(args[0])
    problems = []
    rooms = {}  # (layer, room) -> {(layer, room): first include seen}

    for path in sources(src):
        layer, room = place_of(src, path)
        rel = os.path.relpath(path, src)
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for kind, name in INCLUDE.findall(text):
            if layer in STANDARD_LAYERS and QT_HEADER.match(name):
                problems.append(f"{rel}: includes the Qt header <{name}> in the standard C++ layer {layer}")
                continue
            target = resolve(src, path, name, kind == '"')
            if target is None:
                continue
            to_layer, to_room = place_of(src, target)
            if rank_of(to_layer) > rank_of(layer):
                problems.append(f"{rel}: includes {os.path.relpath(target, src)}, from the higher layer {to_layer}")
            elif to_layer == layer and to_room != room and layer != "main":
                rooms.setdefault((layer, room), {}).setdefault(
                    (layer, to_room), f"{rel} -> {os.path.relpath(target, src)}")

    for layer in LAYERS:
        edges = {k: set(v) for k, v in rooms.items() if k[0] == layer}
        cycle = find_cycle(edges)
        if cycle:
            steps = []
            for a, b in zip(cycle, cycle[1:]):
                steps.append(f"  {a[0]}/{a[1] or '.'} -> {b[0]}/{b[1] or '.'}  ({rooms[a][b]})")
            problems.append(f"rooms of {layer} include each other in a cycle:\n" + "\n".join(steps))

    if len(args) > 1:
        with open(args[1], encoding="utf-8") as f:
            commands = json.load(f)
        for entry in commands:
            path = os.path.normpath(entry["file"])
            if not path.startswith(src + os.sep):
                continue
            layer, _ = place_of(src, path)
            if layer not in STANDARD_LAYERS:
                continue
            command = entry.get("command") or " ".join(entry.get("arguments", []))
            leaks = sorted(set(re.findall(r"-DQT_\w+|\S*/qt6\S*", command)))
            if leaks:
                problems.append(f"{os.path.relpath(path, src)}: compiled with Qt's {' '.join(leaks)}")

    if show_graph:
        for (layer, room), targets in sorted(rooms.items()):
            for (to_layer, to_room) in sorted(targets):
                print(f"{layer}/{room or '.'} -> {to_layer}/{to_room or '.'}")
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
