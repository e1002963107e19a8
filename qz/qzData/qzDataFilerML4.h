#pragma once

// The MATLAB level 4 writer: every channel of the filer, in filer order, as the variables
// "<name>_x" (XY channels: seconds after the whole second that "_starttime" names, the trigger's
// fraction included; other channels: Unix seconds), "<name>_y" and "<name>_starttime" (the
// trigger time's digits yyyymmddhhnnss as one number), all doubles. Text channels have no place
// in the format: they are left out, and one log line names them. Names are made valid for MATLAB; a channel whose
// variable names are taken already (equal channel names, or names that become equal once made valid) gets "_1", "_2",
// ... after its name, so no variable hides another. The file is written atomically. Reading is not supported.

#include "qz/qzData/ML4Class.h"
#include "qz/qzData/qzDataFiler.h"

#include <QString>

#include <memory>

class TqzDataFilerML4 : public TqzDataFiler {
    Q_OBJECT
public:
    explicit TqzDataFilerML4(const QString& aFilename = QString());
    ~TqzDataFilerML4() override;

    // Reads nothing (the format is only written): says so to OnLogOutput and returns false.
    bool Load() override;
    using TqzDataFiler::Load;
    // Writes Filename and returns true. Errors are raised (an existing file then stays as it was):
    // EFileError when the file cannot be written, EConvertError for a channel that is no tuple
    // channel.
    bool Save() override;

private:
    std::unique_ptr<TML4Reader> FML4Reader; // never created
    std::unique_ptr<TML4Writer> FML4Writer; // only during Save
};
