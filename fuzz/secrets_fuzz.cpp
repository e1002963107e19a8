// Fuzz target of the stored passwords: the text of a stored value (and, for the first byte 'b',
// the rest as the binary blob of a protected value) is read back as plain text or refused with
// a message; a value that decrypts protects and decrypts again to the same text.

#include "fuzz/qzFuzzHome.h"
#include "platform/os/qzSecrets.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qzfuzz::fuzzHome(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString stored = !bytes.isEmpty() && bytes[0] == 'b'
        ? QLatin1String(qz::os::kProtectedSecretPrefix) + QString::fromLatin1(bytes.mid(1).toBase64())
        : QString::fromUtf8(bytes);
    QString plain, error;
    if (!qz::os::unprotectSecret(stored, plain, &error)) {
        if (error.isEmpty() || !plain.isEmpty())
            std::abort();
        return 0;
    }
    if (!qz::os::isProtectedSecret(stored)) {
        if (plain != stored)
            std::abort(); // a plain value from an older file reads as it stands
        return 0;
    }
    QString again, back;
    if (!qz::os::protectSecret(plain, again, &error) || !qz::os::unprotectSecret(again, back, &error) || back != plain)
        std::abort();
    return 0;
}
