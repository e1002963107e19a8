// Fuzz target of the SCPI reply reader: bytes as a device sends them, cut into reads at places the
// input chooses, assembled and taken apart by the reply helpers; the same bytes as a recorded SCPI
// file.
//
// Input: one byte that chooses the cuts, then the reply bytes.

#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"
#include "qz/qzDevices/core/scpi/qzScpiArgs.h"
#include "qz/qzDevices/core/scpi/qzScpiReply.h"
#include "qz/qzDevices/core/scpi/qzScpiSecrets.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const unsigned step = data[0] % 7 + 1;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    // However the bytes are cut into reads, the reply is the same text as read at once.
    qz::scpi::ReplyAssembler pieces;
    for (qsizetype at = 0; at < bytes.size(); at += step)
        pieces.append(bytes.sliced(at, std::min<qsizetype>(step, bytes.size() - at)));
    const QString once = QString::fromUtf8(bytes);
    if (pieces.text() != once)
        std::abort();
    if (pieces.complete() != once.endsWith(QLatin1String("\r\n")))
        std::abort();

    const QString reply = pieces.reply();
    QStringList fields;
    TqzSCPI::SplitReply(reply, fields);
    for (const QString& f : fields) {
        (void)TqzSCPI::StrToIntDef(f, 0);
        (void)TqzSCPI::StrToUInt64Def(f, 0);
        (void)TqzSCPI::StrToFloatDef(f, 0);
        (void)TqzSCPI::Dequote(f);
    }
    (void)TqzSCPI::GetField(reply, 2);
    int a, b, c, d;
    TqzSCPI::SplitVersion(reply, a, b, c, d);
    (void)qz::scpi::maskCommand(reply);
    // Unescaping takes any text; escaping what it gives leads back to it.
    const QString plain = TqzSCPI::StrEscapedToString(reply);
    if (TqzSCPI::StrEscapedToString(TqzSCPI::StringToStrEscaped(plain)) != plain)
        std::abort();
    // A quoted and escaped text reads back as it was; any reply reads without harm.
    (void)qz::scpi::unquoteEscaped(reply);
    if (qz::scpi::unquoteEscaped(TqzSCPI::Quoted(plain)) != plain)
        std::abort();
    // The bytes as a recorded SCPI file: no command is empty or a note.
    QStringList notes;
    for (const QString& command : qz::scpi::recordedCommands(once, &notes))
        if (command.isEmpty() || qz::scpi::isRecordedNote(command))
            std::abort();
    return 0;
}
