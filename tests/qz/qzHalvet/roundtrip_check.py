# Walks every member of a framework configuration as read and checks it in the text written from it
# without an edit: each member is in the output with an equal value (numbers bit-equal and of the
# same kind, texts equal, array elements in their stored order). Members the output adds are not
# looked at (write rules add members); member order within an object is not looked at (written
# members move behind the others). The only other difference allowed is an enumeration text in
# another case (the writer's canonical spelling), for the member names given after the files.
# Usage: roundtrip_check.py <input.json> <output.json> [enum-member ...]; prints the differences,
# exit code 1 then.
import json
import struct
import sys

ENUMS = set(sys.argv[3:])
errors = []


def number_equal(a, b):
    if isinstance(a, bool) or isinstance(b, bool):
        return a is b
    if isinstance(a, float) or isinstance(b, float):
        return isinstance(a, float) and isinstance(b, float) and struct.pack("<d", a) == struct.pack("<d", b)
    return a == b


def walk(src, dst, where, key=None):
    if isinstance(src, dict):
        if not isinstance(dst, dict):
            errors.append("%s: object became %r" % (where, dst))
            return
        for k, v in src.items():
            if k not in dst:
                errors.append("%s.%s: missing" % (where, k))
            else:
                walk(v, dst[k], "%s.%s" % (where, k), k)
    elif isinstance(src, list):
        if not isinstance(dst, list) or len(src) != len(dst):
            errors.append("%s: %r != %r" % (where, src, dst))
            return
        for i, (a, b) in enumerate(zip(src, dst)):
            walk(a, b, "%s[%d]" % (where, i), key)
    elif isinstance(src, str):
        if src != dst and not (key in ENUMS and isinstance(dst, str) and src.lower() == dst.lower()):
            errors.append("%s: %r != %r" % (where, src, dst))
    elif src is None or isinstance(src, bool):
        if src is not dst:
            errors.append("%s: %r != %r" % (where, src, dst))
    elif not number_equal(src, dst):
        errors.append("%s: %r != %r" % (where, src, dst))


src = json.load(open(sys.argv[1], encoding="utf-8"))
raw = open(sys.argv[2], "rb").read()
try:
    raw.decode("ascii")
except UnicodeDecodeError as e:
    errors.append("output not ASCII: %s" % e)
walk(src, json.loads(raw), "$")
if errors:
    print("\n".join(errors))
    sys.exit(1)
print("OK")
