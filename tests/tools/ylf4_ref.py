#!/usr/bin/python3
"""Reference decoder of version 4 stream files (.ylf), standard library only.

Written from the format's tables alone, as a check on our own reader and writer. Prints one JSON
document: the header facts and, per channel, its description and every sample as
[absolute time in ns, value]. GPS channels give the three channels gps_longitude, gps_latitude and
gps_altitude; text channels give [time, text].

Usage: ylf4_ref.py FILE
"""
import json
import struct
import sys
import xml.etree.ElementTree as ET

VALUE_FORMATS = {
    "int8": "<b", "uint8": "<B", "int16": "<h", "uint16": "<H",
    "int32": "<i", "uint32": "<I", "int64": "<q", "uint64": "<Q",
    "float": "<f", "double": "<d", "bool": "<B", "gpslocation": "<ddd",
}


class Channel:
    def __init__(self, el):
        a = el.attrib
        self.name = a.get("name", "Unknown")
        self.unit = a.get("physicalunit", "")
        self.comment = a.get("comment", "")
        self.datatype = a.get("datatype", "unsupported").lower()
        self.channeltype = a.get("channeltype", "")
        self.index = int(a.get("index", "-1"))
        self.inc = int(a.get("timeincrement", "0"))
        self.lenwidth = int(a.get("sizeoflengthvalue", "2"))
        self.fmt = VALUE_FORMATS.get(self.datatype)
        self.size = struct.calcsize(self.fmt) if self.fmt else 0
        self.trigger = 0        # ns of the equidistant start or of the first stamped sample
        self.have_trigger = False
        self.values = []        # equidistant: values by index; else [t, v]
        self.samples = []

    def equidistant(self):
        return self.inc > 0 and self.datatype not in ("string", "gpslocation")

    def value(self, body, p):
        v = struct.unpack_from(self.fmt, body, p)
        if self.datatype == "bool":
            return (1.0 if v[0] else 0.0), p + self.size
        if self.datatype == "gpslocation":
            return v, p + self.size           # (lat, lon, alt)
        return float(v[0]), p + self.size

    def add(self, t, v):
        if self.equidistant():
            self.values.append(v)
        else:
            self.samples.append([t, v])

    def last_time(self):
        return self.samples[-1][0] if self.samples else self.trigger


def decode_block(ch, body):
    ctrl = body[0]
    several = bool(ctrl & 0x80)
    kind = ctrl & 0x7F
    p = 1
    if kind == 0:
        return
    if kind == 1:
        raise ValueError("trusted time stamp")
    if kind in (2, 3):
        return
    if kind == 4:
        t, count = struct.unpack_from("<qI", body, p)
        p += 12
        if ch.datatype == "string":
            ch.samples.append([t, body[p:p + count].decode("utf-8")])
        return
    if ch.fmt is None:
        return
    if kind == 5:
        n = struct.unpack_from("<I", body, p)[0] if several else 1
        p += 4 if several else 0
        for _ in range(n):
            v, p = ch.value(body, p)
            ch.add(None, v)
    elif kind == 6:
        t = struct.unpack_from("<q", body, p)[0]
        p += 8
        ch.trigger, ch.have_trigger = t, True
        n = struct.unpack_from("<I", body, p)[0] if several else 1
        p += 4 if several else 0
        for _ in range(n):
            v, p = ch.value(body, p)
            ch.add(t, v)
    elif kind == 7:
        n = struct.unpack_from("<I", body, p)[0] if several else 1
        p += 4 if several else 0
        for _ in range(n):
            d = struct.unpack_from("<i", body, p)[0]
            p += 4
            v, p = ch.value(body, p)
            ch.add(ch.last_time() + d, v)
    elif kind == 8:
        n = struct.unpack_from("<I", body, p)[0] if several else 1
        p += 4 if several else 0
        for _ in range(n):
            t = struct.unpack_from("<q", body, p)[0]
            p += 8
            if not ch.have_trigger:
                ch.trigger, ch.have_trigger = t, True
            v, p = ch.value(body, p)
            ch.add(t, v)


def main(path):
    data = open(path, "rb").read()
    end = data.index(b"\n", 0, 50)
    ident, length = data[:end].decode("latin-1").strip().split(" ", 1)
    if ident not in ("ZERIN_STREAM_FORMAT4", "YLF4"):
        raise ValueError("not a version 4 file")
    start = end + 1
    hlen = int(length)
    root = ET.fromstring(data[start:start + hlen])
    channels = [Channel(el) for el in root.find("channels").findall("channel")]
    by_index = {c.index: c for c in channels}
    pos = start + hlen
    while len(data) - pos >= 4:
        index = struct.unpack_from("<H", data, pos)[0]
        pos += 2
        if index > 0xEFFE:
            break
        ch = by_index[index]
        if ch.lenwidth == 2:
            size = struct.unpack_from("<H", data, pos)[0]
            pos += 2
        elif ch.lenwidth == 4:
            size = struct.unpack_from("<I", data, pos)[0]
            pos += 4
        else:
            size = 0
        body = data[pos:pos + size]
        pos += size
        if size > 0:
            decode_block(ch, body)

    out = []
    for c in channels:
        desc = {"name": c.name, "unit": c.unit, "comment": c.comment, "datatype": c.datatype,
                "index": c.index, "timeincrement": c.inc}
        if c.equidistant():
            desc["samples"] = [[c.trigger + i * c.inc, v] for i, v in enumerate(c.values)]
            out.append(desc)
        elif c.datatype == "gpslocation":
            for k, (name, unit) in enumerate((("gps_longitude", "°"), ("gps_latitude", "°"),
                                              ("gps_altitude", "m"))):
                pick = (1, 0, 2)[k]
                out.append({"name": name, "unit": unit, "comment": c.comment, "datatype": "double",
                            "index": c.index, "timeincrement": 0,
                            "samples": [[t, v[pick]] for t, v in c.samples]})
        else:
            desc["samples"] = c.samples
            out.append(desc)
    json.dump({"creator": root.get("creator", "unknown"), "created_utc": root.get("created_utc"),
               "channels": out}, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1])
