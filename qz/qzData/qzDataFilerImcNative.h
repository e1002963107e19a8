#pragma once

// The imc FAMOS raw writer: one ".raw" file per channel, made of text keys
// ("|" + two letters + "," + version + "," + length + "," + parameters + ";") and one binary data
// key with the samples as little-endian doubles. Texts are Windows-1252; a text parameter is
// preceded by its length.
//
// The file of a channel is <folder>/[<target base name>_]<channel name>.raw, the folder being the
// target's or, with ExportToSubdir, a subfolder named after the target. The channel name is made a
// valid file name before it is joined to the folder, so no name can lead outside it; two channels
// that would share a file get "_1", "_2", ... Each file is written atomically. A failing channel
// is logged and the others are still written; Save reports success only when every channel was
// written. The channels are not changed (a trigger time before 1980 is written as 1980-01-01).

#include "qz/qzData/qzDataFiler.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

enum EChannelStorage { MULTI_CHANNEL_FILE = 0, ONE_FILE_PER_CHANNEL = 1 };

class TqzDataFilerImcNative : public TqzDataFiler {
    Q_OBJECT
public:
    explicit TqzDataFilerImcNative(const QString& aFilename = QString());
    ~TqzDataFilerImcNative() override;

    EChannelStorage FileChannelStorage() const { return FFileChannelStorage; }
    void SetFileChannelStorage(EChannelStorage Value) { FFileChannelStorage = Value; }
    bool IncludeYlfFileNameInStorageFile() const { return FIncludeYlfFileNameInStorageFile; }
    void SetIncludeYlfFileNameInStorageFile(bool Value) { FIncludeYlfFileNameInStorageFile = Value; }
    bool ExportToSubdir() const { return FExportToSubdir; }
    void SetExportToSubdir(bool Value) { FExportToSubdir = Value; }
    // The full paths of the files written, in channel order (Save appends; it does not clear).
    const QStringList& ExportedFiles() const { return FSL; }

    // ENotSupported "Writing all channels in one Dat file: Not implemented!" for
    // MULTI_CHANNEL_FILE (nothing written), EFileError when the subfolder cannot be made. False
    // when there are no channels or any channel failed.
    bool Save() override;
    // ENotSupported "Not implemented!".
    bool Load() override;
    using TqzDataFiler::Load;

    // One channel's file (equidistant or XY channel; ENotSupported for another), and its bytes.
    static void WriteChannel(const TqzChannelBase& Channel, QIODevice& Device);
    static QByteArray ChannelFileBytes(const TqzChannelBase& Channel);

private:
    EChannelStorage FFileChannelStorage = ONE_FILE_PER_CHANNEL;
    bool FIncludeYlfFileNameInStorageFile = true;
    bool FExportToSubdir = false;
    QStringList FSL;
};
