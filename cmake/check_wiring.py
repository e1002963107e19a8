#!/usr/bin/env python3
"""Fails when a hook or seam of the lower layers is set outside a program's start-up function.

Usage: check_wiring.py <source root>

The process-wide setters below are how higher layers plug into the foundation. Only each program's
start-up function (programs/<name>/<name>Startup.cpp) sets them; tests, fuzz targets, benchmarks
and the screenshot harness may too. The files that define a seam are not checked for it.
"""
import os
import re
import sys

# name -> (pattern of a use that sets it, files that define it)
SEAMS = {
    "setErrorReporter": (r"\bsetErrorReporter\s*\(", ["base/qzException.h", "base/qzException.cpp"]),
    "setPrompts": (r"\b(setPrompts\s*\(|ScopedPrompts\b)",
                   ["platform/widgets/qzPrompts.h", "platform/widgets/qzPrompts.cpp"]),
    "setWidgetKitHooks": (r"\bsetWidgetKitHooks\s*\(",
                          ["platform/widgets/qzWidgetKit.h", "platform/widgets/qzWidgetKit.cpp"]),
    "qzc::setErrorSink": (r"\bsetErrorSink\s*\(", ["platform/curvekit/qzcError.h", "platform/curvekit/qzcError.cpp"]),
    "setDesktopServices": (r"\b(setDesktopServices\s*\(|ScopedDesktopServices\b)",
                           ["platform/widgets/qzDesktopServices.h", "platform/widgets/qzDesktopServices.cpp"]),
    "setGlobalSettingsHooks": (r"\bsetGlobalSettingsHooks\s*\(", ["base/vrkGlobal.h", "base/vrkGlobal.cpp"]),
    "setSettingsDialogHooks": (r"\bsetSettingsDialogHooks\s*\(",
                               ["base/gui/vrkFormSettings.h", "base/gui/vrkFormSettings.cpp"]),
    "SettingsPageMask": (r"\bSettingsPageMask\s*([-+|&^]?=(?!=))",
                         ["base/gui/vrkFormSettings.h", "base/gui/vrkFormSettings.cpp"]),
    "UseFileNamespace": (r"\bUseFileNamespace\s*(=(?!=))", ["qz/qzData/qzZerinFormat.h", "qz/qzData/qzZerinFormat.cpp"]),
    "SetChecker": (r"\bSetChecker\s*\(",
                   ["qz/qzDevices/core/candb/qzCanTools.h", "qz/qzDevices/core/candb/qzCanTools.cpp"]),
    "setTranslator": (r"\bsetTranslator\s*\(",
                      ["base/qzTranslate.h", "base/qzTranslate.cpp", "base/localize/qzGettext.cpp"]),
    "InstallTranslator": (r"\bInstallTranslator\s*\(", ["base/localize/qzGettext.h", "base/localize/qzGettext.cpp"]),
    "setCtrlKeyStateProvider": (r"\bsetCtrlKeyStateProvider\s*\(", ["base/qzKeyState.h", "base/qzKeyState.cpp"]),
    "SetProgramVersionInfo": (r"\bSet(ProgramVersionInfo|ModuleSource)\s*\(",
                              ["base/gui/about/qzProgramInfo.h", "base/gui/about/qzProgramInfo.cpp"]),
    "SetShowMsgTextHook": (r"\bSetShowMsgTextHook\s*\(",
                           ["qz/qzDevices/core/candb/gui/qzFormShowMsgText.h",
                            "qz/qzDevices/core/candb/gui/qzFormShowMsgText.cpp"]),
    "setSerialPortLister": (r"\b(setSerialPortLister\s*\(|ScopedSerialPortLister\b)",
                            ["qz/qzDevices/core/pindle/qzSerialPorts.h", "qz/qzDevices/core/pindle/qzSerialPorts.cpp"]),
    "SetNuvoDataReaderFactory": (r"\bSetNuvoDataReaderFactory\s*\(",
                                 ["qz/qzDevices/core/devices/qzNuvoDevicesDataHandler.h",
                                  "qz/qzDevices/core/devices/qzNuvoDevicesDataHandler.cpp"]),
    "SetNuvoStreamReaderFactory": (r"\bSetNuvoStreamReaderFactory\s*\(",
                                   ["qz/qzDevices/core/devices/qzNuvoDevicesDataHandler.h",
                                    "qz/qzDevices/core/devices/qzNuvoDevicesDataHandler.cpp"]),
    "SetReplySource": (r"\bSetReplySource\s*\(",
                       ["qz/qzDevices/core/scpi/qzNuvoTCPClient.h", "qz/qzDevices/core/scpi/qzNuvoTCPClient.cpp"]),
    "RegisterStaticModuleTypes": (r"\bRegisterStaticModuleTypes\s*\(",
                                  ["qz/qzHalvet/qzHalvetRegistry.h", "qz/qzHalvet/qzHalvetRegistry.cpp"]),
    "RegisterHalvetAppClasses": (r"\bRegisterHalvetAppClasses\s*\(",
                                 ["qz/qzHalvet/app/qzHalvetBase.h", "qz/qzHalvet/app/qzHalvetBase.cpp"]),
    "setConfigTextEditor": (r"\bsetConfigTextEditor\s*\(",
                            ["qz/qzDevices/formregistry/qzSettingsFormRegistry.h",
                             "qz/qzDevices/formregistry/qzSettingsFormRegistry.cpp"]),
    "FormatSettings::setCurrent": (r"\b(FormatSettings::setCurrent\s*\(|ScopedFormatSettings\b)",
                                   ["base/qzFormatSettings.h", "base/qzFormatSettings.cpp"]),
}

# Folders whose code may set seams: tests and the harnesses around them.
HARNESSES = ("tests/", "fuzz/", "bench/", "tools/qzshots/")
STARTUP = re.compile(r"^programs/([^/]+)/\1Startup\.cpp$")
COMMENT_OR_STRING = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"', re.DOTALL)


def blank(match):
    # Keeps the line breaks so that line numbers stay right.
    return re.sub(r"[^\n]", " ", match.group(0))


def main():
    root = os.path.realpath(sys.argv[1])
    failures = []
    for folder, dirs, files in os.walk(root):
        rel_folder = os.path.relpath(folder, root)
        dirs[:] = sorted(d for d in dirs if not d.startswith((".", "build")))
        for f in sorted(files):
            if not f.endswith((".cpp", ".h")):
                continue
            rel = os.path.normpath(os.path.join(rel_folder, f)).replace(os.sep, "/")
            if rel.startswith(HARNESSES) or STARTUP.match(rel):
                continue
            text = COMMENT_OR_STRING.sub(blank, open(os.path.join(folder, f), encoding="utf-8").read())
            for name, (pattern, defining) in SEAMS.items():
                if rel in defining:
                    continue
                for m in re.finditer(pattern, text):
                    line = text.count("\n", 0, m.start()) + 1
                    failures.append(f"{rel}:{line}: sets {name} outside a program's start-up function")
    for f in failures:
        print(f)
    if failures:
        print("Hooks and seams of the lower layers are set only in programs/<name>/<name>Startup.cpp (and tests).")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
