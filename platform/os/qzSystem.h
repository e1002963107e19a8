#pragma once

// Facts about the user and the machine that only the operating system knows.

#include <QString>

namespace qz::os {

// The login name of the user the process runs as; empty when the system does not know it.
QString loginUserName();

// The position of the computer from a location source of the operating system. This platform
// offers none to the programs, so the result is false and all three outputs are 0.
bool computerLocation(double& latitude, double& longitude, double& altitude);

} // namespace qz::os
