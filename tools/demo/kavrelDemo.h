#pragma once

// The workstation at work on simulated devices (the demo of scripts/run and its journey): where the
// demo's scenario lies, how the device list's discovery is pointed at the simulator, and the sample
// archive a first start finds.

#include <QString>

namespace qz::demo {

// The scenario the demo serves: $QZ_DEMO_SCENARIO when set, else tools/demo/demo-scenario.json of
// the source tree.
QString scenarioPath();

// Points the device list's discovery at a device simulator on loopback: the adapter 127.0.0.1, the
// broadcast address 127.255.255.255 and the simulator's discovery port (the settings a site keeps in
// the settings dialog). Call after the start-up and before the main window first shows, which is
// when the workstation searches.
void pointDiscoveryAtSimulator(int discoveryPort);

// Writes the sample recordings (generated stream files) into <dataDir>Archive/<serial>/ of two demo
// devices, unless that folder is there already (a demo home kept between runs keeps what the user did
// with them). Returns the number of files written.
int writeSampleArchive(const QString& dataDir);

} // namespace qz::demo
