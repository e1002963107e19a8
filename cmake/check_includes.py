#!/usr/bin/env python3
"""Fails when a source includes a header of a library that its own target does not reach through
its links (directly or through the links of those libraries).

Usage: check_includes.py <build>/qz_targets.json <source root>

The build writes the map of targets (folder, sources, direct links). A header belongs to the targets
whose sources list it; a header of the tree that no target lists is an error too, since nothing
would then check who may include it.
"""
import json
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def main():
    targets = json.load(open(sys.argv[1], encoding="utf-8"))
    root = os.path.realpath(sys.argv[2])
    tests_root = os.path.join(root, "tests")

    # A header may be listed by several targets (a fixture shared by two test programs).
    owner = {}
    for name, t in targets.items():
        for src in t["sources"]:
            owner.setdefault(os.path.realpath(src), set()).add(name)

    reach_cache = {}

    def reach(name):
        if name not in reach_cache:
            reach_cache[name] = {name}
            seen = {name}
            todo = [name]
            while todo:
                for dep in targets.get(todo.pop(), {}).get("links", []):
                    if dep not in seen:
                        seen.add(dep)
                        todo.append(dep)
            reach_cache[name] = seen
        return reach_cache[name]

    errors = []
    for name, t in sorted(targets.items()):
        allowed = reach(name)
        for src in t["sources"]:
            src = os.path.realpath(src)
            if not os.path.isfile(src):
                continue
            text = open(src, encoding="utf-8", errors="replace").read()
            for inc in INCLUDE.findall(text):
                cands = [os.path.join(os.path.dirname(src), inc), os.path.join(root, inc),
                         os.path.join(tests_root, inc)]
                found = next((os.path.realpath(c) for c in cands if os.path.isfile(c)), None)
                if found is None or not found.startswith(root + os.sep):
                    continue  # generated (ui_*.h, moc) or outside the tree
                rel = os.path.relpath(found, root)
                if rel.startswith("build" + os.sep):
                    continue
                libs = owner.get(found)
                if libs is None:
                    errors.append(f"{os.path.relpath(src, root)}: includes {rel}, which no target lists")
                elif not (libs & allowed):
                    errors.append(f"{os.path.relpath(src, root)} ({name}): includes {rel} of "
                                  f"{', '.join(sorted(libs))}, which {name} does not link")
    for e in errors:
        print(e)
    if errors:
        print(f"{len(errors)} include(s) across layers or of unlisted headers")
        return 1
    print(f"Includes follow the links in {len(targets)} targets.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
