#!/usr/bin/env python3
"""Fails when a file is written anywhere but through qz::SaveFile / qz::writeFileAtomic.

Usage: check_writers.py <source root>

Every file the system writes goes to a temporary file in the target's folder and is renamed into
place only when everything was written (base/qzSaveFile.h): a short write (a full disk) then keeps
the old file and names its cause. This check looks through the programs' sources (not tests,
fuzz targets, benchmarks or tools) for other ways to write a file: QSaveFile or QFile opened for
writing, C and C++ streams, POSIX open/creat for writing. The files below write in another way for
the reason given; anything else is a finding.
"""
import os
import re
import sys

FOLDERS = ["base", "platform", "qz", "shell", "programs"]

# file -> why it writes without qz::SaveFile
ALLOWED = {
    "base/qzSaveFile.cpp": "the atomic writer itself",
    "base/qzSaveFile.h": "the atomic writer itself",
    "base/qzDebugLog.cpp": "the debug log grows while the program runs; its dumps stream through QSaveFile",
    "base/vrkGlobalPaths.cpp": "a probe file that tells whether a folder is writable, removed at once",
    "platform/os/qzSecrets.cpp": "the key file is created exclusively with owner-only rights (NewOnly, 0600)",
    "platform/tdm/qzDdc.cpp": "platform code links nothing of ours; TDMS files stream through QSaveFile",
    "platform/tdm/qzTdmsObjects.h": "platform code links nothing of ours; TDMS files stream through QSaveFile",
    "platform/tdm/qzTdmXml.cpp": "platform code links nothing of ours; TDM header and data file through QSaveFile",
    "platform/curvekit/qzcApdFile.cpp": "platform code links nothing of ours; QSaveFile with every write checked",
    "platform/curvekit/qzcApdFile.h": "platform code links nothing of ours (forward declaration)",
    "qz/qzCloud/http/qzHttpClient.cpp": "downloads stream to disk through QSaveFile as they arrive",
    "qz/qzDevices/core/sftp/qzNuvoSFTPClient.cpp": "writes files on the device (a temporary name renamed into place)",
    "programs/grelnut/lib/MainWindow.cpp": "the checker links nothing of the tree; QSaveFile with every write checked",
}

# Objects opened for writing that are no files.
NOT_FILES = re.compile(r"\b(QBuffer|QSerialPort|QProcess|QTcpSocket|QLocalSocket|QUdpSocket)\b")

PATTERNS = [
    re.compile(r"\bQSaveFile\b"),
    re.compile(r"\bstd::(basic_)?ofstream\b|\bstd::fstream\b"),
    re.compile(r"\bfopen\s*\(|\bfreopen\s*\(|\bcreat\s*\("),
    re.compile(r"\bO_(WRONLY|RDWR|CREAT|TRUNC|APPEND)\b"),
    re.compile(r"(\w+)\s*(\.|->)\s*open\s*\([^;]*\b(WriteOnly|ReadWrite|Append|Truncate|NewOnly)\b"),
]


def declared_as_non_file(text, name):
    """True when `name` is declared in the file as a buffer, port, process or socket."""
    decl = re.compile(r"(QBuffer|QSerialPort|QProcess|QTcpSocket|QLocalSocket|QUdpSocket)[>&*\s]+" +
                      re.escape(name) + r"\b")
    return bool(decl.search(text))


def findings(root):
    out = []
    for folder in FOLDERS:
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            for f in sorted(files):
                if not f.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(dirpath, f)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                if rel in ALLOWED:
                    continue
                with open(path, encoding="utf-8", errors="replace") as fh:
                    text = fh.read()
                # Members are declared in the header beside the source.
                header = os.path.splitext(path)[0] + ".h"
                declarations = text
                if path.endswith(".cpp") and os.path.exists(header):
                    with open(header, encoding="utf-8", errors="replace") as fh:
                        declarations += fh.read()
                for no, line in enumerate(text.splitlines(), 1):
                    code = line.split("//", 1)[0]
                    for p in PATTERNS:
                        m = p.search(code)
                        if not m:
                            continue
                        if p is PATTERNS[-1]:
                            name = m.group(1)
                            if NOT_FILES.search(code) or declared_as_non_file(declarations, name):
                                continue
                        out.append(f"{rel}:{no}: {line.strip()}")
                        break
    return out


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    found = findings(sys.argv[1])
    for f in found:
        print(f)
    if found:
        print(f"{len(found)} place(s) write a file without qz::SaveFile / qz::writeFileAtomic.")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
