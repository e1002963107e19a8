"""The README's commands are real: every command line of its code blocks names a script or program
of the tree, each `scripts/run NAME` a program that exists, each option a script or program takes;
the quick ones run (the generator's --help).

Usage: readme_commands.py TREE YLFGEN
"""
import os
import re
import subprocess
import sys

tree, ylfgen = sys.argv[1], sys.argv[2]
readme = open(os.path.join(tree, "README.md"), encoding="utf-8").read()
blocks = re.findall(r"```\n(.*?)```", readme, re.S)
# Inline code that starts with a script or a built program (file names such as scripts/deps.txt
# are no commands, nor are folders: a built program is named with its arguments).
inline = [
    c
    for c in re.findall(r"`((?:scripts|build)/[^`]+)`", readme)
    if not re.search(r"\.(txt|md)$", c.split()[0]) and (c.startswith("scripts/") or " " in c)
]
lines = [l.split("#")[0].strip() for b in blocks for l in b.splitlines()] + inline
lines = [l for l in lines if l]
failures = []
checked = 0
for line in lines:
    words = line.split()
    if words[0] in ("xvfb-run",):
        words = [w for w in words[1:] if not w.startswith("-")]
    cmd = words[0]
    checked += 1
    if cmd.startswith("scripts/"):
        path = os.path.join(tree, cmd)
        if not (os.path.isfile(path) and os.access(path, os.X_OK)):
            failures.append(f"{line}: {cmd} is not an executable script")
            continue
        text = open(path, encoding="utf-8").read()
        if cmd == "scripts/run" and len(words) > 1:
            program = words[1]
            if not os.path.isfile(os.path.join(tree, "programs", program, "CMakeLists.txt")):
                failures.append(f"{line}: there is no program {program}")
        for option in (w for w in words[1:] if w.startswith("--")):
            if option not in text:
                failures.append(f"{line}: {cmd} does not know {option}")
    elif cmd.endswith("/ylfgen"):
        out = subprocess.run([ylfgen, "--help"], capture_output=True, text=True, timeout=60)
        if out.returncode != 0 or "ylfgen" not in (out.stdout + out.stderr):
            failures.append(f"{line}: ylfgen --help failed ({out.returncode})")
    else:
        failures.append(f"{line}: unknown command {cmd}")
for f in failures:
    print(f)
print(f"{checked - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures or checked == 0 else 0)
