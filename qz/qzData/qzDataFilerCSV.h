#pragma once

// The CSV writer: the channels of the filer in one semicolon-separated text file (Windows-1252,
// rows ended by CR LF): six header rows that describe every channel, an empty row, the column
// titles, then one row per sample index with an x and a y column per channel. Channels are
// written sorted by name ignoring case; the caller keeps ownership of them (take them back with
// ExtractAll after Save).
//
// Numbers are the general form with 15 significant digits and the locale's decimal separator;
// date-times the locale's short date and long time (the date alone at midnight). A text channel
// ("Text") writes each text beside its time; a channel past its last sample leaves its cells
// empty (nothing is repeated or invented); a channel of another kind keeps its two columns with
// empty cells, so no column moves; a text cell that holds ";", a double quote or a line break is
// quoted. The file is written
// atomically: a failure leaves an existing file as it was and Save returns false.

#include "qz/qzData/qzDataFiler.h"

#include <QString>

#include <vector>

class TqzDataFilerCSV : public TqzDataFiler {
    Q_OBJECT
    Q_PROPERTY(bool TimestampAsAbsolutTime READ TimestampAsAbsolutTime WRITE SetTimestampAsAbsolutTime)
    Q_PROPERTY(TqzDataFilerCSVAbsTimeFormatType AbsTimeFormatType READ AbsTimeFormatType WRITE SetAbsTimeFormatType)
    Q_PROPERTY(QString UserTimeFormat READ UserTimeFormat WRITE SetUserTimeFormat)

public:
    enum TqzDataFilerCSVAbsTimeFormatType { tftDateTime, tftSystem, tftUser };
    Q_ENUM(TqzDataFilerCSVAbsTimeFormatType)

    // Without a file name: false, tftDateTime and an empty format.
    TqzDataFilerCSV();
    // With a file name: false, tftSystem and "dd.mm.yyyy hh:nn:ss,zzz".
    explicit TqzDataFilerCSV(const QString& aFilename);
    ~TqzDataFilerCSV() override;

    bool TimestampAsAbsolutTime() const { return FTimestampAsAbsolutTime; }
    void SetTimestampAsAbsolutTime(bool Value) { FTimestampAsAbsolutTime = Value; }
    TqzDataFilerCSVAbsTimeFormatType AbsTimeFormatType() const { return FAbsTimeFormatType; }
    void SetAbsTimeFormatType(TqzDataFilerCSVAbsTimeFormatType Value) { FAbsTimeFormatType = Value; }
    const QString& UserTimeFormat() const { return FUserTimeFormat; }
    void SetUserTimeFormat(const QString& Value) { FUserTimeFormat = Value; }

    // The channels in the order of the file (built by Save; not owned).
    const std::vector<TqzChannelBase*>& ChnList() const { return FChnList; }

    // Writes Filename; false (the reason to OnLogOutput) when anything fails, and then an
    // existing file keeps its old content.
    bool Save() override;
    // Opens Filename for reading and closes it again (EFileError when that fails); reads nothing
    // (the format is only written): says so to OnLogOutput and returns false.
    bool Load() override;
    using TqzDataFiler::Load;

private:
    std::vector<TqzChannelBase*> FChnList;
    bool FTimestampAsAbsolutTime = false;
    QString FUserTimeFormat;
    TqzDataFilerCSVAbsTimeFormatType FAbsTimeFormatType = tftDateTime;
};
