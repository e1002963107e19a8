#pragma once

// The GPX writer: one GPS track (GPX 1.1, UTF-8, lines ended by CR LF) with one segment and a
// point per sample of the latitude and longitude channels, with the elevation when a height
// channel is set and the point's time (the latitude channel's trigger time plus the sample's x,
// cut to whole milliseconds, written to the second in UTC with ":" whatever the locale).
// Consecutive repeated positions are written once (the first and last sample always); samples
// with a coordinate that is not a number are left out. Everything is checked before the file is
// touched, and the file is written atomically, so an error never leaves a broken track behind.
// The writer uses only its three channel properties, not the filer's channel list.

#include "qz/qzData/qzDataFiler.h"

#include <QPointer>
#include <QString>

class TqzDataFilerGPX : public TqzDataFiler {
    Q_OBJECT
public:
    explicit TqzDataFilerGPX(const QString& aFilename = QString());
    ~TqzDataFilerGPX() override;

    // Not owned.
    TqzChannelTuple* SignalLongitude() const { return FSignalLongitude; }
    void SetSignalLongitude(TqzChannelTuple* Value) { FSignalLongitude = Value; }
    TqzChannelTuple* SignalLatitude() const { return FSignalLatitude; }
    void SetSignalLatitude(TqzChannelTuple* Value) { FSignalLatitude = Value; }
    TqzChannelTuple* SignalHeight() const { return FSignalHeigth; }
    void SetSignalHeight(TqzChannelTuple* Value) { FSignalHeigth = Value; }
    const QString& TrackDesc() const { return FTrackDesc; }
    void SetTrackDesc(const QString& Value) { FTrackDesc = Value; }
    const QString& TrackName() const { return FTrackName; }
    void SetTrackName(const QString& Value) { FTrackName = Value; }

    // Writes Filename and returns true. Raises qz::Exception without writing anything when a
    // coordinate channel is missing or not an XY channel, or when the height channel has fewer
    // samples than the track; EFileError when the file cannot be written.
    bool Save() override;
    // Raises "Not implemented yet!".
    bool Load() override;
    using TqzDataFiler::Load;

    // The document as Save writes it.
    QByteArray DocumentBytes() const;

private:
    QPointer<TqzChannelTuple> FSignalLongitude;
    QPointer<TqzChannelTuple> FSignalHeigth;
    QPointer<TqzChannelTuple> FSignalLatitude;
    QString FTrackDesc;
    QString FTrackName;
};
