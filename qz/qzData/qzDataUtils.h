#pragma once

// The data utilities: the shared entry points for recorded files as a whole. Unpacking the
// gzip-packed form ".ylfz", loading any recorded file into its reader, merging files into one
// version 4 file, and converting a file into the export formats. The folders of the device
// documents are in qzDataFolders.h, the zip archives in qzZipArchive.h.
//
// Packed files: UnzipYlfz writes name.ylf beside name.ylfz (dated with the gzip header's time)
// and deletes the packed file only after a complete, verified unpacking. Loads and conversions of
// a packed file unpack it into a private temporary folder instead, so that a file name.ylf that
// already lies beside it is never touched; the copy is deleted after use, and the loaded reader
// carries the name that file would have beside the packed one.
//
// Conversions report every failure through their error text and a false result (a failed save
// and a source that cannot be loaded included); a file that is not a stream file fails in the
// reader factory with its exception. The target is written atomically by its writer, so a failed
// conversion leaves an existing target as it was.

#include "qz/qzData/qzDataFilerCSV.h"
#include "qz/qzData/qzDataFilerZerin.h"

#include "base/qzPersistent.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

// The parameters of one conversion.
class TqzDataParameter : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString YlfFilePath READ YlfFilePath WRITE SetYlfFilePath)
    Q_PROPERTY(QString DestFilePath READ DestFilePath WRITE SetDestFilePath)
    Q_PROPERTY(double dTag READ dTag WRITE SetdTag)
    Q_PROPERTY(int iTag READ iTag WRITE SetiTag)
    Q_PROPERTY(QString sTag READ sTag WRITE SetsTag)
    Q_PROPERTY(QObject* oTag READ oTag WRITE SetoTag)

public:
    explicit TqzDataParameter(QObject* parent = nullptr);
    ~TqzDataParameter() override;

    // The source file, set by the caller.
    const QString& YlfFilePath() const { return FSourcePath; }
    void SetYlfFilePath(const QString& Value) { FSourcePath = Value; }
    // The file the conversion wrote (set by the conversion).
    const QString& DestFilePath() const { return FDestPath; }
    void SetDestFilePath(const QString& Value) { FDestPath = Value; }
    // Free values for the caller; oTag is not owned.
    double dTag() const { return FdTag; }
    void SetdTag(double Value) { FdTag = Value; }
    const QString& sTag() const { return FsTag; }
    void SetsTag(const QString& Value) { FsTag = Value; }
    int iTag() const { return FiTag; }
    void SetiTag(int Value) { FiTag = Value; }
    QObject* oTag() const { return FoTag; }
    void SetoTag(QObject* Value) { FoTag = Value; }

private:
    QString FDestPath;
    QString FSourcePath;
    double FdTag = 0;
    QString FsTag;
    int FiTag = 0;
    QObject* FoTag = nullptr; // not owned
};

class TqzDataExportImcFamosParameter : public TqzDataParameter {
    Q_OBJECT
    Q_PROPERTY(bool ExportChannelToOneRawFile READ ExportChannelToOneRawFile WRITE SetExportChannelToOneRawFile)
    Q_PROPERTY(bool IncludeYlfFileName READ IncludeYlfFileName WRITE SetIncludeYlfFileName)
    Q_PROPERTY(bool ExportToSubdir READ ExportToSubdir WRITE SetExportToSubdir)
    Q_PROPERTY(QStringList ExportedFiles READ ExportedFiles WRITE SetExportedFiles)

public:
    explicit TqzDataExportImcFamosParameter(QObject* parent = nullptr);
    ~TqzDataExportImcFamosParameter() override;

    // True: one raw file per channel; false: all channels in one file.
    bool ExportChannelToOneRawFile() const { return FExportChannelToOneRawFile; }
    void SetExportChannelToOneRawFile(bool Value) { FExportChannelToOneRawFile = Value; }
    bool IncludeYlfFileName() const { return FIncludeYlfFileName; }
    void SetIncludeYlfFileName(bool Value) { FIncludeYlfFileName = Value; }
    bool ExportToSubdir() const { return FExportToSubdir; }
    void SetExportToSubdir(bool Value) { FExportToSubdir = Value; }
    // After a conversion: the files the writer produced.
    const QStringList& ExportedFiles() const { return FExportedFiles; }
    void SetExportedFiles(const QStringList& Value) { FExportedFiles = Value; }

private:
    bool FExportChannelToOneRawFile = true;
    bool FIncludeYlfFileName = true;
    bool FExportToSubdir = false;
    QStringList FExportedFiles;
};

class TqzDataExportCSVParameter : public TqzDataParameter {
    Q_OBJECT
    Q_PROPERTY(bool ExcludeZeroLengthSignals READ ExcludeZeroLengthSignals WRITE SetExcludeZeroLengthSignals)
    Q_PROPERTY(bool FixedDeltaX READ FixedDeltaX WRITE SetFixedDeltaX)
    Q_PROPERTY(double DeltaX READ DeltaX WRITE SetDeltaX)
    Q_PROPERTY(bool TimestampAsAbsolutTime READ TimestampAsAbsolutTime WRITE SetTimestampAsAbsolutTime)
    Q_PROPERTY(QString UserTimeFormat READ UserTimeFormat WRITE SetUserTimeFormat)
    Q_PROPERTY(TqzDataFilerCSV::TqzDataFilerCSVAbsTimeFormatType AbsTimeFormatType READ AbsTimeFormatType WRITE
            SetAbsTimeFormatType)

public:
    explicit TqzDataExportCSVParameter(QObject* parent = nullptr);
    ~TqzDataExportCSVParameter() override;

    // Channels without samples are left out.
    bool ExcludeZeroLengthSignals() const { return FExcludeZeroLengthSignals; }
    void SetExcludeZeroLengthSignals(bool Value) { FExcludeZeroLengthSignals = Value; }
    // Every XY channel is resampled with the step DeltaX (s, greater than 0).
    bool FixedDeltaX() const { return FFixedDeltaX; }
    void SetFixedDeltaX(bool Value) { FFixedDeltaX = Value; }
    double DeltaX() const { return FDeltaX; }
    void SetDeltaX(double Value) { FDeltaX = Value; }
    bool TimestampAsAbsolutTime() const { return FTimestampAsAbsolutTime; }
    void SetTimestampAsAbsolutTime(bool Value) { FTimestampAsAbsolutTime = Value; }
    const QString& UserTimeFormat() const { return FUserTimeFormat; }
    void SetUserTimeFormat(const QString& Value) { FUserTimeFormat = Value; }
    TqzDataFilerCSV::TqzDataFilerCSVAbsTimeFormatType AbsTimeFormatType() const { return FAbsTimeFormatType; }
    void SetAbsTimeFormatType(TqzDataFilerCSV::TqzDataFilerCSVAbsTimeFormatType Value) { FAbsTimeFormatType = Value; }

private:
    bool FExcludeZeroLengthSignals = false;
    bool FFixedDeltaX = false;
    double FDeltaX = 0;
    bool FTimestampAsAbsolutTime = false;
    QString FUserTimeFormat;
    TqzDataFilerCSV::TqzDataFilerCSVAbsTimeFormatType FAbsTimeFormatType = TqzDataFilerCSV::tftDateTime;
};

class TqzDataUtils {
public:
    TqzDataUtils() = delete;

    // Unpacks the packed file beside itself: Unpacked := its path with the extension ".ylf".
    // True when the unpacking was complete and verified; then, with DeleteYlfz, the packed file
    // is deleted. A failed unpacking changes no file (the reason goes to the logger as a
    // warning) and gives false.
    static bool UnzipYlfz(const QString& PackedFile, QString& Unpacked, bool DeleteYlfz);

    // The loaded reader of a recorded file, packed or not (the caller owns it), or null when the
    // file does not exist, cannot be unpacked or its reader's Load returns false. The factory's
    // and the reader's exceptions pass to the caller.
    static std::unique_ptr<TqzDataFilerZerinStreaming> LoadYflFile(const QString& FileName);
    // The same with LoadInfo (channel names read) in place of Load.
    static std::unique_ptr<TqzDataFilerZerinStreaming> LoadYflHeader(const QString& FileName);

    // Merges the channels of the source files, in list order, into one version 4 file. Channels
    // of the same name (ignoring case) are merged on the time line of the first; with a channel
    // name list only those channels are taken. The target is written only when every source was
    // loaded, and then atomically; true when it was saved. A channel kind that cannot be merged
    // raises EInvalidOperation. ErrorText (optional) receives the reason of a false result.
    static bool MergeYlfFiles(const QString& TargetFile, const QStringList& SourceFiles,
        const QStringList* ChannelNames = nullptr, QString* ErrorText = nullptr);

    // Conversions of YlfFilePath into the file of the same folder and name with the format's
    // extension (".csv", ".mat", ".raw", ".tdms"); DestFilePath says which. False with the reason
    // in ErrorText. YlfToCSV takes its options from a TqzDataExportCSVParameter (a plain parameter
    // means the defaults); with FixedDeltaX a DeltaX that is not above 0 is refused before anything
    // is read. YlfToimcRaw takes its options from a TqzDataExportImcFamosParameter and lists the
    // written files in its ExportedFiles. imc and TDMS leave out the channels they cannot hold
    // (texts, status lists) and log their names.
    static bool YlfToCSV(TqzDataParameter* Parameter, QString& ErrorText);
    static bool YlfToimcRaw(TqzDataParameter* Parameter, QString& ErrorText);
    static bool YlfToMat4(TqzDataParameter* Parameter, QString& ErrorText);
    static bool YlfToTDMS(TqzDataParameter* Parameter, QString& ErrorText);

    // Appends the files directly in Folder (not in its subfolders) whose names match Pattern
    // ("*" and "?", ignoring case) and that are not in BlackList (full path or file name,
    // ignoring case), sorted by name.
    static void GetFiles(
        const QString& Folder, const QString& Pattern, QStringList& Files, const QStringList& BlackList = {});
    // Whether TargetFolder + the packed file's name with the extension Extension exists.
    static bool TargetFileExits(const QString& PackedFile, const QString& TargetFolder, const QString& Extension);
};

// The same as TqzDataUtils::LoadYflFile.
std::unique_ptr<TqzDataFilerZerinStreaming> LoadYlfFile(const QString& FileName);
