#pragma once

// The base reader of every version of the recorded stream format and the factory that picks the
// reader of a file by its first line. The base itself reads version 1 (its records through one
// buffer of BufferSize bytes, decoded by the channel interpreters); versions 2 to 4 derive from it.
//
// A load of versions 1 to 3 that stops before the end of the file's data (a record cut by the end
// of the file, an invalid channel number or a corrupt record with IgnoreReadErrors, a cancel)
// keeps what it read, logs where and why it stopped, sets Partial and still returns true (callers
// that must know read Partial); only a cancel makes the load return false. Without
// IgnoreReadErrors an invalid channel number or a corrupt record raises instead. Every load of
// versions 1 to 3 that does not raise ends with AlignGpsChannels.

#include "qz/qzData/qzDataFiler.h"
#include "qz/qzData/qzZerinFormat.h"
#include "qz/qzData/qzZerinStreamChannel.h"

#include <QFile>
#include <QString>

#include <pugixml.hpp>

#include <functional>
#include <memory>
#include <vector>

class TqzPageMaker;
class TqzZerinStreamChannelV1;

// The channel interpreters of versions 1 to 3, ordered by their "index" after the header is read.
using TqzZerinInterpreterList = std::vector<std::unique_ptr<TqzZerinStreamChannel>>;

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
    // Resizes the read buffer of versions 1 and 2 (at least 1 byte).
    virtual void SetBufferSize(int Value);
    TqzZerinFileInfo& Info() { return FInfo; }
    const TqzZerinFileInfo& Info() const { return FInfo; }
    bool IgnoreReadErrors() const { return FIgnoreReadErrors; }
    void SetIgnoreReadErrors(bool Value) { FIgnoreReadErrors = Value; }
    // The format ID this class reads.
    const QString& ZerinFormat() const { return FZerinFormat; }

    // The interpreters of versions 1 to 3 (version 4 raises).
    virtual TqzZerinInterpreterList& ChannelInterpreterList() { return FChannelInterpreterList; }
    // Whether the last load stopped before the end of the file's data (logged).
    bool Partial() const { return FPartial; }

    // Reads first line and header of the file; raises the format's messages.
    virtual bool ReadHeader();
    // Versions 1 and 2: one interpreter per channel element, ordered by "index".
    virtual void CreateChannelInterpreters();
    // Aligns the three GPS channels of versions 1 to 3 on one common set of x values.
    virtual void AlignGpsChannels();
    virtual void PackChannels();
    // Reads only the header into Info (and its channel names when asked).
    [[nodiscard]] virtual bool LoadInfo(bool aReadChannelList);
    virtual bool UpdateHeaderCache() { return true; }

    // Reads a version 1 file (version 2 and 3 readers override the records and the load).
    [[nodiscard]] bool Load() override;
    [[nodiscard]] bool QuickLoad() override { return Load(); }
    using TqzDataFiler::Load;
    // Versions 1 to 3 are read only: raises ENotSupported (nothing is written).
    [[nodiscard]] bool Save() override;

protected:
    // Whether a first line's ID belongs to this reader.
    virtual bool AcceptsFormatId(const QString& id) const { return id == FZerinFormat; }
    // Checks the ID read from the first line against AcceptsFormatId.
    void CheckFormatId(const QString& id);
    // Sets the channel's trigger time to the file's start (Info's UnixStartTimeUTC).
    void SetFileStart(TqzChannelBase& channel) const;
    // The channels of this file go into this namespace (empty without UseFileNamespace).
    QString ChannelNamespace() const { return ZerinChannelNamespace(Filename()); }
    // Opens Filename for reading into FFile; EFileError when it cannot be opened.
    QFile& OpenFile();
    void CloseFile();
    // Keeps FFile open for its own lifetime.
    class FileScope {
    public:
        explicit FileScope(TqzDataFilerZerinStreaming& filer)
            : m_filer(filer)
            , m_file(filer.OpenFile())
        {
        }
        ~FileScope() { m_filer.CloseFile(); }
        FileScope(const FileScope&) = delete;
        FileScope& operator=(const FileScope&) = delete;
        QFile& file() { return m_file; }

    private:
        TqzDataFilerZerinStreaming& m_filer;
        QFile& m_file;
    };
    // The load of versions 1 to 3: opens the file, reads the header, runs `records` and aligns
    // the GPS channels; every error names the file. False when Partial.
    bool LoadFile(const std::function<void()>& records);
    // The work of LoadInfo, on the open file.
    virtual void ReadInfo(bool aReadChannelList);
    // The document element's facts into Info (versions 1 and 2: creator, zone offset, start).
    virtual void ReadHeaderFacts();
    // The attribute that names a channel in the header ("oid" in versions 1 to 3).
    virtual const char* ChannelNameAttribute() const { return qz::ylf::AttrOid; }
    // Readies the record loop before the first chunk of a load (versions 1 and 2: RecordSlots;
    // the interpreters have their arrays' pages made ahead by `pages` until EndRecords).
    virtual void BeginRecords(TqzPageMaker* pages);
    void EndRecords();
    // Decodes the records in buf (avail bytes, the first at file position pos) and returns the
    // bytes they took; stops before a record the bytes do not hold whole. Returns StopRecords
    // after StopReading.
    virtual int ReadRecords(const unsigned char* buf, int avail, qint64 pos);
    static constexpr int StopRecords = -1;
    // What the record loops of versions 1 and 2 need of a channel number's interpreter, looked up
    // once a load instead of once a record.
    struct RecordSlot {
        TqzZerinStreamChannel* interpreter = nullptr;
        TqzZerinStreamChannelV1* v1 = nullptr; // null for an interpreter of another kind
        uint8_t layout = 0; // TqzZerinStreamChannelV1::Layout
        int length = 0; // the payload's length of a fixed layout of version 1
    };
    // Hands the samples' counts of every interpreter over to its channels when it goes, on every
    // way out of a record loop (errors raised included).
    class CountsHandedOver {
    public:
        explicit CountsHandedOver(const std::vector<RecordSlot>& table)
            : m_slots(table)
        {
        }
        ~CountsHandedOver();
        CountsHandedOver(const CountsHandedOver&) = delete;
        CountsHandedOver& operator=(const CountsHandedOver&) = delete;

    private:
        const std::vector<RecordSlot>& m_slots;
    };
    // A channel number without interpreter at file position pos: StopReading with IgnoreReadErrors,
    // else the format's error.
    void InvalidChannelNumber(int number, qint64 pos);
    // Reading ends at pos: with IgnoreReadErrors (or `always`) logged and Partial, else raised.
    void StopReading(qint64 pos, const QString& why, bool always = false);
    // The shared read loop of versions 1 and 2 over the open file.
    void ReadBufferedRecords();
    // Runs `work`; whatever it raises leaves as a qz::Exception whose German message names the
    // file (a lack of memory and the standard library's errors included).
    void NamingTheFile(const std::function<void()>& work) const;

    QString FZerinFormat;
    QString FFileID;
    qint64 FStartOfData = 0;
    pugi::xml_document FHeaderXML;
    std::unique_ptr<QFile> FFile; // the open file while reading
    TqzZerinFileInfo FInfo;
    TqzZerinInterpreterList FChannelInterpreterList;
    std::vector<unsigned char> FBuffer;
    std::vector<RecordSlot> FRecordSlots; // by channel number, made by BeginRecords
    bool FPartial = false;
    bool FCanceled = false;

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
