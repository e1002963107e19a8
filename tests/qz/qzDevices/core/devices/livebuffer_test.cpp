// The live-data double buffer and the base decoder: whole records handed over with the rest
// carried to the other half, the overflow boundary, a second lock, dropping a reply's bytes, and
// the base handler consuming everything.

#include "../device_test_helpers.h"
#include "qz/qzDevices/core/devices/qzNuvoApp.h"
#include "qz/qzDevices/core/devices/qzNuvoDevicesBuffers.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

QByteArray bytes(int n, char first = 'a')
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b += char(first + i % 26);
    return b;
}

TEST(LiveBuffer, LockDataHandsOverWholeRecordsAndCarriesTheRest)
{
    TNuvoDevicesBuffer buffer(100);
    const QByteArray in = bytes(20);
    buffer.Append(in.constData(), 20);
    const char* data = nullptr;
    EXPECT_EQ(buffer.LockData(data, 8), 16);
    ASSERT_TRUE(data);
    EXPECT_EQ(QByteArray(data, 16), in.left(16));
    EXPECT_TRUE(buffer.BufferLocked());
    EXPECT_EQ(buffer.BufferCount(), 4); // the incomplete record waits in the other half
    // The rest of that record arrives while the decoder still holds the first half.
    buffer.Append(bytes(4, 'A').constData(), 4);
    buffer.ReleaseData();
    EXPECT_FALSE(buffer.BufferLocked());
    EXPECT_EQ(buffer.LockData(data, 8), 8);
    EXPECT_EQ(QByteArray(data, 8), in.mid(16) + bytes(4, 'A'));
    buffer.ReleaseData();
}

TEST(LiveBuffer, AHalfHoldsTwoBytesLessThanItsSize)
{
    TNuvoDevicesBuffer buffer(100);
    buffer.Append(bytes(98).constData(), 98);
    EXPECT_EQ(buffer.BufferCount(), 98);
    EXPECT_FALSE(buffer.Fits(1));
    try {
        buffer.Append("x", 1);
        FAIL() << "no overflow";
    } catch (const std::exception& e) {
        EXPECT_EQ(qz::exceptionMessage(e), "NuvoDevicesBuffer Push: Pufferüberlauf bei 100 Byte!");
    }
    EXPECT_EQ(buffer.BufferCount(), 98);
    EXPECT_FALSE(buffer.Locked()); // also after the overflow
}

TEST(LiveBuffer, ASecondLockIsRefusedAndTheGuardReleases)
{
    TNuvoDevicesBuffer buffer(100);
    buffer.Append("abcdef", 6);
    {
        TNuvoDevicesBufferLock lock(buffer, 4);
        EXPECT_EQ(lock.Count(), 4);
        const char* data = nullptr;
        try {
            buffer.LockData(data, 1);
            FAIL() << "locked twice";
        } catch (const std::exception& e) {
            EXPECT_EQ(qz::exceptionMessage(e), "NuvoDevicesBuffer LockData: der Puffer ist bereits gesperrt!");
        }
    }
    EXPECT_FALSE(buffer.BufferLocked());
    // A decoder that raises still gives the half back.
    try {
        TNuvoDevicesBufferLock lock(buffer, 1);
        throw std::runtime_error("Decoder");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(buffer.BufferLocked());
}

TEST(LiveBuffer, TruncateToDropsWhatCameAfter)
{
    TNuvoDevicesBuffer buffer(100);
    buffer.Append("abc", 3);
    const int mark = buffer.BufferCount();
    buffer.Append("defg", 4);
    buffer.TruncateTo(mark);
    EXPECT_EQ(buffer.BufferCount(), 3);
    buffer.TruncateTo(50); // never grows
    EXPECT_EQ(buffer.BufferCount(), 3);
}

TEST(LiveBuffer, TheBaseDecoderConsumesEveryByte)
{
    devtest::LogLines log;
    TNuvoApp app;
    TNuvoDevicesBuffer buffer(100);
    buffer.Append(bytes(10).constData(), 10);
    app.DataHandler()->AppendBufferToChannel(buffer);
    EXPECT_TRUE(log.at(lml_debug).contains("AppendBuffer: 10 Byte im Puffer"));
    EXPECT_EQ(buffer.BufferCount(), 0);
    EXPECT_FALSE(buffer.BufferLocked());
}

} // namespace
