/*
 * Unpacks gzip data as a stream and puts the result in place as a file. gunzip works in pieces: it
 * reads a chunk of packed bytes, lets zlib fill an output buffer from it and passes the filled
 * part on at once, so memory use does not grow with the size of the file. The two file functions
 * open the input, unpack into a SaveFile and commit only after gunzip has returned, so an
 * exception skips the commit. The modification time is set last, on the file under its final name.
 */
#include "qz/qzData/qzGunzip.h"

#include "base/qzException.h"
#include "base/qzSaveFile.h"
#include "base/qzTranslate.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zlib.h>

#include <memory>
#include <vector>

namespace qz {

namespace {

constexpr qint64 InChunk = 256 * 1024;
constexpr size_t OutChunk = 1024 * 1024;
// The longest header comment zlib may store. Its buffer is one byte longer and zero-filled, so a
// comment cut off at this length still ends with a zero.
constexpr int CommentMax = 4096;

[[noreturn]] void raiseDamaged(const QString& name, const char* detail)
{
    throw EReadError(
        tr("Die gzip-Datei „%1“ ist beschädigt: %2").arg(name, QString::fromLatin1(detail ? detail : "zlib")));
}

// Owns the zlib state and releases it on each way out of gunzip, exceptions included. It is not
// copyable because zlib's inner state points back to its z_stream.
class Inflater {
public:
    Inflater()
    {
        // Adding 16 to the window bits makes zlib accept the gzip wrapper only and check CRC-32
        // and length at the end of each member.
        if (inflateInit2(&m_zs, 16 + MAX_WBITS) != Z_OK)
            throw EReadError(tr("Der Speicher zum Entpacken reicht nicht."));
    }
    ~Inflater() { inflateEnd(&m_zs); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    z_stream* operator->() { return &m_zs; }
    z_stream* get() { return &m_zs; }

private:
    z_stream m_zs {};
};

void writeAll(QIODevice& out, const char* data, qint64 n, const QString& name)
{
    // A device may take fewer bytes than offered, so the rest is offered again. A result of 0
    // counts as a failure too, otherwise the loop could spin forever.
    while (n > 0) {
        const qint64 w = out.write(data, n);
        if (w <= 0)
            throw EWriteError(
                tr("Die entpackten Daten von „%1“ können nicht geschrieben werden: %2").arg(name, out.errorString()));
        data += w;
        n -= w;
    }
}

} // namespace

GunzipInfo gunzip(QIODevice& source, QIODevice& out, const QString& sourceName)
{
    GunzipInfo info;
    Inflater zs;
    gz_header head {};
    std::vector<char> comment(CommentMax + 1, 0);
    head.comment = reinterpret_cast<Bytef*>(comment.data());
    head.comm_max = CommentMax;
    // Must be registered before the first inflate call, since zlib fills the header while it
    // parses it.
    inflateGetHeader(zs.get(), &head);
    gz_header nextHead {}; // the header of every further member (only to see whether it is one)

    std::vector<char> in(static_cast<size_t>(InChunk));
    std::unique_ptr<char[]> outBuf(new char[OutChunk]);
    bool firstMember = true; // the header facts come from the first member only
    bool inMember = false; // a member has started and not yet ended
    bool membersDone = false; // at least one member ended with its CRC and length checked
    bool trailingGarbage = false;

    while (!trailingGarbage) {
        const qint64 n = source.read(in.data(), InChunk);
        if (n < 0)
            throw EReadError(tr("Die Datei „%1“ kann nicht gelesen werden: %2").arg(sourceName, source.errorString()));
        if (n == 0)
            break;
        zs->next_in = reinterpret_cast<Bytef*>(in.data());
        zs->avail_in = static_cast<uInt>(n);
        while (zs->avail_in > 0) {
            // Between members, a byte other than 0x1f, the first byte of a gzip header, ends the
            // work: zero padding after the last member stops here, for instance. Before the first
            // member the test is skipped, so that zlib reports foreign input as an error.
            if (!inMember && membersDone && zs->next_in[0] != 0x1f) {
                trailingGarbage = true; // not the start of another member
                break;
            }
            inMember = true;
            zs->next_out = reinterpret_cast<Bytef*>(outBuf.get());
            zs->avail_out = static_cast<uInt>(OutChunk);
            const int rc = inflate(zs.get(), Z_NO_FLUSH);
            const qint64 produced = static_cast<qint64>(OutChunk - zs->avail_out);
            if (produced > 0) {
                writeAll(out, outBuf.get(), produced, sourceName);
                info.BytesOut += produced;
            }
            if (rc == Z_STREAM_END) {
                if (firstMember) {
                    info.ModificationTime = static_cast<uint32_t>(head.time);
                    // zlib sets the comment pointer to null when the header has no comment, and
                    // done to 1 once the header has been read in full.
                    if (head.comment && head.done == 1)
                        info.Comment = QString::fromLatin1(comment.data());
                }
                firstMember = false;
                inMember = false;
                membersDone = true;
                inflateReset(zs.get()); // drops the capture of the first header
                nextHead = {};
                inflateGetHeader(zs.get(), &nextHead);
                // The rest of the chunk may already hold the next member, so it is looked at
                // before more is read.
                continue;
            }
            if (rc == Z_DATA_ERROR) {
                if (!membersDone)
                    throw EReadError(tr("Die Datei „%1“ ist keine gzip-Datei oder beschädigt: %2")
                                         .arg(sourceName, QString::fromLatin1(zs->msg ? zs->msg : "")));
                if (nextHead.done != 1) {
                    trailingGarbage = true; // a further header that is none: ignored like gzip does
                    break;
                }
                raiseDamaged(sourceName, zs->msg);
            }
            if (rc == Z_MEM_ERROR)
                throw EReadError(tr("Der Speicher zum Entpacken reicht nicht."));
            if (rc == Z_NEED_DICT || rc == Z_STREAM_ERROR)
                raiseDamaged(sourceName, zs->msg);
            // Z_OK or Z_BUF_ERROR: more input or more room; the loop goes on.
        }
    }
    if (inMember)
        throw EReadError(
            tr("Die gzip-Datei „%1“ ist unvollständig: sie endet mitten in den gepackten Daten.").arg(sourceName));
    // Reached only by an input without a single byte, as the first byte already sets inMember.
    if (!membersDone)
        throw EReadError(tr("Die Datei „%1“ ist leer und keine gzip-Datei.").arg(sourceName));
    return info;
}

QString GunzipTargetName(const QString& source, const QString& targetFolder)
{
    const QFileInfo fi(source);
    QString folder = targetFolder;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const QString name = fi.fileName();
    const QString suffix = fi.suffix();
    // "log.txt.gz" loses its last three characters and becomes "log.txt".
    if (suffix.compare(QLatin1String("gz"), Qt::CaseInsensitive) == 0)
        return folder + name.left(name.size() - 3);
    // Only the four letters of the suffix go and the dot stays: "run1.ylfz" gives "run1." plus
    // "ylf".
    if (suffix.compare(QLatin1String("ylfz"), Qt::CaseInsensitive) == 0)
        return folder + name.left(name.size() - 4) + QStringLiteral("ylf");
    return folder + QStringLiteral("_ZLIBEXGZ");
}

QString GunzipFile(const QString& source, const QString& targetFolder, GunzipInfo* info)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw EFileError(tr("Die Datei „%1“ kann nicht geöffnet werden: %2").arg(source, in.errorString()));
    const QString target = GunzipTargetName(source, targetFolder);
    GunzipInfo got;
    {
        SaveFile out(target);
        got = gunzip(in, out.device(), source);
        out.commit();
    }
    // The result is not checked: a time that cannot be set does not make the finished unpacking
    // fail.
    if (got.ModificationTime != 0)
        SetFileModificationTime(target, got.ModificationTime);
    if (info)
        *info = got;
    return target;
}

GunzipInfo GunzipFileTo(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw EFileError(tr("Die Datei „%1“ kann nicht geöffnet werden: %2").arg(source, in.errorString()));
    GunzipInfo got;
    {
        // The old target stays until the unpacked file is whole.
        SaveFile out(target);
        got = gunzip(in, out.device(), source);
        out.commit();
    }
    if (got.ModificationTime != 0)
        SetFileModificationTime(target, got.ModificationTime);
    return got;
}

bool SetFileModificationTime(const QString& path, int64_t unixSeconds)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return f.setFileTime(QDateTime::fromSecsSinceEpoch(unixSeconds, Qt::UTC), QFileDevice::FileModificationTime);
}

} // namespace qz
