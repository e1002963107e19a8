/*
 * Turns each channel into a file of its own, made of text keys followed by one binary data key.
 * Save picks the folder and a distinct file name for each channel and runs WriteChannel inside an
 * atomic write; WriteChannel collects the keys in a Keys buffer, then sends them and the sample
 * arrays to the device. ChannelFileBytes runs the same WriteChannel into memory. A failure inside
 * the channel loop is logged and costs only that channel, while a wrong storage mode or a folder
 * that cannot be made is raised before the loop starts.
 */
#include "qz/qzData/qzDataFilerImcNative.h"

#include "base/qzBinaryStream.h"
#include "base/qzDateTime.h"
#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzSaveFile.h"
#include "base/qzTranslate.h"
#include "platform/os/qzTextCodec.h"
#include "qz/qzData/qzDataHelper.h"
#include "qz/qzData/qzExportCommon.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSysInfo>

#include <algorithm>
#include <vector>

namespace {

// The origin of the files, as the "|NO" key names it.
const QString kOrigin = QStringLiteral("Travenor");

QByteArray num(int64_t v)
{
    return QByteArray::number(static_cast<qlonglong>(v));
}

// Key text: "|" + name + "," + version + "," + length + "," + parameters + ";".
class Keys {
public:
    // The length counts the joined parameters with the commas between them, but neither the comma
    // in front nor the closing ";". key("CK", 1, { "1", "1" }) gives "|CK,1,3,1,1;", as "1,1" has
    // 3 bytes.
    void key(const char* name, int version, const QList<QByteArray>& params, bool lineEnd = true)
    {
        const QByteArray body = params.join(',');
        m_bytes += '|';
        m_bytes += name;
        m_bytes += ',' + num(version) + ',' + num(body.size()) + ',' + body + ';';
        if (lineEnd)
            m_bytes += "\r\n";
    }
    QByteArray& bytes() { return m_bytes; }

private:
    QByteArray m_bytes;
};

// A text parameter: its length, then its bytes.
QList<QByteArray> text(const QString& s)
{
    // The length is taken after the conversion because it counts encoded bytes, not QString
    // characters. A text of no bytes still yields two parameters, "0" and an empty one.
    const QByteArray b = qz::exporttext::imcText(s);
    return { num(b.size()), b };
}

// `bytes` is the size of this component's sample block and `offset` its distance from the first
// sample. For an XY channel of 100 samples, y gets 800 and 0, x gets 800 and 800.
void componentKeys(Keys& k, int component, int64_t bytes, int64_t offset, const QString& unit)
{
    k.key("CC", 1, { num(component), "1" });
    k.key("CP", 1, { num(component), "8", "8", "64", "0", "0", "1", "0" });
    k.key("Cb", 1, { "1", "0", num(component), "1", num(offset), num(bytes), "0", num(bytes), "1", "0", "0", "" });
    k.key("CR", 1, QList<QByteArray> { "0", "0", "0", "1" } + text(unit));
}

} // namespace

TqzDataFilerImcNative::TqzDataFilerImcNative(const QString& aFilename)
    : TqzDataFiler(aFilename)
{
}

TqzDataFilerImcNative::~TqzDataFilerImcNative() = default;

bool TqzDataFilerImcNative::Load()
{
    throw qz::ENotSupported(QStringLiteral("Not implemented!"));
}

QByteArray TqzDataFilerImcNative::ChannelFileBytes(const TqzChannelBase& Channel)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    WriteChannel(Channel, buffer);
    return bytes;
}

void TqzDataFilerImcNative::WriteChannel(const TqzChannelBase& Channel, QIODevice& Device)
{
    const bool xy = qobject_cast<const TqzChannelXY*>(&Channel) != nullptr;
    // The static_cast below checks nothing itself; this test is what limits it to the two
    // supported classes.
    if (!xy && !qobject_cast<const TqzChannelSimple*>(&Channel))
        throw qz::ENotSupported(QStringLiteral("Unknown / unsupported channel type!"));
    const auto& tuple = static_cast<const TqzChannelTuple&>(Channel);
    qz::exporttext::SampleView v;
    qz::exporttext::samplesOf(tuple, v);
    const int64_t bytes = 8 * v.count;

    Keys k;
    k.key("CF", 2, { "1" }, false);
    k.key("CK", 1, { "1", "1" });
    k.key("NO", 1, QList<QByteArray> { "1" } + text(kOrigin) + text(QString()));
    k.key("CG", 1, xy ? QList<QByteArray> { "2", "2", "2" } : QList<QByteArray> { "1", "1", "1" });
    // The invariant format matters here: a decimal comma from the user's locale would read as a
    // parameter separator.
    k.key("CD", 1,
        QList<QByteArray> { qz::FloatToStrExact(Channel.xDelta(), qz::FormatSettings::invariant()).toLatin1(), "1" }
            + text(Channel.xUnit()) + QList<QByteArray> { "0", "0", "0" });
    // The exact trigger time, its fraction of a second included (a start before 1980 becomes
    // 1980-01-01; the channel itself keeps its time).
    k.key("NT", 1, qz::exporttext::imcTriggerParams(Channel));
    componentKeys(k, 1, bytes, 0, Channel.YUnit());
    k.key("CN", 1, QList<QByteArray> { "0", "0", "0" } + text(Channel.Name()) + text(Channel.Comment()));
    // The offset of x is the size of the y block, so the x samples must be written directly behind
    // the y samples.
    if (xy)
        componentKeys(k, 2, bytes, bytes, Channel.xUnit());
    // The data key: the buffer reference 1, then the samples (y, and x of an XY channel).
    k.bytes() += "|CS,1," + num(2 + (xy ? 2 : 1) * bytes) + ",1,";
    // The data key's length counts "1," as 2 bytes plus the samples: an XY channel of 100 samples
    // gives 2 + 2 * 800 = 1602. The samples must follow the keys with nothing in between.
    qz::BinaryWriter w(Device);
    w.writeBytes(k.bytes());
    w.writeArray(v.y, v.count);
    if (xy)
        w.writeArray(v.x, v.count);
    // Closes the data key; like the ";" of the text keys, it is not part of the stated length.
    w.writeU8(';');
}

bool TqzDataFilerImcNative::Save()
{
    if (FFileChannelStorage != ONE_FILE_PER_CHANNEL)
        throw qz::ENotSupported(QStringLiteral("Writing all channels in one Dat file: Not implemented!"));
    const QFileInfo target(Filename());
    // Only the last suffix is dropped: "run.1.dat" gives "run.1", which serves as subfolder name
    // and as file name prefix.
    const QString base = target.completeBaseName();
    QString folder = target.absolutePath();
    if (FExportToSubdir) {
        folder = QDir(folder).filePath(base);
        if (!QDir().mkpath(folder))
            throw qz::EFileError(qz::_("Der Ordner %1 kann nicht angelegt werden.").arg(folder));
    }
    const QString prefix = FIncludeYlfFileNameInStorageFile ? base + QLatin1Char('_') : QString();

    bool allWritten = Count() > 0;
    QSet<QString> taken; // file names of this save, compared ignoring case
    for (int i = 0; i < Count(); ++i) {
        const TqzChannelBase* ch = Channels(i);
        try {
            // The channel name becomes a valid file name before it meets the folder, so it can
            // never name another folder.
            const QString stem
                = TqzDataHelper::GetValidChannelname(prefix + TqzDataHelper::GetValidChannelname(ch->Name()));
            QString fileName = stem + QStringLiteral(".raw");
            // On a file system that ignores case, "Speed.raw" and "speed.raw" are one file, so the
            // second becomes "speed_1.raw". Each try starts from the stem again, so the numbers do
            // not pile up.
            for (int n = 1; taken.contains(fileName.toLower()); ++n)
                fileName = stem + QLatin1Char('_') + QString::number(n) + QStringLiteral(".raw");
            // The name is reserved before the write, so it stays taken even when the write fails;
            // the path enters FSL only after a write that raised nothing.
            taken.insert(fileName.toLower());
            const QString path = QDir(folder).filePath(fileName);
            qz::writeFileAtomic(path, [&](QIODevice& dev) { WriteChannel(*ch, dev); });
            FSL.append(path);
        } catch (const std::exception& e) {
            allWritten = false;
            GlobalLogger()->Error(qz::exceptionMessage(e));
            DoLogOutput(qz::exceptionMessage(e));
        }
    }
    return allWritten;
}
