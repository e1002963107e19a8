/*
 * Unpacks, loads, merges and converts recorded stream files, which may lie packed as ".ylfz".
 * Loading and converting go through a reader from the factory; a packed source is first unpacked
 * into a temporary folder that lives only as long as the operation. The conversions differ only in
 * their writer, a small spec and a hand-over function, and share one routine that checks, loads,
 * hands the channels over and saves, in that order. Channels move from reader to writer by
 * ownership when converting, while merging copies them or merges their samples into those the
 * writer already holds.
 */
#include "qz/qzData/qzDataUtils.h"

#include "qz/qzData/qzCalculate.h"
#include "qz/qzData/qzDataFilerImcNative.h"
#include "qz/qzData/qzDataFilerML4.h"
#include "qz/qzData/qzDataFilerTDM.h"
#include "qz/qzData/qzDataFilerYlf4.h"
#include "qz/qzData/qzGunzip.h"

#include "base/qzDebugLog.h"
#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "base/qzUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <optional>

TqzDataParameter::TqzDataParameter(QObject* parent)
    : TPersistent(parent)
{
}

TqzDataParameter::~TqzDataParameter() = default;

TqzDataExportImcFamosParameter::TqzDataExportImcFamosParameter(QObject* parent)
    : TqzDataParameter(parent)
{
}

TqzDataExportImcFamosParameter::~TqzDataExportImcFamosParameter() = default;

TqzDataExportCSVParameter::TqzDataExportCSVParameter(QObject* parent)
    : TqzDataParameter(parent)
{
}

TqzDataExportCSVParameter::~TqzDataExportCSVParameter() = default;

namespace {

// The sender name under which the log entries of these utilities appear.
const QString UtilsSender = QStringLiteral("TqzDataUtils");

bool hasSuffix(const QString& path, const char* suffix)
{
    // The suffix is what follows the last dot, without the dot, and case is ignored: "ylfz"
    // matches both "run.ylfz" and "RUN.YLFZ".
    return QFileInfo(path).suffix().compare(QLatin1String(suffix), Qt::CaseInsensitive) == 0;
}

bool isPacked(const QString& path)
{
    return hasSuffix(path, "ylfz");
}

// The path with its extension replaced (the extension with its dot).
QString withExtension(const QString& path, const QString& extension)
{
    // Only the last extension goes, and the extra 1 is its dot: "d/run.2.ylf" with ".csv" loses 4
    // characters and becomes "d/run.2.csv". A name without an extension just gets the new one
    // appended.
    const QString suffix = QFileInfo(path).suffix();
    return (suffix.isEmpty() ? path : path.left(path.size() - suffix.size() - 1)) + extension;
}

// The name a packed file unpacks to beside itself.
QString besidePacked(const QString& packed)
{
    // Asks the unpacker for the name instead of building it here, so it agrees with the name
    // PrivateCopy gives its file; only the folder differs.
    return qz::GunzipTargetName(packed, QFileInfo(packed).path());
}

// An unpacked copy of a packed file in a private temporary folder, removed with this object. The
// copy has the name it would have beside the packed file, so its channels get the same namespace.
class PrivateCopy {
public:
    // Throws when the folder cannot be made or the unpacking fails. By then m_dir is fully
    // constructed, so its destructor still removes the folder and a half-written file in it.
    explicit PrivateCopy(const QString& packed)
        : m_dir(qz::GetProcessTempDir() + QStringLiteral("ylfz-XXXXXX"))
    {
        if (!m_dir.isValid())
            throw qz::EFileError(
                qz::tr("Der temporäre Ordner zum Entpacken kann nicht angelegt werden: %1").arg(m_dir.errorString()));
        m_path = qz::GunzipTargetName(packed, m_dir.path());
        qz::GunzipFileTo(packed, m_path);
    }
    const QString& path() const { return m_path; }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

using LoadStep = std::function<bool(TqzDataFilerZerinStreaming&)>;

// The load step decides how much is read (the whole file or only its information). Exceptions from
// the factory and from the step pass on to the caller; only a failed unpacking is turned into
// null.
std::unique_ptr<TqzDataFilerZerinStreaming> loadWith(const QString& FileName, const LoadStep& load)
{
    if (!isPacked(FileName)) {
        std::unique_ptr<TqzDataFilerZerinStreaming> reader = TqzDataFilerZerinFactory::CreateFiler(FileName);
        if (!reader || !load(*reader))
            return nullptr;
        return reader;
    }
    // A missing packed file gives null quietly, before a temporary folder is made or a warning
    // logged.
    if (!QFileInfo(FileName).isFile())
        return nullptr;
    // Optional, so that the copy can be built inside the try block and still exist afterwards,
    // while the reader loads from it.
    std::optional<PrivateCopy> copy;
    try {
        copy.emplace(FileName);
    } catch (const qz::Exception& e) {
        GlobalLogger()->Warning(e.message(), UtilsSender);
        return nullptr;
    }
    std::unique_ptr<TqzDataFilerZerinStreaming> reader = TqzDataFilerZerinFactory::CreateFiler(copy->path());
    if (!reader || !load(*reader))
        return nullptr;
    // The copy is deleted on return and the reader lives on, so it must not keep the temporary
    // path. The file it now names need not exist.
    reader->SetFilename(besidePacked(FileName));
    return reader;
}

// Collects what a writer reports to its log output, for the error text of a conversion.
struct WriterLog {
    QStringList lines;
    void attach(TqzDataFiler& filer)
    {
        // The callback captures this object's address, so the log must not be moved or copied once
        // attached; later lines would still go to the original place.
        filer.SetOnLogOutput([this](const QString& t) { lines << t; });
    }
    QString withReasons(const QString& text) const
    {
        // Each reported line follows the text on a line of its own: two reports give an error text
        // of three lines.
        return lines.isEmpty() ? text : text + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
    }
};

// The part of a conversion that every format shares: checks the parameter, gives the stream file
// to read (a private unpacked copy of a packed source), loads it and hands its channels over.
class ConversionSource {
public:
    // False with ErrorText set when the parameter or the source is not usable.
    bool open(TqzDataParameter* Parameter, QString& ErrorText)
    {
        // Checked here because the exporters pass their parameter on untested, so a null pointer
        // ends as an error text.
        if (!Parameter) {
            ErrorText = qz::tr("Fehler, Parameter - Objekt nicht gesetzt!");
            return false;
        }
        m_source = Parameter->YlfFilePath();
        if (m_source.isEmpty() || !QFileInfo(m_source).isFile()) {
            ErrorText = qz::tr("YLF-Datei existiert nicht: ") + m_source;
            return false;
        }
        return true;
    }

    // Unpacks a packed source (false with ErrorText), creates the reader through the factory
    // (whose exception passes on) and loads it (false with ErrorText).
    bool load(QString& ErrorText)
    {
        // Only the local path switches to the unpacked copy. m_source keeps the caller's path, so
        // that error texts and the target name never show the temporary folder.
        QString file = m_source;
        if (isPacked(m_source)) {
            try {
                m_copy.emplace(m_source);
            } catch (const qz::Exception& e) {
                ErrorText
                    = qz::Format(qz::tr("Datei %s konnte nicht entpackt und in eine Ylf - Datei umgewandelt werden!"),
                          m_source)
                    + QLatin1Char('\n') + e.message();
                return false;
            }
            file = m_copy->path();
        }
        m_reader = TqzDataFilerZerinFactory::CreateFiler(file);
        QString reason;
        bool loaded = false;
        // No reader, a false result and an exception from Load all end in the same error text;
        // only the exception adds a reason below it.
        if (m_reader) {
            try {
                loaded = m_reader->Load();
            } catch (const qz::Exception& e) {
                reason = e.message();
            }
        }
        if (!loaded) {
            ErrorText = qz::tr("Laden der Datei fehlgeschlagen: ") + m_source;
            if (!reason.isEmpty())
                ErrorText += QLatin1Char('\n') + reason;
            return false;
        }
        return true;
    }

    const QString& source() const { return m_source; }
    // The target beside the source: the same folder and name with another extension.
    QString target(const char* extension) const
    {
        // For a packed source the name starts from the unpacked name beside it, not from the
        // temporary copy, which would put the target into a folder about to be deleted:
        // "d/run.ylfz" gives "d/run.ylf" and then "d/run.csv".
        return withExtension(isPacked(m_source) ? besidePacked(m_source) : m_source, QLatin1String(extension));
    }
    // The loaded channels; the reader no longer owns them.
    std::vector<std::unique_ptr<TqzChannelBase>> takeChannels() { return m_reader->ExtractAll(); }

private:
    QString m_source;
    // Declared before the reader on purpose: members are destroyed in reverse order, so the reader
    // is gone before the folder with its file is removed.
    std::optional<PrivateCopy> m_copy;
    std::unique_ptr<TqzDataFilerZerinStreaming> m_reader;
};

bool containsIgnoringCase(const QStringList& list, const QString& text)
{
    for (const QString& s : list) {
        if (s.compare(text, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

bool TqzDataUtils::UnzipYlfz(const QString& PackedFile, QString& Unpacked, bool DeleteYlfz)
{
    // Cleared first, so a missing packed file leaves no old path behind. After a failed unpacking
    // the path stays filled in, so callers must go by the result.
    Unpacked.clear();
    if (!QFileInfo(PackedFile).isFile())
        return false;
    Unpacked = besidePacked(PackedFile);
    try {
        qz::GunzipFile(PackedFile, QFileInfo(PackedFile).path());
    } catch (const qz::Exception& e) {
        GlobalLogger()->Warning(e.message(), UtilsSender);
        return false;
    }
    // Reached only when unpacking raised nothing. A packed file that cannot be deleted costs a
    // warning, not the result, since the unpacked file is there.
    if (DeleteYlfz && QFileInfo::exists(PackedFile) && !QFile::remove(PackedFile))
        GlobalLogger()->Warning(
            qz::tr("Die gepackte Datei „%1“ konnte nach dem Entpacken nicht gelöscht werden.").arg(PackedFile),
            UtilsSender);
    return QFileInfo(Unpacked).isFile();
}

std::unique_ptr<TqzDataFilerZerinStreaming> TqzDataUtils::LoadYflFile(const QString& FileName)
{
    return loadWith(FileName, [](TqzDataFilerZerinStreaming& r) { return r.Load(); });
}

std::unique_ptr<TqzDataFilerZerinStreaming> TqzDataUtils::LoadYflHeader(const QString& FileName)
{
    return loadWith(FileName, [](TqzDataFilerZerinStreaming& r) { return r.LoadInfo(true); });
}

std::unique_ptr<TqzDataFilerZerinStreaming> LoadYlfFile(const QString& FileName)
{
    return TqzDataUtils::LoadYflFile(FileName);
}

// Everything is gathered in the writer's memory and saved once at the end. The first source
// holding a channel sets its time line, so the order of the sources matters.
bool TqzDataUtils::MergeYlfFiles(
    const QString& TargetFile, const QStringList& SourceFiles, const QStringList* ChannelNames, QString* ErrorText)
{
    // A null list and an empty list both mean that no channel is filtered out by name.
    const bool filterByName = ChannelNames && !ChannelNames->isEmpty();
    TqzDataFilerYlf4 writer(TargetFile);
    // Sources that fail are collected and the loop goes on, so the error text names all of them
    // and not just the first.
    QStringList failed;
    for (int i = 0; i < SourceFiles.size(); ++i) {
        const QString& source = SourceFiles[i];
        DebugLogFmt(QStringLiteral("MergeYlfFile [%d] %s"), qz::Args(i, TargetFile));
        std::unique_ptr<TqzDataFilerZerinStreaming> reader;
        try {
            reader = LoadYflFile(source);
        } catch (const qz::Exception& e) {
            DebugLogException(nullptr, e, false);
            failed << source + QStringLiteral(": ") + e.message();
            continue;
        }
        if (!reader) {
            failed << source;
            continue;
        }
        for (int c = 0; c < reader->Count(); ++c) {
            TqzChannelBase* channel = reader->Channels(c);
            // Channels that are no tuples, and text channels, are skipped silently; they never
            // reach the exception below.
            if (!qobject_cast<TqzChannelTuple*>(channel) || qobject_cast<TqzChannelStrings*>(channel))
                continue;
            if (filterByName && !containsIgnoringCase(*ChannelNames, channel->Name()))
                continue;
            // Holds the XY form of an equidistant channel for this pass of the loop, because
            // merging works on XY channels only. An XY channel is used directly and stays owned by
            // the reader.
            std::unique_ptr<TqzChannelXY> temporary;
            TqzChannelXY* xy = nullptr;
            if (auto* simple = qobject_cast<TqzChannelSimple*>(channel)) {
                temporary = qz::createVariable<TqzChannelXY>();
                temporary->SetNamespace(QStringLiteral("Temp"));
                temporary->GetFromChannelSimple(*simple);
                xy = temporary.get();
            } else if (auto* asXY = qobject_cast<TqzChannelXY*>(channel)) {
                xy = asXY;
            } else {
                // Outside any try block of this function, so it leaves the merge at once and
                // nothing is saved. The name filter runs earlier, so a channel that was not asked
                // for cannot cause it.
                throw qz::EInvalidOperation(
                    qz::Format(qz::tr("DataFileMerger: Merge - Kanal \"%s\" ist nicht gültig. Datentyp: %s"),
                        channel->Name(), channel->ClassName()));
            }
            // A channel without samples neither creates a target channel nor fixes the time line
            // for later sources.
            if (xy->Count() == 0)
                continue;
            if (auto* existing = qobject_cast<TqzChannelXY*>(writer.ChannelsByName(xy->Name()))) {
                // Both channels must share trigger time and offset before their samples are
                // merged. This changes the source channel itself, which is harmless because it is
                // discarded with its reader or with the temporary.
                xy->ChangeTimeLine(existing->TriggerTime(), existing->xOffset());
                existing->DataX().SetSearchResolution(0.001);
                existing->Merge(*xy, 5, 0.001);
            } else {
                // A copy, because the reader or the temporary still owns the channel and is
                // destroyed before the writer saves.
                writer.Add(xy->Copy());
            }
        }
    }
    QString error;
    if (!failed.isEmpty()) {
        // One failed source is enough to skip Save, so the target file is not touched. An empty
        // source list is no failure: Save then runs without channels.
        error = qz::tr("Die Dateien wurden nicht zusammengeführt, weil diese nicht geladen werden konnten:")
            + QLatin1Char('\n') + failed.join(QLatin1Char('\n'));
    } else {
        try {
            if (writer.Save())
                return true;
            error = qz::tr("Die Datei „%1“ konnte nicht gespeichert werden.").arg(TargetFile);
        } catch (const qz::Exception& e) {
            error = e.message();
        }
    }
    GlobalLogger()->Error(error, UtilsSender);
    if (ErrorText)
        *ErrorText = error;
    return false;
}

namespace {

using Channels = std::vector<std::unique_ptr<TqzChannelBase>>;

struct ConversionSpec {
    const char* extension; // of the target, with the dot
    // Kept untranslated in the spec; convert passes it through qz::tr when an error text is
    // needed.
    const char* failText; // "%s": the source
    bool streamExtensionOnly; // the source must end in ".ylf" or ".ylfz"
};

// Loads the source, hands its channels to the writer (handOver adds those it takes; it may raise)
// and saves the target. False with ErrorText for every failure; the factory's exception for a
// file that is no stream file passes on.
bool convert(TqzDataParameter* Parameter, QString& ErrorText, const ConversionSpec& spec, TqzDataFiler& writer,
    const std::function<void(Channels&, TqzDataFiler&)>& handOver,
    const std::function<bool(TqzDataParameter&, QString&)>& check = {})
{
    // Owns the reader and any temporary copy until the conversion returns, whichever way it ends.
    ConversionSource src;
    if (!src.open(Parameter, ErrorText))
        return false;
    if (spec.streamExtensionOnly && !hasSuffix(src.source(), "ylf") && !isPacked(src.source())) {
        ErrorText
            = qz::Format(qz::tr("Die Datei %s hat eine falsche Endung! Konvertierung nicht möglich."), src.source());
        return false;
    }
    // Runs before loading, so a bad option is refused without unpacking or reading the source.
    if (check && !check(*Parameter, ErrorText))
        return false;
    if (!src.load(ErrorText))
        return false;
    const QString target = src.target(spec.extension);
    // Set before saving, so after a failed save it still names the intended target; failures
    // further up leave the parameter's old value.
    Parameter->SetDestFilePath(target);
    writer.SetFilename(target);
    WriterLog log;
    // Attached before the hand-over, so that what the writer reports while taking channels is kept
    // as well as what it reports while saving.
    log.attach(writer);
    try {
        Channels channels = src.takeChannels();
        handOver(channels, writer);
        if (writer.Save())
            return true;
    } catch (const qz::Exception& e) {
        // The exception's text comes after what the writer had already reported. A false result of
        // Save arrives at the same error text without such a line.
        log.lines << e.message();
    }
    ErrorText = log.withReasons(qz::Format(qz::tr(spec.failText), src.source()));
    return false;
}

void handAll(Channels& channels, TqzDataFiler& writer)
{
    // Moving leaves null pointers in the vector, so the channels must not be used after the
    // hand-over.
    for (auto& c : channels)
        writer.Add(std::move(c));
}

// Hands over the channels of numbers (equidistant and XY), and of texts when the format holds
// texts; formats that cannot hold the others leave them out, and the program log names them.
void handChannels(Channels& channels, TqzDataFiler& writer, bool texts)
{
    // Only channels that were not moved are asked for their names; after a move the pointer would
    // be null. Leaving channels out does not fail the conversion, even if none remain.
    QStringList left;
    for (auto& c : channels) {
        if (qobject_cast<TqzChannelSimple*>(c.get()) || qobject_cast<TqzChannelXY*>(c.get())
            || (texts && qobject_cast<TqzChannelStrings*>(c.get())))
            writer.Add(std::move(c));
        else
            left << c->Name();
    }
    if (!left.isEmpty())
        GlobalLogger()->Warning(qz::tr("Die Datei „%1“ kann diese Kanäle nicht aufnehmen; sie werden ausgelassen: %2")
                                    .arg(writer.Filename(), left.join(QStringLiteral(", "))),
            UtilsSender);
}

void handNumbers(Channels& channels, TqzDataFiler& writer)
{
    handChannels(channels, writer, false);
}

void handNumbersAndTexts(Channels& channels, TqzDataFiler& writer)
{
    handChannels(channels, writer, true);
}

} // namespace

bool TqzDataUtils::YlfToCSV(TqzDataParameter* Parameter, QString& ErrorText)
{
    TqzDataExportCSVParameter defaults;
    auto* csvParameter = qobject_cast<TqzDataExportCSVParameter*>(Parameter);
    // Refers to the caller's parameter or to the local defaults. A null parameter also lands on
    // the defaults here and is reported by convert.
    const TqzDataExportCSVParameter& options = csvParameter ? *csvParameter : defaults;
    TqzDataFilerCSV writer;
    writer.SetTimestampAsAbsolutTime(options.TimestampAsAbsolutTime());
    writer.SetAbsTimeFormatType(options.AbsTimeFormatType());
    writer.SetUserTimeFormat(options.UserTimeFormat());
    const auto checkStep = [&options](TqzDataParameter&, QString& error) {
        // NaN fails the comparison and infinity the second test. DeltaX starts at 0, so switching
        // FixedDeltaX on without setting a step is refused, while 0.01 passes.
        if (options.FixedDeltaX() && !(options.DeltaX() > 0 && std::isfinite(options.DeltaX()))) {
            error = qz::Format(
                qz::tr("Die Schrittweite DeltaX (%s s) muss größer als 0 sein."), qz::FloatToStr(options.DeltaX()));
            return false;
        }
        return true;
    };
    const auto handOver = [&options](Channels& channels, TqzDataFiler& w) {
        for (auto& c : channels) {
            auto* tuple = qobject_cast<TqzChannelTuple*>(c.get());
            // With this option set, channels that are no tuples are dropped too, since they have
            // no sample count to test.
            if (options.ExcludeZeroLengthSignals() && (!tuple || tuple->Count() == 0))
                continue;
            // Null for every other channel kind; those are handed over unchanged even with a fixed
            // step. A resampled channel is a new object, and its original is freed with the
            // vector.
            auto* xy = qobject_cast<TqzChannelXY*>(c.get());
            // One sample or none is on every grid already.
            if (options.FixedDeltaX() && xy && xy->Count() >= 2)
                w.Add(TqzCalculateBase::Resample(*xy, options.DeltaX()));
            else
                w.Add(std::move(c));
        }
    };
    return convert(Parameter, ErrorText,
        { ".csv", qz::N_("Datei \"%s\" konnte nicht in das CSV - Format konvertiert werden!"), false }, writer,
        handOver, checkStep);
}

bool TqzDataUtils::YlfToimcRaw(TqzDataParameter* Parameter, QString& ErrorText)
{
    TqzDataFilerImcNative writer;
    auto* imc = qobject_cast<TqzDataExportImcFamosParameter*>(Parameter);
    if (imc) {
        // Emptied first, so the list never shows files of an earlier run while this one is under
        // way. With a plain parameter this block is skipped and the writer keeps its own settings.
        imc->SetExportedFiles({});
        writer.SetIncludeYlfFileNameInStorageFile(imc->IncludeYlfFileName());
        writer.SetExportToSubdir(imc->ExportToSubdir());
        writer.SetFileChannelStorage(imc->ExportChannelToOneRawFile() ? ONE_FILE_PER_CHANNEL : MULTI_CHANNEL_FILE);
    }
    // The result is held back instead of returned at once, because the list of written files has
    // to be fetched from the writer first.
    const bool ok = convert(Parameter, ErrorText,
        { ".raw", qz::N_("Datei \"%s\" konnte nicht in das imc FAMOS - Format konvertiert werden!"), false }, writer,
        handNumbers);
    // What was written is listed even when a channel failed.
    if (imc)
        imc->SetExportedFiles(writer.ExportedFiles());
    return ok;
}

bool TqzDataUtils::YlfToMat4(TqzDataParameter* Parameter, QString& ErrorText)
{
    TqzDataFilerML4 writer;
    // No channel kind is filtered out here: each one is offered to the writer, and an exception it
    // raises ends up in the error text.
    return convert(Parameter, ErrorText,
        { ".mat", qz::N_("Datei \"%s\" konnte nicht in das MatLab - Format konvertiert werden!"), false }, writer,
        handAll);
}

bool TqzDataUtils::YlfToTDMS(TqzDataParameter* Parameter, QString& ErrorText)
{
    // The only conversion that insists on the source's extension: any name not ending in ".ylf" or
    // ".ylfz" is refused before it is loaded.
    TqzDataFilerTDM writer;
    return convert(Parameter, ErrorText,
        { ".tdms", qz::N_("Datei \"%s\" konnte nicht in das TDMS - Format konvertiert werden!"), true }, writer,
        handNumbersAndTexts);
}

void TqzDataUtils::GetFiles(
    const QString& Folder, const QString& Pattern, QStringList& Files, const QStringList& BlackList)
{
    const QDir dir(Folder);
    // Hidden and system files must be asked for explicitly, otherwise the listing would leave them
    // out.
    const QStringList names = dir.entryList({ Pattern }, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        // Built from Folder as it was passed in, so a relative folder gives relative paths, and a
        // full path in BlackList matches only when spelled the same way.
        const QString full = dir.filePath(name);
        if (containsIgnoringCase(BlackList, full) || containsIgnoringCase(BlackList, name))
            continue;
        // Appends without clearing or checking for duplicates, so several calls can gather their
        // results in one list.
        Files << full;
    }
}

bool TqzDataUtils::TargetFileExits(const QString& PackedFile, const QString& TargetFolder, const QString& Extension)
{
    QString extension = Extension;
    // The dot is optional for the caller: "csv" and ".csv" look for the same file. An empty
    // extension stays empty and looks for the bare name.
    if (!extension.isEmpty() && !extension.startsWith(QLatin1Char('.')))
        extension.prepend(QLatin1Char('.'));
    QString folder = TargetFolder;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    // Only the file name of PackedFile counts, not its folder: "in/run.ylfz" with "out" and "csv"
    // tests "out/run.csv". With an empty folder the name is looked up relative to the current
    // directory.
    return QFileInfo::exists(folder + withExtension(QFileInfo(PackedFile).fileName(), extension));
}
