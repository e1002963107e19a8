#pragma once

// The two CSV dialects the player replays besides recorded stream files:
//
// - Simple CSV: a header line (time column, then one column per signal) and one line per time
//   (seconds), read in the Windows code page unless a byte order mark says otherwise.
// - Grafana CSV: the export of a dashboard panel: a first line "sep=X" declaring the separator, a
//   header line, then one line per sample with series name, ISO 8601 time and value (UTF-8).
//
// Both fill XY channels (x in seconds after the channel's trigger time, x unit "s"). Blank lines
// are skipped anywhere. A text that is not a number, or a time that cannot be read, raises
// EConvertError naming its line; the channels read up to there stay in the reader.

#include "qz/qzData/qzDataFiler.h"

#include <QString>
#include <QStringList>
#include <QStringView>

namespace pellquin {

// Splits one line into fields at `separator`. A field that begins with a double quote runs to
// the matching closing quote (a doubled quote inside stands for one) and may hold the separator;
// any other field runs to the next separator. Fields are trimmed of blanks and control
// characters; a separator at the end of the line gives a final empty field; a blank line gives no
// fields.
QStringList SplitCsvLine(QStringView line, QChar separator);

// A number of the CSV files: "," counts as the decimal point; surrounding blanks are ignored.
// False for anything else (also "inf" or "nan").
bool ParseCsvNumber(QStringView text, double& value);

} // namespace pellquin

class TqzDataFilerSimpleCSV : public TqzDataFiler {
    Q_OBJECT
public:
    using TqzDataFiler::Load;
    using TqzDataFiler::TqzDataFiler;

    // False for a missing or unreadable file, or one without a header line.
    bool Load() override;
};

class TqzDataFilerMixedCSVGrafana : public TqzDataFiler {
    Q_OBJECT
public:
    using TqzDataFiler::Load;
    using TqzDataFiler::TqzDataFiler;

    // False for a missing or unreadable file; raises "Kein Grafana-CSV Format" when the first line
    // declares no separator.
    bool Load() override;
};
