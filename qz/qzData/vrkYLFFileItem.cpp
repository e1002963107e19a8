/*
 * Keeps what is known of one recording and caches it in two side files, ".meta" for the values and
 * ".channels" for the channel names. ReadMetaInfo is the main path: it loads the ".meta", compares
 * it with the recording on disk and, if they disagree, reads the header and writes both side files
 * again. FDirty links these steps: parsing sets it when a needed value is missing or unreadable,
 * and that alone forces a new header read. The helpers at the top handle quarantine names, text
 * encoding and number parsing.
 */
#include "qz/qzData/vrkYLFFileItem.h"

#include "qz/qzData/qzDataFilerZerin.h"

#include "base/qzDateTime.h"
#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzSaveFile.h"
#include "base/qzTranslate.h"
#include "platform/os/qzTextCodec.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace qz::archive {

namespace {

const QString ItemSender = QStringLiteral("TYLFFileItem");
// Date values count in days, so one second is 1/86400 of a unit.
constexpr double OneSecond = 1.0 / 86400.0;

// Numbers in side files are written with these settings, so that a file does not depend on the
// language of the machine that wrote it.
const FormatSettings& invariantSettings()
{
    static const FormatSettings fs = FormatSettings::invariant();
    return fs;
}

// For "/d/x.ylf" the length 8 less 3 for the suffix and 1 for the dot keeps "/d/x". Only the last
// suffix is replaced, so "a.b.ylf" becomes "a.b" plus the extension. A path without a suffix just
// gets it appended, and an empty extension strips the suffix.
QString withExtension(const QString& path, const char* extension)
{
    const QString suffix = QFileInfo(path).suffix();
    return (suffix.isEmpty() ? path : path.left(path.size() - suffix.size() - 1)) + QLatin1String(extension);
}

} // namespace

bool FileIsBusy(const QString& path)
{
    const QDateTime modified = QFileInfo(path).lastModified();
    // A missing file has no valid time and counts as not busy.
    if (!modified.isValid())
        return false;
    // A modification time in the future gives a negative difference, so such a file counts as busy
    // until the clock has passed it.
    return modified.secsTo(QDateTime::currentDateTimeUtc()) < kArchiveBusySeconds;
}

// Tries the plain name first, then ".1" to ".999" before the extension. Returns the new path, or
// an empty string when the file could not be renamed, which callers must check.
QString QuarantineFile(const QString& path)
{
    const QString base = withExtension(path, "");
    for (int n = 0; n < 1000; ++n) {
        const QString candidate = n == 0
            ? base + QLatin1String(QuarantineExtension)
            : base + QLatin1Char('.') + QString::number(n) + QLatin1String(QuarantineExtension);
        // exists() follows links and is false for one that leads nowhere, so links are tested
        // separately.
        if (QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink())
            continue;
        // Never replaces a file: a name taken meanwhile makes the rename fail and the next is tried.
        if (QFile::rename(path, candidate))
            return candidate;
        // If the file itself has gone, other names cannot help, and the search ends.
        if (!QFileInfo::exists(path))
            return {};
    }
    return {};
}

// Returns the first path component of exactly 11 digits, leading zeros included:
// "/data/00000012345/a" gives "00000012345". A component of zeros alone is passed over, and
// without a match the result is empty. Eleven digits exceed an int, hence toLongLong.
QString SerialFromPath(const QString& folder)
{
    QString unified = folder;
    unified.replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (const QString& part : unified.split(QLatin1Char('/'))) {
        if (part.size() != 11)
            continue;
        bool digits = true;
        for (QChar c : part)
            digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (digits && part.toLongLong() > 0)
            return part;
    }
    return {};
}

QByteArray SideFileBytes(const QStringList& lines)
{
    const QString text = crlfText(lines);
    const QByteArray ansi = toWindows1252(text);
    // The reader takes valid UTF-8 as UTF-8: code-page bytes that happen to be valid UTF-8 would be
    // misread, so such a text is written as UTF-8, as is one beyond the code page.
    const bool ascii = std::all_of(ansi.begin(), ansi.end(), [](char c) { return (unsigned char)c < 0x80; });
    // The comparison finds characters that the code page cannot hold. For the second condition,
    // "ü" becomes the byte FC, which is not valid UTF-8, and stays in the code page; "Ã¼" becomes
    // C3 BC, which would be read back as "ü", so it is written as UTF-8.
    if (fromWindows1252(ansi) == text && (ascii || !isValidUtf8(ansi)))
        return ansi;
    return text.toUtf8();
}

QStringList SideFileLines(const QByteArray& bytes)
{
    return textLines(decodeUtf8OrAnsi(bytes));
}

// Takes a comma or a dot as decimal sign, so "43831,5" gives 43831.5, while "1.234,5" turns into
// "1.234.5" and is rejected. Infinity and NaN are rejected too, and on failure `value` keeps what
// it held.
bool ReadMetaFloat(const QString& text, double& value)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

} // namespace qz::archive

using namespace qz::archive;

TYLFFileItem::TYLFFileItem(QObject* parent)
    : TPersistent(parent)
{
}

TYLFFileItem::~TYLFFileItem() = default;

QString TYLFFileItem::FullMetaname() const
{
    return withExtension(FFullname, MetaExtension);
}

QString TYLFFileItem::FullChannelsname() const
{
    return withExtension(FFullname, ChannelsExtension);
}

// Takes the known keys out of the lines one by one and keeps the rest for writing back. A value
// that cannot be parsed leaves its field unchanged and marks the item dirty.
void TYLFFileItem::ReadMetaLines(const QStringList& lines)
{
    FDirty = false;
    QStringList rest = lines;
    // The value of the first line whose name (the text before the first "=") is the key; the line
    // is taken out.
    const auto take = [&rest](const char* key, QString& value) {
        for (qsizetype i = 0; i < rest.size(); ++i) {
            const qsizetype eq = rest[i].indexOf(QLatin1Char('='));
            if (eq >= 0 && QStringView(rest[i]).left(eq).compare(QLatin1String(key), Qt::CaseInsensitive) == 0) {
                value = rest[i].mid(eq + 1);
                // Only the first line of a key is taken. A duplicate stays among the custom lines,
                // which MetaLines writes last, so the first one wins again at the next read.
                rest.removeAt(i);
                return true;
            }
        }
        return false;
    };
    const auto takeDate = [&](const char* key, TDateTime& target) {
        QString v;
        if (!take(key, v))
            return false;
        double d = 0;
        if (ReadMetaFloat(v, d))
            target = d;
        else
            FDirty = true;
        // True means that the line was there, even if its value was unreadable; FDirty tells the
        // difference.
        return true;
    };
    QString v;
    // A file with only the old key still gives its start time but is marked dirty, so it is
    // rewritten with the new key. The old line has been taken out and does not come back.
    if (!takeDate(KeyStartTimeUTC, FStartTimeUTC)) {
        FDirty = true;
        takeDate(KeyOldStartTime, FStartTimeUTC);
    }
    if (!takeDate(KeyFileTimestamp, FFileTimestamp))
        FDirty = true;
    if (take(KeyFileSize, v)) {
        bool ok = false;
        const qint64 n = v.trimmed().toLongLong(&ok);
        if (ok && n >= 0)
            FFileSize = n;
        else
            FDirty = true;
    } else {
        FDirty = true;
    }
    if (take(KeyChannelCount, v)) {
        bool ok = false;
        const int n = v.trimmed().toInt(&ok);
        if (ok && n >= 0)
            FChannelCount = n;
        else
            FDirty = true;
    } else {
        FDirty = true;
    }
    if (take(KeySerialnumber, v))
        FSerialNumber = v;
    else
        FDirty = true;
    // Device name and file type are optional: without them the present values stay and the item is
    // not marked dirty.
    if (take(KeyDeviceName, v))
        FDeviceName = v;
    if (take(KeyFileType, v))
        FFileType = v;
    FCustomMeta = rest;
}

QStringList TYLFFileItem::MetaLines() const
{
    const auto line
        = [](const char* key, const QString& value) { return QLatin1String(key) + QLatin1Char('=') + value; };
    QStringList lines;
    lines << line(KeyFileType, FFileType) << line(KeyStartTimeUTC, qz::FloatToStr(FStartTimeUTC, invariantSettings()))
          << line(KeyFileTimestamp, qz::FloatToStr(FFileTimestamp, invariantSettings()))
          << line(KeyFileSize, QString::number(FFileSize)) << line(KeyChannelCount, QString::number(FChannelCount))
          << line(KeyDeviceName, FDeviceName) << line(KeySerialnumber, FSerialNumber);
    // Lines that were not recognised go back unchanged, so entries added by others survive a
    // rewrite.
    lines << FCustomMeta;
    return lines;
}

// True means only that the file was read, not that its content was usable, so the caller must
// check FDirty as well. A missing file gives false without marking the item dirty.
bool TYLFFileItem::ReadMetaFile()
{
    FDirty = false;
    QFile f(FullMetaname());
    if (!f.exists())
        return false;
    if (!f.open(QIODevice::ReadOnly)) {
        GlobalLogger()->Warning(
            qz::tr("Die Datei „%1“ kann nicht gelesen werden: %2").arg(f.fileName(), f.errorString()), ItemSender);
        FDirty = true;
        return false;
    }
    ReadMetaLines(SideFileLines(f.readAll()));
    return true;
}

// True means that the side files were trusted and the recording was not opened. False means that
// the header had to be read, not that something failed.
bool TYLFFileItem::ReadMetaInfo()
{
    const QFileInfo data(FFullname);
    const TDateTime T = data.exists() ? qz::QDateTimeToDateTime(data.lastModified().toLocalTime()) : 0.0;
    const qint64 S = data.exists() ? data.size() : 0;
    if (ReadMetaFile() && !FDirty) {
        const QFileInfo meta(FullMetaname());
        const TDateTime metaTime = qz::QDateTimeToDateTime(meta.lastModified().toLocalTime());
        // The stored time must match within a second, and the recording may be at most a second
        // newer than its ".meta": changed at 12:00:05 with a ".meta" of 12:00:02, it is read
        // again. ReadMetaFile must have run before, as the channel test uses the channel count it
        // loaded.
        const bool trusted = std::fabs(FFileTimestamp - T) <= OneSecond && T - metaTime <= OneSecond && FFileSize == S
            && ChannelsFileUsable();
        if (trusted) {
            FTimeForRead = 0;
            return true;
        }
    }
    // Size and time were taken before the header read. If the recording grows meanwhile, the
    // stored values no longer match and the next call reads it again.
    FFileSize = S;
    FFileTimestamp = T;
    ReadYLFHeader();
    try {
        WriteMetaInfo();
    } catch (const qz::Exception& e) {
        // A folder without write access costs only the cache; the values in memory stay usable.
        GlobalLogger()->Warning(e.message(), ItemSender);
    }
    return false;
}

// Fills start time, channel count and the ".channels" file from the recording. On failure the
// fields keep their values and the error is logged, not thrown. Unsupported formats and files that
// cannot be opened are handled before the general case, because that one may rename the recording.
void TYLFFileItem::ReadYLFHeader()
{
    FTimeForRead = 0;
    QElapsedTimer watch;
    watch.start();
    QStringList names;
    bool read = false;
    try {
        std::unique_ptr<TqzDataFilerZerinStreaming> reader = TqzDataFilerZerinFactory::CreateFiler(FFullname);
        if (reader && reader->LoadInfo(true)) {
            const TqzZerinFileInfo& info = reader->Info();
            FStartTimeUTC = info.StartTimeUTC();
            FChannelCount = info.ChannelCount;
            // A negative length would make mid() return the whole list, so the count is raised to
            // at least 0. The names are copied because `info` belongs to the reader, which is gone
            // after this block.
            names = info.ChannelNames.mid(0, qMax(0, info.ChannelCount));
            read = true;
        }
    } catch (const qz::ENotSupported& e) {
        // A format this build cannot read yet: the file is fine and stays.
        GlobalLogger()->Warning(qz::Format(QStringLiteral("%s: %s"), e.message(), FFullname), ItemSender);
    } catch (const qz::EFileError& e) {
        GlobalLogger()->Warning(e.message(), ItemSender); // cannot be opened: not the content's fault
    } catch (const qz::Exception& e) {
        if (qz::archive::FileIsBusy(FFullname)) {
            GlobalLogger()->Debug(
                qz::Format(qz::tr("%s: %s. Die Datei wird gerade geschrieben und bleibt, wie sie ist."), e.message(),
                    FFullname),
                ItemSender);
        } else {
            GlobalLogger()->Warning(
                qz::Format(qz::tr("%s: %s. Datei wird umbenannt!"), e.message(), FFullname), ItemSender);
            if (QuarantineFile(FFullname).isEmpty())
                GlobalLogger()->Warning(
                    qz::tr("Die Datei „%1“ konnte nicht umbenannt werden.").arg(FFullname), ItemSender);
        }
    } catch (const std::exception& e) {
        GlobalLogger()->Warning(qz::Format(QStringLiteral("%s: %s"), qz::exceptionMessage(e), FFullname), ItemSender);
    }
    // Written outside the block above, so that a failed write here is not mistaken for a damaged
    // recording and does not lead to its renaming.
    if (read) {
        try {
            // Made again from the recording whenever it is missing or empty: no sync needed.
            qz::writeFileAtomic(FullChannelsname(), SideFileBytes(names), qz::Durability::Rebuildable);
        } catch (const qz::Exception& e) {
            GlobalLogger()->Warning(e.message(), ItemSender);
        }
    }
    // Includes the writing of the channel names, and is also set when the read failed.
    FTimeForRead = int(watch.elapsed());
}

// Writes the fields as they stand, so an existing file must have been read first or its custom
// lines would be lost. A failed write throws.
void TYLFFileItem::WriteMetaInfo()
{
    // A new ".meta" holds only what the recording gives and is made again when lost; an existing
    // one may carry what the recording does not (device name, serial number, file type, lines of
    // the user's), so replacing it is synced.
    const bool existed = QFileInfo::exists(FullMetaname());
    qz::writeFileAtomic(
        FullMetaname(), SideFileBytes(MetaLines()), existed ? qz::Durability::Durable : qz::Durability::Rebuildable);
}

bool TYLFFileItem::ChannelsFileUsable() const
{
    // An empty ".channels" of a recording with channels was cut short (a power cut after a write
    // without sync): it counts as missing and is made again.
    const QFileInfo channels(FullChannelsname());
    // With 8 channels an empty file is rejected; with 0 channels an empty file is correct.
    return channels.exists() && (channels.size() > 0 || FChannelCount == 0);
}

// Goes through the ".channels" file even right after a header read, so a recording whose file
// could not be made ends in an exception here. The list is replaced, not extended, and stays as it
// was when opening fails.
void TYLFFileItem::GetChannels(QStringList* aChannels)
{
    if (!aChannels)
        return;
    if (!ChannelsFileUsable())
        ReadYLFHeader();
    QFile f(FullChannelsname());
    if (!f.open(QIODevice::ReadOnly))
        throw qz::EFileError(
            qz::tr("Die Datei „%1“ kann nicht geöffnet werden: %2").arg(f.fileName(), f.errorString()));
    *aChannels = SideFileLines(f.readAll());
}
