/*
 * Fills the operation list with one template call per class, merge and cut first, then the
 * exports; the call order sets the list order, so insert new operations accordingly.
 */
#include "qz/qzData/gui/qzDataFileOpRegister.h"

#include "qz/qzData/gui/qzDataFileOpExport.h"
#include "qz/qzData/gui/qzDataFileOpMath.h"

namespace qz {

void RegisterDataFileOperations()
{
    RegisterDataFileOperation<TqzDataFileMerger>();
    RegisterDataFileOperation<TqzDataFileCutter>();
    RegisterDataFileOperation<TqzDataFileExportMatlab>();
    RegisterDataFileOperation<TqzDataFileExportCSV>();
    RegisterDataFileOperation<TqzDataFileExportTDMS>();
    RegisterDataFileOperation<TqzDataFileExportImcNative>();
    RegisterDataFileOperation<TqzDataFileExportGPX>();
}

} // namespace qz
