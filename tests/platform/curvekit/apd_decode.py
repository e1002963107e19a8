#!/usr/bin/python3
"""Independent decoder of the curve kit's container (".ged" channel data), written from the record
tables alone. Prints the channels as JSON: one object per channel header with its x and y samples
(missing samples as null). Usage: apd_decode.py FILE"""
import json
import math
import struct
import sys


def main(path):
    data = open(path, "rb").read()
    if data[:10] != b"DAZEDE-APD":
        sys.exit("not a container")
    pos = 10
    channels = {}
    order = []

    def rd(fmt, at):
        return struct.unpack_from("<" + fmt, data, at)

    while pos < len(data):
        rtype = data[pos]
        pos += 1
        chan = None
        if rtype in (17, 18, 21, 22, 25, 26, 29, 30, 33, 34, 35, 36, 37, 38, 39):
            chan = data[pos]
            pos += 1
            if chan == 255:
                chan = rd("H", pos)[0]
                pos += 2
        length = rd("H", pos)[0]
        pos += 2
        if length == 65535:
            length = rd("I", pos)[0]
            pos += 4
        body = data[pos:pos + length]
        if len(body) != length:
            sys.exit("record past the end")
        pos += length

        if rtype == 8:
            p = 0
            index, index2 = struct.unpack_from("<hh", body, p)
            p += 4
            texts = []
            for _ in range(5):
                n = body[p]
                texts.append(body[p + 1:p + 1 + n].decode("cp1252", errors="replace"))
                p += 1 + n
            color, ctype, storage, start = struct.unpack_from("<IBBd", body, p)
            p += 14
            ch = {"index": index, "name": texts[0], "group": texts[1], "comment": texts[2],
                  "xunit": texts[3], "yunit": texts[4], "color": color, "type": ctype,
                  "storage": storage, "start": start, "x": [], "y": []}
            if ctype == 0:
                ch["xdelta"], ch["xoffset"] = struct.unpack_from("<dd", body, p)
                p += 16
            if p != len(body):
                sys.exit("channel header length does not match")
            channels[index] = ch
            order.append(index)
            continue
        if chan is None:
            continue  # settings and other records
        ch = channels[chan]
        if rtype == 39:
            ch["y"].extend([None] * struct.unpack_from("<I", body, 0)[0])
            continue
        target = ch["x"] if rtype % 2 == 1 else ch["y"]
        if rtype in (17, 18, 21, 22, 25, 26):
            scale, offset = struct.unpack_from("<dd", body, 0)
            fmt = {17: "B", 18: "B", 21: "h", 22: "h", 25: "i", 26: "i"}[rtype]
            width = struct.calcsize(fmt)
            raw = body[16:]
            for k in range(len(raw) // width):
                q = struct.unpack_from("<" + fmt, raw, k * width)[0]
                target.append(offset + q * scale)
        elif rtype in (29, 30):
            target.extend(struct.unpack_from("<%df" % (len(body) // 4), body, 0))
        elif rtype in (33, 34):
            target.extend(struct.unpack_from("<%dd" % (len(body) // 8), body, 0))
        elif rtype in (35, 36, 37, 38):
            count, scale, offset = struct.unpack_from("<Idd", body, 0)
            p = 20
            start = None
            if rtype in (35, 36):
                start = struct.unpack_from("<d", body, p)[0]
                p += 8
            bits = body[p]
            p += 1
            packed = int.from_bytes(body[p:p + (count * bits + 7) // 8], "big")
            total = ((count * bits + 7) // 8) * 8
            values = []
            for k in range(count):
                q = (packed >> (total - (k + 1) * bits)) & ((1 << bits) - 1) if bits else 0
                values.append(offset + q * scale)
            if start is None:
                target.extend(values)
            else:
                w = start
                target.append(w)
                for d in values:
                    w = w + d
                    target.append(w)
        else:
            sys.exit("unknown data record %d" % rtype)

    def clean(v):
        return None if v is None or (isinstance(v, float) and math.isnan(v)) else v

    out = []
    for index in order:
        ch = channels[index]
        ch["x"] = [clean(v) for v in ch["x"]]
        ch["y"] = [clean(v) for v in ch["y"]]
        out.append(ch)
    print(json.dumps(out))


if __name__ == "__main__":
    main(sys.argv[1])
