/*
 * Writes channels into one binary stream of keys, each introduced by a bar and carrying its name,
 * version, body length and parameters. WriteFamosDat puts out the file keys once, then for each
 * channel it can hold the descriptive keys followed by the raw samples. FamosDatBytes and
 * SaveFamosDat only supply the target, memory or a file.
 */
#include "qz/qzData/qzFamosDat.h"

#include "base/qzBinaryStream.h"
#include "base/qzDateTime.h"
#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzSaveFile.h"
#include "base/qzTranslate.h"
#include "platform/os/qzTextCodec.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzData/qzExportCommon.h"

#include <QBuffer>

#include <algorithm>

namespace qz {

namespace {

const QString kOrigin = QStringLiteral("Travenor");

QByteArray num(int64_t v)
{
    return QByteArray::number(static_cast<qlonglong>(v));
}

// The length counts the encoded body with its inner commas, but not the closing semicolon:
// parameters 1 and 1 for CK give |CK,1,3,1,1; and a line end.
void key(QByteArray& out, const char* name, int version, const QList<QByteArray>& params, bool lineEnd = true)
{
    const QByteArray body = params.join(',');
    out += '|';
    out += name;
    out += ',' + num(version) + ',' + num(body.size()) + ',' + body + ';';
    if (lineEnd)
        out += "\r\n";
}

// The length is taken after encoding, because imcText can lengthen a text: an ohm sign becomes
// three bytes.
QList<QByteArray> text(const QString& s)
{
    const QByteArray b = exporttext::imcText(s);
    return { num(b.size()), b };
}

// Describes one run of samples by its byte offset and size within the channel's buffer. These must
// match the order in which WriteFamosDat writes the data.
void component(QByteArray& out, int comp, int buffer, int64_t bytes, int64_t offset, const QString& unit)
{
    key(out, "CC", 1, { num(comp), "1" });
    key(out, "CP", 1, { num(comp), "8", "8", "64", "0", "0", "1", "0" });
    key(out, "Cb", 1,
        { "1", "0", num(comp), num(buffer), num(offset), num(bytes), "0", num(bytes), "1", "0", "0", "" });
    key(out, "CR", 1, QList<QByteArray> { "0", "0", "0", "1" } + text(unit));
}

} // namespace

// WriteFamosDat casts to TqzChannelTuple on the strength of this test, so a kind added here must
// derive from that class.
bool famosDatHolds(const TqzChannelBase& channel)
{
    return qobject_cast<const TqzChannelXY*>(&channel) || qobject_cast<const TqzChannelSimple*>(&channel);
}

void WriteFamosDat(const std::vector<const TqzChannelBase*>& channels, QIODevice& device)
{
    BinaryWriter w(device);
    QByteArray head;
    key(head, "CF", 2, { "1" }, false);
    key(head, "CK", 1, { "1", "1" });
    key(head, "NO", 1, QList<QByteArray> { "1" } + text(kOrigin) + text(QString()));
    w.writeBytes(head);
    int buffer = 0;
    for (const TqzChannelBase* ch : channels) {
        if (!ch || !famosDatHolds(*ch))
            continue;
        // Counts only channels that are written, so skipped ones leave no gap in the numbers.
        ++buffer;
        const bool xy = qobject_cast<const TqzChannelXY*>(ch) != nullptr;
        exporttext::SampleView v;
        exporttext::samplesOf(static_cast<const TqzChannelTuple&>(*ch), v);
        const int64_t bytes = 8 * v.count;

        QByteArray k;
        key(k, "CG", 1, xy ? QList<QByteArray> { "2", "2", "2" } : QList<QByteArray> { "1", "1", "1" });
        key(k, "CD", 1,
            QList<QByteArray> { FloatToStrExact(ch->xDelta(), FormatSettings::invariant()).toLatin1(), "1" }
                + text(ch->xUnit()) + QList<QByteArray> { "0", "0", "0" });
        key(k, "NT", 1, exporttext::imcTriggerParams(*ch));
        component(k, 1, buffer, bytes, 0, ch->YUnit());
        key(k, "CN", 1, QList<QByteArray> { "0", "0", "0" } + text(ch->Name()) + text(ch->Comment()));
        if (xy)
            component(k, 2, buffer, bytes, bytes, ch->xUnit());
        const QByteArray ref = num(buffer);
        // Built by hand because the samples go straight to the device. The length covers the
        // buffer number, a comma and the data: 100 XY samples in buffer 1 give 1 + 1 + 1600 =
        // 1602.
        k += "|CS,1," + num(ref.size() + 1 + (xy ? 2 : 1) * bytes) + ',' + ref + ',';
        w.writeBytes(k);
        // y comes first at offset 0 and x follows at offset bytes, as the two component calls
        // declared.
        w.writeArray(v.y, v.count);
        if (xy)
            w.writeArray(v.x, v.count);
        w.writeU8(';');
    }
}

QByteArray FamosDatBytes(const std::vector<const TqzChannelBase*>& channels)
{
    // Declared before the QBuffer, which writes into it through a pointer.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    WriteFamosDat(channels, buffer);
    return bytes;
}

void SaveFamosDat(const std::vector<const TqzChannelBase*>& channels, const QString& path)
{
    writeFileAtomic(path, [&](QIODevice& dev) { WriteFamosDat(channels, dev); });
    // Texts and other kinds have no place in the file: one line names them.
    QStringList left;
    // Uses the same test as WriteFamosDat, so the names listed are those skipped there; null
    // entries are passed over silently.
    for (const TqzChannelBase* ch : channels) {
        if (ch && !famosDatHolds(*ch))
            left << ch->Name();
    }
    if (!left.isEmpty())
        GlobalLogger()->Warning(tr("Die Datei „%1“ kann diese Kanäle nicht aufnehmen; sie werden ausgelassen: %2")
                                    .arg(path, left.join(QStringLiteral(", "))));
}

} // namespace qz
