#pragma once

// The bounded little-endian reader and writer for every binary file of the tree.
//
// BinaryReader reads from a QIODevice (no buffering of its own, so the device position stays what
// other users of the device expect) or from bytes in memory. Every read past the end raises
// EReadError with a German message and leaves the position where it was; every count taken from
// a file goes through checkCount() before anything is allocated for it.
//
// GUIDs in binary files use the Microsoft layout: Data1 as 32-bit, Data2 and Data3 as 16-bit
// little-endian fields, then the 8 bytes of Data4 as they stand. The text form is
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (38 characters, upper case when written).

#include "base/qzException.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QUuid>
#include <QtEndian>

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

namespace qz {

inline constexpr int GuidTextLength = 38;

// "{...}" text (braces optional, any case) to a GUID; EConvertError when it is not one.
QUuid GuidFromText(const QString& text);
bool TryGuidFromText(const QString& text, QUuid& guid);
// The braced upper-case text form.
QString GuidToText(const QUuid& guid);
// The 16 bytes of the binary layout and back.
std::array<unsigned char, 16> GuidToBytes(const QUuid& guid);
QUuid GuidFromBytes(const unsigned char* bytes16);

class BinaryReader {
public:
    // Reads from the device at its current position. The device must outlive the reader.
    explicit BinaryReader(QIODevice& device);
    // Reads from bytes in memory that outlive the reader.
    BinaryReader(const void* data, qint64 size);
    explicit BinaryReader(std::span<const char> data);
    // Keeps a (shared, not copied) reference to the array.
    explicit BinaryReader(const QByteArray& data);

    BinaryReader(const BinaryReader&) = delete;
    BinaryReader& operator=(const BinaryReader&) = delete;

    qint64 pos() const;
    void seek(qint64 pos); // EReadError outside 0..size
    // The bytes that can still be read (for a sequential device: those available now).
    qint64 bytesLeft() const;
    bool atEnd() const { return bytesLeft() <= 0; }

    // Returns count when `count` elements of `elementSize` bytes can still be read; raises
    // EReadError for a negative count or one that needs more than the bytes left (a corrupt file).
    qint64 checkCount(qint64 count, qint64 elementSize) const;

    uint8_t readU8() { return readValue<uint8_t>(); }
    uint16_t readU16() { return readValue<uint16_t>(); }
    uint32_t readU32() { return readValue<uint32_t>(); }
    uint64_t readU64() { return readValue<uint64_t>(); }
    int8_t readI8() { return readValue<int8_t>(); }
    int16_t readI16() { return readValue<int16_t>(); }
    int32_t readI32() { return readValue<int32_t>(); }
    int64_t readI64() { return readValue<int64_t>(); }
    float readF32() { return readValue<float>(); }
    double readF64() { return readValue<double>(); }

    // Exactly n bytes (EReadError when fewer are left).
    void readRaw(void* dst, qint64 n);
    QByteArray readBytes(qint64 n);
    void skip(qint64 n);

    QUuid readGuid();
    // n UTF-16 little-endian code units.
    QString readUtf16(qint64 chars);
    // The 38-character text form of a GUID as UTF-16 (as read, not validated).
    QString readGuidText() { return readUtf16(GuidTextLength); }

    // Bulk reads of little-endian numbers straight into the destination.
    template <typename T> void readArray(T* dst, qint64 count)
    {
        static_assert(std::is_arithmetic_v<T>);
        checkCount(count, static_cast<qint64>(sizeof(T)));
        readRaw(dst, count * static_cast<qint64>(sizeof(T)));
        if constexpr (QSysInfo::ByteOrder != QSysInfo::LittleEndian && sizeof(T) > 1) {
            for (qint64 i = 0; i < count; ++i)
                dst[i] = fromLE(dst[i]);
        }
    }

    template <typename T> std::vector<T> readVector(qint64 count)
    {
        checkCount(count, static_cast<qint64>(sizeof(T)));
        std::vector<T> v(static_cast<size_t>(count));
        readArray(v.data(), count);
        return v;
    }

    template <typename T> T readValue()
    {
        static_assert(std::is_arithmetic_v<T>);
        T v {};
        if (m_data && m_size - m_pos >= static_cast<qint64>(sizeof(T))) {
            std::memcpy(&v, m_data + m_pos, sizeof(T));
            m_pos += static_cast<qint64>(sizeof(T));
        } else {
            readRaw(&v, static_cast<qint64>(sizeof(T)));
        }
        return fromLE(v);
    }

private:
    template <typename T> static T fromLE(T v)
    {
        if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian || sizeof(T) == 1) {
            return v;
        } else {
            unsigned char b[sizeof(T)];
            std::memcpy(b, &v, sizeof(T));
            for (size_t i = 0; i < sizeof(T) / 2; ++i)
                std::swap(b[i], b[sizeof(T) - 1 - i]);
            std::memcpy(&v, b, sizeof(T));
            return v;
        }
    }

    [[noreturn]] void raiseShort(qint64 wanted, qint64 available) const;

    QIODevice* m_device = nullptr; // not owned
    QByteArray m_keep; // keeps QByteArray data alive
    const char* m_data = nullptr; // memory mode
    qint64 m_size = 0;
    qint64 m_pos = 0;
};

class BinaryWriter {
public:
    // Writes to the device at its current position. The device must outlive the writer.
    explicit BinaryWriter(QIODevice& device);
    // Appends to the array, which must outlive the writer.
    explicit BinaryWriter(QByteArray& buffer);

    BinaryWriter(const BinaryWriter&) = delete;
    BinaryWriter& operator=(const BinaryWriter&) = delete;

    qint64 pos() const;

    void writeU8(uint8_t v) { writeValue(v); }
    void writeU16(uint16_t v) { writeValue(v); }
    void writeU32(uint32_t v) { writeValue(v); }
    void writeU64(uint64_t v) { writeValue(v); }
    void writeI8(int8_t v) { writeValue(v); }
    void writeI16(int16_t v) { writeValue(v); }
    void writeI32(int32_t v) { writeValue(v); }
    void writeI64(int64_t v) { writeValue(v); }
    void writeF32(float v) { writeValue(v); }
    void writeF64(double v) { writeValue(v); }

    // EWriteError when the device takes fewer bytes.
    void writeRaw(const void* src, qint64 n);
    void writeBytes(const QByteArray& bytes) { writeRaw(bytes.constData(), bytes.size()); }
    void writeGuid(const QUuid& guid);
    // The text as UTF-16 little-endian code units, without a count or terminator.
    void writeUtf16(const QString& text);
    // The 38-character text form of a GUID as UTF-16.
    void writeGuidText(const QUuid& guid) { writeUtf16(GuidToText(guid)); }

    template <typename T> void writeArray(const T* src, qint64 count)
    {
        static_assert(std::is_arithmetic_v<T>);
        if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian || sizeof(T) == 1) {
            writeRaw(src, count * static_cast<qint64>(sizeof(T)));
        } else {
            for (qint64 i = 0; i < count; ++i)
                writeValue(src[i]);
        }
    }

    template <typename T> void writeValue(T v)
    {
        static_assert(std::is_arithmetic_v<T>);
        if constexpr (QSysInfo::ByteOrder != QSysInfo::LittleEndian && sizeof(T) > 1) {
            unsigned char b[sizeof(T)];
            std::memcpy(b, &v, sizeof(T));
            for (size_t i = 0; i < sizeof(T) / 2; ++i)
                std::swap(b[i], b[sizeof(T) - 1 - i]);
            std::memcpy(&v, b, sizeof(T));
        }
        if (m_buffer) {
            m_buffer->append(reinterpret_cast<const char*>(&v), static_cast<qsizetype>(sizeof(T)));
            return;
        }
        writeRaw(&v, static_cast<qint64>(sizeof(T)));
    }

private:
    QIODevice* m_device = nullptr; // not owned
    QByteArray* m_buffer = nullptr; // not owned
};

} // namespace qz
