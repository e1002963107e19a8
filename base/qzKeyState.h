#pragma once

// The state of the Ctrl key, which the programs ask at start: held down, they start with default
// values. The core cannot read the keyboard; the start-up function of a program that reads the
// global settings installs a provider (on X11 through QGuiApplication::queryKeyboardModifiers).
// Where the key state cannot be read (Wayland, the offscreen platform, a start from a script), the
// command-line switch "--defaults" asks the same.

#include <QString>
#include <QStringList>

#include <functional>

namespace qz {

// The command-line switch that stands for Ctrl held at start.
inline constexpr const char* kStartWithDefaultsSwitch = "--defaults";

using CtrlKeyStateProvider = std::function<bool()>;
// Installs the provider; an empty function removes it.
void setCtrlKeyStateProvider(CtrlKeyStateProvider provider);
// The provider's answer; false without a provider.
bool isCtrlKeyDown();
// True when the program was started with "--defaults" (the program's arguments, or the given
// ones; the first is the program itself).
bool startWithDefaultsSwitch();
bool startWithDefaultsSwitch(const QStringList& args);
// Ctrl held or "--defaults" given.
bool startWithDefaultsRequested();

} // namespace qz
