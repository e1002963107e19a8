#pragma once

// Export of channels into a TDMS file, and the reading of TDMS files into equidistant channels,
// over our TDMS library (qzTDMClass.h).
//
// Save writes the filer's equidistant and XY channels into the group "Group_1" of the file named
// Filename. Names that repeat an earlier one (ignoring case) get "_1", "_2", ... in the file only:
// the caller's channels keep their names. Save returns false when the library cannot save the
// file, and raises ETDMError (German message) for a file or channel the library refuses, or a
// channel class without a TDMS form. The TDM format (XML with a data file) is refused.
//
// Created with a file name, the filer opens that file for reading: Load gives one equidistant
// channel per channel of the file, named group name + "_" + channel name.

#include "qz/qzData/qzDataFiler.h"
#include "qz/qzData/qzTDMClass.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TqzDataFilerTDM : public TqzDataFiler {
    Q_OBJECT
public:
    explicit TqzDataFilerTDM(const QString& aFilename = QString());
    ~TqzDataFilerTDM() override;

    bool Save() override;
    // Every channel of the file; false (with a message to the log output) when the file cannot be
    // read or a channel cannot be loaded; the channels that could be loaded are added all the same.
    bool Load() override;
    using TqzDataFiler::Load;
    // Fills aChannel from the channel of that group whose names match ignoring case; false when
    // there is none or its values cannot be read.
    bool LocateChannel(const QString& aGroupName, const QString& aChannelName, TqzChannelSimple& aChannel);
    QString GetChannelPropertyStringvalue(DDCChannelHandle aChannelHandle, const QString& aPropertyName) const;

    int GroupCount() const;
    const std::vector<std::unique_ptr<TTDMGroup>>& Groups() const;
    QStringList FileProperties() const;
    // The reader of the file given at creation (null without one).
    const TTDMReader* TdmReader() const { return FTdmReader.get(); }

private:
    bool FillChannel(TTDMChannel& aSource, TqzChannelSimple& aChannel);

    std::unique_ptr<TTDMReader> FTdmReader;
};
