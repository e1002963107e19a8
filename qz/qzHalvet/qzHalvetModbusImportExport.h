#pragma once

// The register list of one Modbus device as an Excel workbook (.xlsx), so that long register lists
// can be kept in a spreadsheet: one sheet "Halvet Modbus Signals" with a title block in rows 0 to 2
// and, from row 4, one block per register group and one for the single registers, each a header row
// and one row per register, two empty rows between blocks.
//
// The import reads the whole workbook into new lists and replaces the device's groups and single
// registers only when it was read to its end: a workbook that fails leaves the device as it was.

#include <QByteArray>
#include <QString>

class THalvetModbusDevice;

class THalvetConfigModbusImportExport {
public:
    // Both raise EHalvetError with a German message and never return false.
    static bool ExportSignalListToExcel(const THalvetModbusDevice& aDevice, const QString& aFileName);
    static bool ImportSignalListFromExcel(const QString& aFileName, THalvetModbusDevice& aDevice);
    // The import from the bytes of a workbook (the file's content).
    static bool ImportSignalListFromBytes(const QByteArray& aBytes, THalvetModbusDevice& aDevice);
};
