"""An independent reader of the TDM form (XML header and binary data file) for the tests.

Usage: tdm_read.py HEADER.tdm
Reads the header with xml.etree and the data file with struct and prints JSON:
  {"root": {"name": ..., "description": ..., "title": ..., "author": ..., "datetime": ...,
            "attributes": {name: [kind, text]}},
   "groups": [{"name": ..., "description": ..., "attributes": {...},
               "channels": [{"name": ..., "description": ..., "unit": ..., "datatype": ...,
                             "attributes": {...}, "values": [...]}]}]}
Numbers of double and float channels are given as the hex of their IEEE bits (8 bytes for
doubles, 4 for floats, little-endian), so NaN, infinities and -0.0 compare exactly; integers as
numbers; strings as text.
"""
import json
import os
import re
import struct
import sys
import xml.etree.ElementTree as ET

USI = "{http://www.ni.com/Schemas/USI/1_0}"
FORMATS = {
    "eInt8Usi": "b", "eInt16Usi": "h", "eInt32Usi": "i", "eInt64Usi": "q",
    "eUInt8Usi": "B", "eUInt16Usi": "H", "eUInt32Usi": "I", "eUInt64Usi": "Q",
    "eFloat32Usi": "f", "eFloat64Usi": "d",
}


def ids(text):
    return re.findall(r'id\("([^"]*)"\)', text or "")


def child_text(elem, name):
    c = elem.find(name)
    return "" if c is None or c.text is None else c.text


def attributes(elem):
    out = {}
    attrs = elem.find("instance_attributes")
    if attrs is None:
        return out
    for a in attrs:
        if a.tag == "string_attribute":
            s = a.find("s")
            out[a.get("name")] = ["string", (s.text if s is not None else a.text) or ""]
        else:
            out[a.get("name")] = [a.tag.replace("_attribute", ""), (a.text or "").strip()]
    return out


def main():
    header = sys.argv[1]
    root_elem = ET.parse(header).getroot()
    assert root_elem.tag == USI + "tdm", root_elem.tag
    blocks = {}
    data_file = None
    order = "<"
    include = root_elem.find(USI + "include")
    if include is not None:
        for f in include.findall("file"):
            order = ">" if f.get("byteOrder") == "bigEndian" else "<"
            data_file = os.path.join(os.path.dirname(header), f.get("url"))
            for b in f.findall("block"):
                blocks[b.get("id")] = (int(b.get("byteOffset")), int(b.get("length")), b.get("valueType"))
    raw = open(data_file, "rb").read() if data_file else b""
    data = root_elem.find(USI + "data")
    by_id = {e.get("id"): e for e in data if e.get("id")}
    root = next(e for e in data if e.tag == "tdm_root")

    def block_values(block_id):
        offset, length, vtype = blocks[block_id]
        fmt = FORMATS[vtype]
        size = struct.calcsize(fmt)
        values = struct.unpack_from(order + fmt * length, raw, offset)
        if fmt in "fd":
            return [struct.pack("<" + fmt, v).hex() for v in values]
        return list(values)

    def channel_values(channel):
        cols = ids(child_text(channel, "local_columns"))
        if not cols:
            return []
        col = by_id[cols[0]]
        seq = by_id[ids(child_text(col, "values"))[0]]
        rep = child_text(col, "sequence_representation").strip()
        if seq.tag == "string_sequence":
            v = seq.find("values")
            return [s.text or "" for s in v.findall("s")] if v is not None else []
        if rep == "implicit_linear":
            start, inc = [float(x) for x in child_text(col, "generation_parameters").split()[:2]]
            sub = by_id[ids(child_text(col, "submatrix"))[0]]
            n = int(child_text(sub, "number_of_rows"))
            return [struct.pack("<d", start + i * inc).hex() for i in range(n)]
        v = seq.find("values")
        out = []
        for block_id in (v.get("external") or "").split():
            out += block_values(block_id)
        return out

    result = {
        "root": {k: child_text(root, k) for k in ("name", "description", "title", "author", "datetime")},
        "groups": [],
    }
    result["root"]["attributes"] = attributes(root)
    for gid in ids(child_text(root, "channelgroups")):
        g = by_id[gid]
        group = {"name": child_text(g, "name"), "description": child_text(g, "description"),
                 "attributes": attributes(g), "channels": []}
        for cid in ids(child_text(g, "channels")):
            c = by_id[cid]
            group["channels"].append({
                "name": child_text(c, "name"), "description": child_text(c, "description"),
                "unit": child_text(c, "unit_string"), "datatype": child_text(c, "datatype"),
                "attributes": attributes(c), "values": channel_values(c)})
        result["groups"].append(group)
    json.dump(result, sys.stdout, ensure_ascii=False)


main()
