"""Independent TDMS reader for the tests (standard library and numpy only).

Written from the public description of the TDMS binary layout, without looking at the suite's own
writer or reader, so that the tests compare two separate readings of the format.

Layout, as publicly described:
  A file is a sequence of segments. Each segment starts with a 28-byte lead-in:
    4 bytes  tag "TDSm"
    u32      table of contents (bit 1 metadata, bit 2 new object list, bit 3 raw data,
             bit 5 interleaved data, bit 6 big-endian, bit 7 raw data in a device's own format)
    u32      version (4712 or 4713)
    u64      next segment offset: bytes after the lead-in up to the next segment
             (all bits set: the writer stopped before it could fill it in)
    u64      raw data offset: bytes after the lead-in up to the raw data
  The lead-in is always little-endian; with bit 6 the rest of the segment is big-endian.
  Metadata:
    u32 number of objects, then per object:
      string  path ("/", "/'group'", "/'group'/'channel'", a ' inside a name doubled)
      u32     raw data index: 0xFFFFFFFF no raw data in this segment, 0 the same index as the
              object's last one, else the length of the index (the length field included):
                u32 data type, u32 array dimension (1), u64 number of values,
                u64 total size in bytes (variable-length types only)
      u32     number of properties, then per property: string name, u32 data type, value
  A string is a u32 byte count followed by UTF-8 bytes. A time stamp is a u64 count of 2^-64
  seconds followed by an i64 count of seconds since 1904-01-01 00:00 UTC.
  Without the new-object-list bit, a segment's objects are those of the segment before, with
  the objects of its own metadata changed or appended; without the metadata bit, the segment
  reuses the previous segment's objects and indexes unchanged.
  Raw data (not interleaved): per chunk, each object with an index in list order, its values;
  the chunk repeats as long as raw data is left. String values: u32 end offsets of each
  string, then the concatenated UTF-8 bytes.

Usage: tdms_reader.py FILE
Prints a JSON object: "segments" (the lead-in fields of each segment) and "objects" in order of
first appearance, each with "path", "kind", "group", "channel", "properties" (name, type,
value) and for channels "data_type" and "values". Floats that JSON cannot carry (NaN, infinity)
are written as the strings "nan", "inf" and "-inf"; time stamps as {"seconds", "fractions"}.
Exits with status 2 and a message on standard error for a file that breaks the layout.
"""

import json
import struct
import sys

import numpy as np

TOC_META = 1 << 1
TOC_NEW_OBJ_LIST = 1 << 2
TOC_RAW = 1 << 3
TOC_INTERLEAVED = 1 << 5
TOC_BIG_ENDIAN = 1 << 6
TOC_DEVICE_FORMAT = 1 << 7
KNOWN_TOC_BITS = TOC_META | TOC_NEW_OBJ_LIST | TOC_RAW | TOC_INTERLEAVED | TOC_BIG_ENDIAN | TOC_DEVICE_FORMAT

INCOMPLETE = 0xFFFFFFFFFFFFFFFF
NO_INDEX = 0xFFFFFFFF
SAME_INDEX = 0

T_STRING = 0x20
T_BOOL = 0x21
T_TIMESTAMP = 0x44

# type code -> (numpy kind, size in bytes)
FIXED = {
    1: ("i1", 1),
    2: ("i2", 2),
    3: ("i4", 4),
    4: ("i8", 8),
    5: ("u1", 1),
    6: ("u2", 2),
    7: ("u4", 4),
    8: ("u8", 8),
    9: ("f4", 4),
    10: ("f8", 8),
    T_BOOL: ("u1", 1),
    T_TIMESTAMP: (None, 16),
}


class FormatError(Exception):
    pass


class Cursor:
    def __init__(self, data, pos, end, endian):
        self.data = data
        self.pos = pos
        self.end = end
        self.e = endian

    def take(self, n):
        if n < 0 or self.pos + n > self.end:
            raise FormatError("read of %d bytes at %d runs past %d" % (n, self.pos, self.end))
        b = self.data[self.pos:self.pos + n]
        self.pos += n
        return b

    def u32(self):
        return struct.unpack(self.e + "I", self.take(4))[0]

    def u64(self):
        return struct.unpack(self.e + "Q", self.take(8))[0]

    def string(self):
        n = self.u32()
        try:
            return self.take(n).decode("utf-8")
        except UnicodeDecodeError as ex:
            raise FormatError("string is not UTF-8: %s" % ex)

    def timestamp(self):
        fractions, seconds = struct.unpack(self.e + "Qq", self.take(16))
        return {"seconds": seconds, "fractions": fractions}

    def value(self, t):
        if t == T_STRING:
            return self.string()
        if t == T_TIMESTAMP:
            return self.timestamp()
        if t == T_BOOL:
            return self.take(1)[0] != 0
        if t in FIXED:
            kind, size = FIXED[t]
            v = np.frombuffer(self.take(size), dtype=np.dtype(kind).newbyteorder(self.e))[0]
            return json_number(v)
        raise FormatError("property of unknown type 0x%x" % t)


def json_number(v):
    if isinstance(v, (np.floating, float)):
        f = float(v)
        if f != f:
            return "nan"
        if f == float("inf"):
            return "inf"
        if f == float("-inf"):
            return "-inf"
        return f
    return int(v)


def split_path(path):
    """'/' -> []; "/'a'/'b'" -> ['a', 'b']; quotes inside names are doubled."""
    if path == "/":
        return []
    names = []
    i = 0
    n = len(path)
    while i < n:
        if path[i] != "/" or i + 1 >= n or path[i + 1] != "'":
            raise FormatError("bad object path %r" % path)
        i += 2
        name = []
        while True:
            if i >= n:
                raise FormatError("unterminated name in path %r" % path)
            if path[i] == "'":
                if i + 1 < n and path[i + 1] == "'":
                    name.append("'")
                    i += 2
                    continue
                i += 1
                break
            name.append(path[i])
            i += 1
        names.append("".join(name))
    if len(names) > 2:
        raise FormatError("path %r is deeper than group and channel" % path)
    return names


class Obj:
    def __init__(self, path):
        self.path = path
        self.names = split_path(path)
        self.props = {}  # name -> (type, value), insertion order kept
        self.data_type = None
        self.parts = []  # decoded value arrays or lists, in file order

    def to_json(self):
        kind = ["file", "group", "channel"][len(self.names)]
        out = {
            "path": self.path,
            "kind": kind,
            "group": self.names[0] if len(self.names) > 0 else None,
            "channel": self.names[1] if len(self.names) > 1 else None,
            "properties": [{"name": k, "type": t, "value": v} for k, (t, v) in self.props.items()],
        }
        if kind == "channel":
            out["data_type"] = self.data_type
            values = []
            for p in self.parts:
                if isinstance(p, list):
                    values.extend(p)
                else:
                    values.extend(json_number(x) for x in p)
            out["values"] = values
        return out


def parse_index(cur, length):
    start = cur.pos
    data_type = cur.u32()
    dim = cur.u32()
    if dim != 1:
        raise FormatError("array dimension %d (must be 1)" % dim)
    count = cur.u64()
    total = None
    if data_type == T_STRING:
        total = cur.u64()
    elif data_type not in FIXED:
        raise FormatError("channel data of unknown type 0x%x" % data_type)
    if cur.pos - start + 4 != length:
        raise FormatError("raw data index length %d does not match its fields" % length)
    if data_type in FIXED:
        total = count * FIXED[data_type][1]
    return (data_type, count, total)


def read_values(cur, data_type, count, total):
    if data_type == T_STRING:
        block = Cursor(cur.take(total), 0, total, cur.e)
        ends = [block.u32() for _ in range(count)]
        base = block.pos
        out = []
        prev = 0
        for end in ends:
            if end < prev or base + end > total:
                raise FormatError("string offsets out of order or past the data")
            try:
                out.append(block.data[base + prev:base + end].decode("utf-8"))
            except UnicodeDecodeError as ex:
                raise FormatError("string value is not UTF-8: %s" % ex)
            prev = end
        if base + prev != total:
            raise FormatError("string data size %d does not match the offsets" % total)
        return out
    raw = cur.take(total)
    if data_type == T_TIMESTAMP:
        pairs = np.frombuffer(raw, dtype=np.dtype([("f", cur.e + "u8"), ("s", cur.e + "i8")]))
        return [{"seconds": int(p["s"]), "fractions": int(p["f"])} for p in pairs]
    kind, _ = FIXED[data_type]
    arr = np.frombuffer(raw, dtype=np.dtype(kind).newbyteorder(cur.e))
    if data_type == T_BOOL:
        return [bool(x) for x in arr]
    return arr


def read(data):
    objects = {}  # path -> Obj, in order of first appearance
    last_index = {}  # path -> index tuple
    seg_list = []  # [(path, index or None)] of the previous segment
    segments = []
    pos = 0
    size = len(data)
    while pos < size:
        if size - pos < 28:
            raise FormatError("%d stray bytes after the last segment" % (size - pos))
        tag = data[pos:pos + 4]
        if tag != b"TDSm":
            raise FormatError("no segment tag at %d" % pos)
        toc, version, next_off, raw_off = struct.unpack("<IIQQ", data[pos + 4:pos + 28])
        segments.append({"offset": pos, "toc": toc, "version": version, "next": next_off, "raw": raw_off})
        if toc & ~KNOWN_TOC_BITS:
            raise FormatError("unknown table-of-contents bits 0x%x" % toc)
        if version not in (4712, 4713):
            raise FormatError("unknown version %d" % version)
        if toc & (TOC_DEVICE_FORMAT | TOC_INTERLEAVED):
            raise FormatError("device-format or interleaved raw data is not read here")
        endian = ">" if toc & TOC_BIG_ENDIAN else "<"
        body = pos + 28
        if next_off == INCOMPLETE:
            end = size
        else:
            end = body + next_off
            if end > size:
                raise FormatError("segment at %d claims %d bytes, file has %d" % (pos, next_off, size - body))
        if raw_off > end - body:
            raise FormatError("raw data offset past the segment end")
        raw_start = body + raw_off

        if toc & TOC_META:
            cur = Cursor(data, body, raw_start, endian)
            seg = [] if toc & TOC_NEW_OBJ_LIST else list(seg_list)
            n = cur.u32()
            for _ in range(n):
                path = cur.string()
                obj = objects.get(path)
                if obj is None:
                    obj = Obj(path)
                    objects[path] = obj
                length = cur.u32()
                if length == NO_INDEX:
                    index = None
                elif length == SAME_INDEX:
                    if path not in last_index:
                        raise FormatError("object %r reuses an index it never had" % path)
                    index = last_index[path]
                else:
                    index = parse_index(cur, length)
                if index is not None:
                    if len(obj.names) != 2:
                        raise FormatError("object %r is not a channel but has raw data" % path)
                    if obj.data_type is not None and obj.data_type != index[0]:
                        raise FormatError("channel %r changes its data type" % path)
                    obj.data_type = index[0]
                    last_index[path] = index
                for i, (p, _) in enumerate(seg):
                    if p == path:
                        seg[i] = (path, index)
                        break
                else:
                    seg.append((path, index))
                nprops = cur.u32()
                for _ in range(nprops):
                    name = cur.string()
                    t = cur.u32()
                    obj.props[name] = (t, cur.value(t))
            if cur.pos != raw_start:
                raise FormatError("metadata ends at %d, raw data starts at %d" % (cur.pos, raw_start))
        else:
            seg = list(seg_list)
            if raw_off != 0:
                raise FormatError("segment without metadata has a raw data offset")

        if toc & TOC_RAW:
            with_data = [(p, ix) for p, ix in seg if ix is not None]
            chunk = sum(ix[2] for _, ix in with_data)
            raw_size = end - raw_start
            if chunk == 0:
                if raw_size != 0:
                    raise FormatError("raw data without any channel index")
            else:
                if raw_size % chunk != 0:
                    raise FormatError("raw data size %d is not a whole number of %d-byte chunks" % (raw_size, chunk))
                cur = Cursor(data, raw_start, end, endian)
                for _ in range(raw_size // chunk):
                    for p, ix in with_data:
                        objects[p].parts.append(read_values(cur, ix[0], ix[1], ix[2]))
        elif end != raw_start:
            raise FormatError("segment has bytes after its metadata but no raw data")

        seg_list = seg
        pos = end

    for obj in objects.values():
        if len(obj.names) == 2 and "/'%s'" % obj.names[0].replace("'", "''") not in objects:
            raise FormatError("channel %r has no group object" % obj.path)
    if "/" not in objects:
        raise FormatError("no file object")
    return {"segments": segments, "objects": [o.to_json() for o in objects.values()]}


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: tdms_reader.py FILE\n")
        return 1
    with open(argv[1], "rb") as f:
        data = f.read()
    try:
        result = read(data)
    except FormatError as ex:
        sys.stderr.write("TDMS format error: %s\n" % ex)
        return 2
    json.dump(result, sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
