#pragma once

// Registers the data-file operations of this library in the operation list of the process, in
// their order: merge, cut, MATLAB, CSV, TDMS, imc FAMOS, GPX. A program calls it once in its
// start-up function; the operations that show files (file information, show data) belong to the
// views and are registered after these by the program's shell. Calling it again adds nothing.

namespace qz {

void RegisterDataFileOperations();

} // namespace qz
