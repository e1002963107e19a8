#pragma once

// The base reader of every version of the recorded stream format and the factory that picks the
// reader of a file by its first line.

#include "qz/qzData/qzDataFiler.h"
#include "qz/qzData/qzZerinFormat.h"

#include <QFile>
#include <QString>

#include <pugixml.hpp>

#include <functional>
#include <memory>

class TqzDataFilerZerinStreaming : public TqzDataFiler {
    Q_OBJECT
public:
    explicit TqzDataFilerZerinStreaming(const QString& aFilename = QString());
    ~TqzDataFilerZerinStreaming() override;

    bool ImportStatusChannels() const { return FImportStatusChannels; }
    void SetImportStatusChannels(bool Value) { FImportStatusChannels = Value; }
    qint64 StartOfData() const { return FStartOfData; }
    pugi::xml_document& HeaderXML() { return FHeaderXML; }
    const QString& FileID() const { return FFileID; }
    int BufferSize() const { return FBufferSize; }
    virtual void SetBufferSize(int Value) { FBufferSize = Value > 0 ? Value : 1; }
    TqzZerinFileInfo& Info() { return FInfo; }
    const TqzZerinFileInfo& Info() const { return FInfo; }
    bool IgnoreReadErrors() const { return FIgnoreReadErrors; }
    void SetIgnoreReadErrors(bool Value) { FIgnoreReadErrors = Value; }
    // The format ID this class reads.
    const QString& ZerinFormat() const { return FZerinFormat; }

    // Reads first line and header of the file; raises the format's messages.
    virtual bool ReadHeader();
    virtual void CreateChannelInterpreters() { }
    // Aligns the three GPS channels of versions 1 to 3 on one common set of x values.
    virtual void AlignGpsChannels();
    virtual void PackChannels();
    // Reads only the header into Info (and its channel names when asked).
    [[nodiscard]] virtual bool LoadInfo(bool aReadChannelList);
    virtual bool UpdateHeaderCache() { return true; }

    [[nodiscard]] bool QuickLoad() override { return Load(); }
    using TqzDataFiler::Load;
    // Versions 1 to 3 are read only: raises ENotSupported (nothing is written).
    [[nodiscard]] bool Save() override;

protected:
    // Whether a first line's ID belongs to this reader.
    virtual bool AcceptsFormatId(const QString& id) const { return id == FZerinFormat; }
    // Checks the ID read from the first line against AcceptsFormatId.
    void CheckFormatId(const QString& id);
    // The channels of this file go into this namespace (empty without UseFileNamespace).
    QString ChannelNamespace() const { return ZerinChannelNamespace(Filename()); }
    // Opens Filename for reading into FFile; EFileError when it cannot be opened.
    QFile& OpenFile();
    void CloseFile();
    // The work of LoadInfo, on the open file.
    virtual void ReadInfo(bool aReadChannelList);
    // Runs `work`; whatever it raises leaves as a qz::Exception whose German message names the
    // file (a lack of memory and the standard library's errors included).
    void NamingTheFile(const std::function<void()>& work) const;

    QString FZerinFormat;
    QString FFileID;
    qint64 FStartOfData = 0;
    pugi::xml_document FHeaderXML;
    std::unique_ptr<QFile> FFile; // the open file while reading
    TqzZerinFileInfo FInfo;

private:
    bool FImportStatusChannels = true;
    int FBufferSize = 100000;
    bool FIgnoreReadErrors = true;
};

// Builds the reader of a format version.
using TqzZerinReaderClass = std::unique_ptr<TqzDataFilerZerinStreaming> (*)(const QString& aFilename);

class TqzDataFilerZerinFactory {
public:
    TqzDataFilerZerinFactory() = delete;

    // The reader of the version that the file's first line names (the caller owns it), or null
    // when the file does not exist. Raises "Die angegebenen Datei ist keine ZERIN-Datei!" for an
    // unknown ID or an empty file. Reads only the first line and keeps no file open.
    static std::unique_ptr<TqzDataFilerZerinStreaming> CreateFiler(const QString& aFilename);
};
