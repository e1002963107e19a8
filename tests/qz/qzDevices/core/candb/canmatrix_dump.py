# Prints what canmatrix reads from a DBC file (UTF-8) as JSON: messages in file order with the
# fields our model holds, and the number of signals it keeps apart from any message. Identifiers carry bit 31 when extended; start bits are those of the
# DBC text (the least significant bit for Intel, the most significant for Motorola).
import json
import sys

import canmatrix.formats

dbs = canmatrix.formats.loadp_flat(sys.argv[1], dbcImportEncoding='utf8', dbcImportCommentEncoding='utf8')


def num(v):
    return None if v is None else float(v)


frames = []
for f in dbs.frames:
    signals = []
    for s in f.signals:
        signals.append({
            'name': s.name,
            'start': s.get_startbit(bit_numbering=1, start_little=s.is_little_endian),
            'length': s.size,
            'little': bool(s.is_little_endian),
            'signed': bool(s.is_signed),
            'factor': num(s.factor),
            'offset': num(s.offset),
            'min': num(s.min),
            'max': num(s.max),
            'unit': s.unit or '',
            'receivers': list(s.receivers),
            'mux': s.multiplex if isinstance(s.multiplex, int) else ('M' if s.is_multiplexer else None),
            'comment': s.comment or '',
            'float': bool(s.is_float),
        })
    frames.append({
        'id': f.arbitration_id.id | (0x80000000 if f.arbitration_id.extended else 0),
        'name': f.name,
        'dlc': f.size,
        'transmitters': list(f.transmitters),
        'comment': f.comment or '',
        'signals': signals,
    })
json.dump({'frames': frames, 'free_signals': len(dbs.signals)}, sys.stdout, ensure_ascii=True)
