#!/usr/bin/env python3
"""Fails when a floating-point number can reach a device command or device file other than through
the wire formatter (base/qzWireFormat.h).

Usage: check_wire_numbers.py <source root>

Scanned: the app and device code (qz/qzApps, qz/qzDevices, qz/qzHalvet) and the framework's JSON
writer. Forms and pages (gui/, forms/ folders) show numbers to the user in the user's locale; there
only lines that send a command (Send, SendChecked, Checked, Command, WriteChecked) are scanned.

Findings:
- a formatting primitive of floating-point numbers: QString::number, QString::arg or
  QLocale::toString with a float format letter, QLocale, std::to_string, printf-family calls,
  the tree's FloatToStr, FloatToStrF, FloatToStrExact and FormatFloat;
- a format text with a float conversion ("%f", "%8.1f", "%e", "%g", "%n", "%m") outside the wire
  formatter's own calls (WireNumber, WireFormat) and the formatting Send/SendChecked of the SCPI
  client, which go through it;
- a call of TqzSCPI::FloatToStr, or a formatting Send/SendChecked with a float conversion, while
  that function itself does not go through the wire formatter.

A line that formats a number for a person (a log or message text) and never for a device says so
with the marker "not toward a device" in a comment on that line or the line above.
The framework's JSON writer (base/qzJson.cpp, with the uptime module's condition text that it
carries) is the one known exception listed below until it moves onto qz::JsonNumber; it is
reported as known, not as a failure, while it remains.
"""
import os
import re
import sys

SCANNED = ("qz/qzApps/", "qz/qzDevices/", "qz/qzHalvet/")
GUI_PARTS = ("/gui/", "/forms/")
# DBC files are a file format of their own (shortest text, see base/qzFormat.h), not device input.
SKIPPED = ("qz/qzDevices/core/candb/",)
# file -> the one formatting call there that is known and waits for its move onto the formatter
KNOWN_EXCEPTIONS = {
    "base/qzJson.cpp": re.compile(r"\bFloatToStr\s*\(value"),
    # The uptime module's "countIf" text of the framework configuration, moved with the writer.
    "qz/qzHalvet/qzHalvetModuleUptime.cpp": re.compile(r"\bQString::number\s*\(v\.toDouble\(\), 'g', 15\)"),
}
# TqzSCPI::FloatToStr is declared and defined here; it is judged by its body below.
SCPI_FILES = ("qz/qzDevices/core/scpi/qzNuvoSCPI.h", "qz/qzDevices/core/scpi/qzNuvoSCPI.cpp")
MARKER = "not toward a device"
SEND_LINE = re.compile(r"\b(Send|SendChecked|Checked|SendCommand|WriteChecked|Command|sendLogged)\s*\(")

# Format's float conversions ("%f", "%8.1f", "%.2e", "%-10g", "%n", "%m"). A text filled by
# QString::arg ("%1g", "%1:NAME") holds Qt's numbered places instead and is not one.
FLOAT_CONVERSION = re.compile(r"%-?(?:\d+|\*)?(?:\.(?:\d+|\*)?)?[fFeEgGnNmM]")
ARG_FILLED = re.compile(r'"\s*\)?\s*\.arg\s*\(')
STRING = re.compile(r'"(?:\\.|[^"\\\n])*"')
COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.DOTALL)

PRIMITIVES = [
    (re.compile(r"\bQString::number\s*\([^;]*'[fFeEgG]'"), "QString::number with a float format"),
    (re.compile(r"\.arg\s*\([^;]*'[fFeEgG]'"), "QString::arg with a float format"),
    (re.compile(r"\bQLocale\b"), "QLocale"),
    (re.compile(r"\bstd::to_string\s*\("), "std::to_string"),
    (re.compile(r"\b(?:std::)?(?:s?n?printf|asprintf|vasprintf)\s*\([^;]*" + FLOAT_CONVERSION.pattern),
     "printf-family float conversion"),
    (re.compile(r"(?<!TqzSCPI::)(?<![\w:])(?:qz::)?(?:FloatToStr|FloatToStrF|FloatToStrExact|FormatFloat)\s*\("),
     "the tree's FloatToStr/FormatFloat (15 digits, user locale)"),
]
WIRE_CALL = re.compile(r"\b(?:qz::)?Wire(?:Number\w*|Format\w*)\s*\(")
CLIENT_SEND = re.compile(r"\b(?:Send|SendChecked)\s*\(\s*(?:QStringLiteral|QLatin1String|QString::fromLatin1)?\s*\(")


def blank(match):
    return re.sub(r"[^\n]", " ", match.group(0))


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def function_body(text, signature):
    start = text.find(signature)
    if start < 0:
        return ""
    brace = text.find("{", start)
    depth = 0
    for i in range(brace, len(text)):
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
            if depth == 0:
                return text[brace:i + 1]
    return text[brace:]


def main():
    root = os.path.realpath(sys.argv[1])
    scpi = read(os.path.join(root, "qz/qzDevices/core/scpi/qzNuvoSCPI.cpp"))
    client = read(os.path.join(root, "qz/qzDevices/core/scpi/qzNuvoTCPClient.cpp"))
    scpi_float_is_wire = bool(WIRE_CALL.search(function_body(scpi, "QString TqzSCPI::FloatToStr(")))
    client_send_is_wire = bool(WIRE_CALL.search(function_body(client, "QString TqzNuvoTCPClient::Send(const QString& format")))

    findings = []
    known = []
    files = []
    for top in SCANNED:
        for folder, dirs, names in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(names):
                if name.endswith((".cpp", ".h")):
                    files.append(os.path.relpath(os.path.join(folder, name), root))
    files += sorted(f for f in KNOWN_EXCEPTIONS if f not in files)

    for rel in files:
        if rel.startswith(SKIPPED):
            continue
        raw = read(os.path.join(root, rel))
        raw_lines = raw.split("\n")
        code = COMMENT.sub(blank, raw)
        no_strings = STRING.sub(blank, code)
        gui = any(part in "/" + rel for part in GUI_PARTS)
        code_lines = code.split("\n")
        bare_lines = no_strings.split("\n")
        for n, (line, bare) in enumerate(zip(code_lines, bare_lines), start=1):
            context = raw_lines[n - 1] + (raw_lines[n - 2] if n >= 2 else "")
            if MARKER in context:
                continue
            if gui and not SEND_LINE.search(bare):
                continue
            reasons = []
            if rel in KNOWN_EXCEPTIONS:
                if KNOWN_EXCEPTIONS[rel].search(line):
                    known.append(f"{rel}:{n}: {raw_lines[n - 1].strip()}")
                continue
            for pattern, what in PRIMITIVES:
                if rel in SCPI_FILES and "FloatToStr" in what:
                    continue
                # The patterns that look into format letters need the strings; the others not.
                target = line if "format" in what or "conversion" in what else bare
                if pattern.search(target):
                    reasons.append(what)
            literals = []
            for m in STRING.finditer(line):
                if FLOAT_CONVERSION.search(m.group(0)) and not ARG_FILLED.match(line, m.end() - 1):
                    literals.append(m.group(0))
            if literals and not WIRE_CALL.search(bare):
                if CLIENT_SEND.search(line):
                    if not client_send_is_wire:
                        reasons.append("float conversion sent by the SCPI client's Send, which does not "
                                       "use the wire formatter")
                elif not any("printf" in r for r in reasons):
                    reasons.append("format text with a float conversion " + ", ".join(literals))
            if not scpi_float_is_wire and re.search(r"\bTqzSCPI::FloatToStr\s*\(", bare):
                reasons.append("TqzSCPI::FloatToStr, which does not use the wire formatter")
            for r in reasons:
                findings.append(f"{rel}:{n}: {r}: {raw_lines[n - 1].strip()}")

    for entry in known:
        print("known exception: " + entry)
    for entry in findings:
        print(entry)
    if findings:
        print(f"{len(findings)} number(s) reach device commands or files outside the wire formatter "
              "(base/qzWireFormat.h)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
