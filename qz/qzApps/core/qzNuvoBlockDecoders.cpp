/*
 * Turns the bytes a device streams into samples of the app's channels. AppendBufferToChannel is
 * the shared path: it waits for enough bytes, locks the buffer, lets the subclass decode the
 * block's header through ReadHeader, spreads the rows of 32-bit floats over the channels by column
 * and then announces what was added. The seismic and the vibration handler differ in header
 * layout, in where the column count comes from and in what a channel without a column receives.
 * The time axis is set from a header only while the first active channel is still empty.
 */
#include "qz/qzApps/core/qzNuvoBlockDecoders.h"

#include "base/qzBinaryStream.h"
#include "base/qzDateTime.h"
#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzData/qzVarList.h"
#include "qz/qzDevices/core/devices/qzNuvoApp.h"

#include <algorithm>

namespace {

// These sizes must match what the ReadHeader methods consume: 16 = 8 time + 4 skipped + 4 spacing;
// 22 = 8 time + 4 skipped + 8 spacing + 2 column count.
constexpr int kSeismicHeader = 16;
constexpr int kVibrationHeader = 22;

} // namespace

TNuvoBlockDecoder::TNuvoBlockDecoder(TNuvoApp* owner)
    : TNuvoDevicesDataHandler(owner)
{
}

std::unique_ptr<TqzVariableBase> TNuvoBlockDecoder::CreateChannel(TNuvoChannel& appChannel)
{
    auto v = qz::createVariable<TqzChannelSimple>();
    v->Data().SetExpandBlockSize(GrowStep);
    v->Reserve(InitialRoom);
    v->SetName(appChannel.Name());
    v->SetYUnit(appChannel.yUnit());
    v->SetComment(appChannel.Comment());
    v->SetxUnit(QStringLiteral("s"));
    // Provisional, like the trigger time below: the first block replaces both with values from its
    // header.
    v->SetxDelta(1);
    v->SetTriggerTime(qz::NowLocal());
    return v;
}

void TNuvoBlockDecoder::UpdateChannel(TNuvoChannel& appChannel, TqzVariableBase* data)
{
    if (!data)
        return;
    RenameChannel(data, appChannel.Name());
    data->SetComment(appChannel.Comment());
    data->SetYUnit(appChannel.yUnit());
}

bool TNuvoBlockDecoder::ShortBlockComplete(TNuvoDevicesBuffer&, int)
{
    // By default a block shorter than MinimumBlock() keeps waiting for more bytes; a subclass that
    // can recognise a complete short block overrides this.
    return false;
}

int TNuvoBlockDecoder::appChannelCount() const
{
    return Owner()->Channels()->Count();
}

void TNuvoBlockDecoder::AppendBufferToChannel(TNuvoDevicesBuffer& buffer)
{
    // Decides only whether to go on; the block itself is measured by lock.Count() below.
    const int waiting = buffer.BufferCount();
    if (waiting < MinimumBlock() && !ShortBlockComplete(buffer, waiting))
        return;

    TNuvoDevicesBufferLock lock(buffer, 1);
    const int n = lock.Count();
    GlobalLogger()->Write(QStringLiteral("AppendBuffer: %d Byte im Puffer"), qz::Args(n), lml_debug);
    if (n <= 0 || Count() == 0)
        return;

    qz::BinaryReader reader(lock.Data(), n);
    Header h;
    if (!ReadHeader(reader, n, h) || h.columns <= 0)
        return;
    // The spacing is the channels' sample interval: 0 or below has no time axis (and divides).
    if (h.spacingNs <= 0) {
        GlobalLogger()->Error(qz::Format(qz::_("%s: ein Datenblock mit dem Abtastabstand %d ns hat keine Zeitachse; "
                                               "seine Werte werden verworfen."),
            QString::fromLatin1(metaObject()->className()), qint64(h.spacingNs)));
        return;
    }
    // Values are 4-byte floats. With 8 columns a row has 32 bytes, so 336 bytes after a 16-byte
    // header's deduction leave 320, which is 10 rows. With 340 bytes the rest is 4: it is logged
    // and the 10 whole rows are still used.
    const int rowSize = 4 * h.columns;
    const int rows = (n - h.size) / rowSize;
    const int rest = (n - h.size) % rowSize;
    if (rest != 0)
        GlobalLogger()->Error(
            QStringLiteral("INTERNAL ERROR: %s.AppendDataToBuffer: Modulo des Puffers ergab einen Rest von: %d"),
            qz::Args(QString::fromLatin1(metaObject()->className()), rest));
    if (rows <= 0)
        return;

    // Column j belongs to app channel j; inactive channels consume their column.
    const int appCount = appChannelCount();
    // Indexed by app channel. An entry stays null for an inactive channel or one whose data is no
    // simple channel, and the loops below pass over it.
    std::vector<TqzChannelSimple*> target(std::size_t(appCount), nullptr);
    TqzChannelSimple* firstActive = nullptr;
    for (int j = 0; j < appCount; ++j) {
        TNuvoChannel* ch = Owner()->Channels()->Items(j);
        if (!ch->Active())
            continue;
        target[std::size_t(j)] = qobject_cast<TqzChannelSimple*>(ch->Data());
        if (!firstActive)
            firstActive = target[std::size_t(j)];
    }
    // The first usable active channel stands for all: a count of 0 marks the first block, the one
    // that sets the time axis. Without such a channel every target is null, and the axis loop does
    // nothing.
    const int64_t first = firstActive ? firstActive->GetCount() : 0;

    if (first == 0) {
        // A reference time in the header wins over rounding to whole seconds; with neither, the
        // header time itself is the trigger. Example for whole seconds: 5250000000 ns gives a
        // trigger of 5 s and an x offset of 0.25 s.
        int64_t trigger = h.timeNs;
        if (h.referenceNs)
            trigger = *h.referenceNs;
        else if (h.wholeSeconds)
            trigger = (h.timeNs / 1000000000) * 1000000000; // div truncates like the device's
        // What the trigger time leaves out of the header time goes into the x offset, so that the
        // first sample stands at its header time.
        const double offset = double(h.timeNs - trigger) / 1e9;
        for (TqzChannelSimple* ch : target) {
            if (!ch)
                continue;
            ch->BeginUpdate();
            ch->SetxDelta(double(h.spacingNs) * 1e-9);
            ch->SetTriggerTimeNs(trigger);
            ch->SetxOffset(offset);
            ch->EndUpdate();
            ch->Notify(qzvPropertyChanged);
            if (OnUpdateChannel)
                OnUpdateChannel(this, ch);
        }
    }

    // The lengths before the append are kept to work out later what each channel gained. The
    // updates opened here stay open until the loop after the virtual channels closes them.
    std::vector<int64_t> before(static_cast<std::size_t>(Count()));
    for (int i = 0; i < Count(); ++i) {
        GetChannels(i)->BeginUpdate();
        auto* simple = qobject_cast<TqzChannelSimple*>(GetChannels(i));
        before[std::size_t(i)] = simple ? simple->GetCount() : first;
    }

    const std::size_t values = std::size_t(rows) * std::size_t(h.columns);
    // A member, so its storage can be reused from block to block. The values lie row by row, as
    // they were sent.
    m_rows.resize(values);
    reader.readArray<float>(m_rows.data(), qint64(values));
    // Columns beyond the last app channel are read but go nowhere.
    const int used = std::min(h.columns, appCount);
    for (int j = 0; j < appCount; ++j) {
        TqzChannelSimple* ch = target[std::size_t(j)];
        // With zeroFill a channel without a column still grows: 3 columns, 4 active channels and
        // 10 rows give the fourth channel 10 zeros, which keeps it as long as the others. Without
        // it, the channel is left as it is.
        if (!ch || (j >= used && !h.zeroFill))
            continue;
        TqzDoubleData& data = ch->Data();
        const int at = data.Count();
        data.SetCount(at + rows);
        // Fetched after SetCount, because growing the data may move its storage.
        double* out = data.pData() + at;
        if (j < used) {
            // Column j starts at element j and recurs every h.columns elements: with 3 columns,
            // column 1 is read from elements 1, 4, 7 and so on.
            const float* in = m_rows.data() + j;
            for (int r = 0; r < rows; ++r, in += h.columns)
                out[r] = double(*in);
        } else {
            std::fill(out, out + rows, 0.0);
        }
    }

    // Runs once the measured samples are in place and before the gains are counted, so that
    // samples added here count as well.
    CalculateVirtualChannels();
    // Only what a channel received is announced: an inactive channel's range stays empty.
    std::vector<int> added(static_cast<std::size_t>(Count()));
    for (int i = 0; i < Count(); ++i) {
        TqzVariableBase* ch = GetChannels(i);
        auto* simple = qobject_cast<TqzChannelSimple*>(ch);
        // A channel that is not simple has no length to compare; it is taken to have grown by the
        // block's rows.
        added[std::size_t(i)] = simple ? int(simple->GetCount() - before[std::size_t(i)]) : rows;
        ch->EndUpdate();
        ChannelAppended(ch, before[std::size_t(i)], added[std::size_t(i)]);
    }
    // The append events come in a loop of their own, after every update is closed, so a listener
    // that looks at several channels finds the whole block in each.
    GetGlobalVarList()->DoNotify(nullptr, qzlRefreshData);
    for (int i = 0; i < Count(); ++i)
        FireAppendData(GetChannels(i), before[std::size_t(i)], added[std::size_t(i)]);
}

// --- seismic ---------------------------------------------------------------------------------------

TNuvoDezOdiDataHandler::TNuvoDezOdiDataHandler(TNuvoApp* owner, int bufferElementCount)
    : TNuvoBlockDecoder(owner)
    , m_elements(bufferElementCount)
{
}

bool TNuvoDezOdiDataHandler::ReadHeader(qz::BinaryReader& reader, int count, Header& header)
{
    // This header carries no column count; it comes from the constructor, and a value of 0 or
    // below rejects every block.
    if (count < kSeismicHeader || m_elements <= 0)
        return false;
    header.timeNs = reader.readI64();
    // Read only to move past the 4 bytes between time and spacing.
    reader.readU32();
    header.spacingNs = reader.readU32();
    header.columns = m_elements;
    header.size = kSeismicHeader;
    header.wholeSeconds = true;
    header.zeroFill = false;
    return true;
}

// --- vibration -------------------------------------------------------------------------------------

TNuvoVibrationDataHandler::TNuvoVibrationDataHandler(TNuvoApp* owner)
    : TNuvoBlockDecoder(owner)
{
}

bool TNuvoVibrationDataHandler::ShortBlockComplete(TNuvoDevicesBuffer& buffer, int count)
{
    // Needs the header and at least one float, 26 bytes, before a look at the column count makes
    // sense.
    if (count < kVibrationHeader + 4)
        return false;
    // Look at the header without taking the bytes: a lock for records longer than what waits
    // hands nothing over and keeps every byte for the next lock.
    TNuvoDevicesBufferLock peek(buffer, count + 1);
    if (!peek.Data())
        return false;
    qz::BinaryReader reader(peek.Data(), count);
    // The column count follows 8 + 4 + 8 bytes of other header fields.
    reader.seek(20);
    const int columns = reader.readU16();
    // Complete means whole rows after the header. With 3 columns, 46 bytes leave 24, two rows of
    // 12, and are taken; 42 bytes leave 20 and wait for more.
    return columns > 0 && (count - kVibrationHeader) % (4 * columns) == 0;
}

bool TNuvoVibrationDataHandler::ReadHeader(qz::BinaryReader& reader, int count, Header& header)
{
    if (count < kVibrationHeader) {
        GlobalLogger()->Error(qz::Format(qz::_("%s: der Datenblock ist mit %d Byte kürzer als sein Kopf (22 Byte)."),
            QString::fromLatin1(metaObject()->className()), count));
        return false;
    }
    header.timeNs = reader.readI64();
    reader.readU32();
    header.spacingNs = reader.readI64();
    header.columns = reader.readU16();
    header.size = kVibrationHeader;
    header.wholeSeconds = false;
    header.zeroFill = true;
    // Here a block with more columns than the app has channels is dropped whole, since its header
    // states the count itself; fewer columns are accepted, and zeroFill covers the remaining
    // active channels.
    if (header.columns == 0 || header.columns > appChannelCount()) {
        GlobalLogger()->Error(qz::Format(qz::_("%s: ein Datenblock mit %d Spalten passt nicht zu den %d Kanälen der "
                                               "App; seine Werte werden verworfen."),
            QString::fromLatin1(metaObject()->className()), header.columns, appChannelCount()));
        return false;
    }
    return true;
}
