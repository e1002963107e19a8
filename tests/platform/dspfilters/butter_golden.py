"""Reference outputs of Butterworth filters for the filter library's tests, made by scipy.signal.

Reads a JSON request on standard input:
  {"fs": <rate>, "signal": [...],
   "cases": [{"band": "lowpass" | "highpass" | "bandpass", "order": n, "f": [f1] or [f1, f2],
              "settle": true | false}]}
and writes a JSON list with the filtered signal of each case: sosfilt from a zero state, or with
"settle" from the steady state of the first sample (sosfilt_zi times that sample).
"""
import json
import sys

from scipy import signal

request = json.load(sys.stdin)
x = request["signal"]
results = []
for case in request["cases"]:
    wn = case["f"][0] if len(case["f"]) == 1 else case["f"]
    sos = signal.butter(case["order"], wn, btype=case["band"], fs=request["fs"], output="sos")
    if case.get("settle"):
        y, _ = signal.sosfilt(sos, x, zi=signal.sosfilt_zi(sos) * x[0])
    else:
        y = signal.sosfilt(sos, x)
    results.append([float(v) for v in y])
json.dump(results, sys.stdout)
