# Compares a framework configuration as read with the text the workstation wrote from it:
# everything the model only carries (device section, generic modules, unknown members at every
# level of the typed modules) must be equal; the written text must be pure ASCII.
# Usage: passthrough_check.py <input.json> <output.json>; prints what differs, exit code 1 then.
import json
import sys

KNOWN = {
    "canbus": {"fmd", "interface", "bitrate", "listenOnly", "writeBufferSize", "dispatchCanIdAsDataPrefix",
               "maxBurstDurationUs", "priority"},
    "dbc": {"dbcParserDebugOutput", "channelPrefix", "dbcFileContents", "fmd", "bufferSize", "separateEFFlag",
            "produceOnChangeOnly", "absoluteTolerance", "reproductionTimeoutMs"},
    "gps": {"rtPriority", "inBufferSize", "outBufferSize", "productionIntervalMs", "process2dFixes", "gpstimesync",
            "gpstimesyncMaxdiffSecs", "baudRate", "updateIntervalMs", "name", "port", "host", "device", "deviceType",
            "gpsLocationChannelName", "gpsSpeedOverGroundChannelName", "gpsSatelliteCountChannelName",
            "gpsPositionFixModeChannelName", "gpsHDOPChannelName", "gpsPDOPChannelName", "gpsVDOPChannelName",
            "nmeaInterfaces"},
    "odometer": {"debugMode", "sendOdometerSettings", "timeoutMs", "minimalAvailableSatCount", "toleranceRadius_km",
                 "minimalAvailableFixMode", "gpsLocationName", "gpsPosFixName", "gpsSatCountName",
                 "distanceChannelName"},
    "ylfwriter": {"filename", "tag", "samplesPerConsume", "pollInterval", "newfile", "volume", "time", "compressed",
                  "channels"},
    "systeminfos": {"timeoutMs", "baseModuleNamespace", "hardware", "modem", "cpuinfo", "device", "config",
                    "filesystem", "metainfo", "network"},
    "uptime": {"reproductionTimeoutMs", "writeIntervalMs", "fileName", "pollingIntervalMs", "triggerChannels"},
    "accelerometer": {"rmsInterval", "extremesInterval", "sensor", "channelnames"},
    "cirrova": {"pollingInterval", "samplesPerConsume", "brokerAddress", "brokerClientId", "brokerUserId",
                "brokerUserPassword", "dataFormat", "transmitBoolAsInt", "channels", "sharedAttributes",
                "splitGpsLocations", "splitGpsLocationChannels"},
    "eventcounter": {"pollingInterval", "channels"},
}
SECTION_KNOWN = {"enabled", "name", "reproductionTimeout", "onChange", "versionStr", "monitorSdeCard", "partitions",
                 "keys", "uploadMinFileSize"}

# Lists whose elements the model reads and writes back: every member of every element (modelled
# or not) must be in the output with an equal value, elements in their stored order.
ELEMENT_LISTS = {"nmeaInterfaces", "partitions", "keys"}

errors = []


def same(a, b, where):
    if a != b:
        errors.append("%s: %r != %r" % (where, a, b))


def contained(src, dst, where):
    """Every member of src is in dst with an equal value; arrays element by element."""
    if isinstance(src, dict):
        if not isinstance(dst, dict):
            errors.append("%s: %r != %r" % (where, src, dst))
            return
        for k, v in src.items():
            if k not in dst:
                errors.append("%s: %s missing" % (where, k))
            else:
                contained(v, dst[k], where + "." + k)
    elif isinstance(src, list):
        if not isinstance(dst, list) or len(src) != len(dst):
            errors.append("%s: %r != %r" % (where, src, dst))
            return
        for i, (a, b) in enumerate(zip(src, dst)):
            contained(a, b, "%s[%d]" % (where, i))
    else:
        same(src, dst, where)


def unknown_equal(src, dst, known, where):
    for k, v in src.items():
        if k in ELEMENT_LISTS:
            if k not in dst:
                errors.append("%s: %s missing" % (where, k))
            else:
                contained(v, dst[k], where + "." + k)
            continue
        if k in known:
            continue
        if k not in dst:
            errors.append("%s: %s missing" % (where, k))
        else:
            same(v, dst[k], where + "." + k)


raw = open(sys.argv[2], "rb").read()
try:
    raw.decode("ascii")
except UnicodeDecodeError as e:
    errors.append("output not ASCII: %s" % e)
src = json.load(open(sys.argv[1], encoding="utf-8"))
dst = json.loads(raw)

if "device_based" in src:
    same(src["device_based"], dst.get("device_based"), "device_based")
    if "device_specific" in dst:
        errors.append("device_specific written beside device_based")
elif "device_specific" in src:
    same(src["device_specific"], dst.get("device_specific"), "device_specific")

out_by_name = {m["module"].lower(): m for m in dst["modules"]}
for m in src["modules"]:
    name = m["module"]
    o = out_by_name.get(name.lower())
    if o is None:
        errors.append("module %s missing" % name)
        continue
    factory = m["factory"].lower()
    if factory not in KNOWN:
        same(m, o, "module " + name)
        continue
    unknown_equal(m, o, {"module", "factory", "config"}, "module " + name)
    unknown_equal(m["config"], o["config"], KNOWN[factory], "module %s config" % name)
    if factory == "systeminfos":
        for sec, v in m["config"].items():
            if sec in KNOWN["systeminfos"] and isinstance(v, dict):
                unknown_equal(v, o["config"][sec], SECTION_KNOWN, "module %s config.%s" % (name, sec))

if errors:
    print("\n".join(errors))
    sys.exit(1)
print("OK")
