/*
 * Decodes blocks of fixed-size binary records from a device buffer into the data channels of an
 * app. AppendBufferToChannel takes the whole records out of the locked buffer and hands them to
 * decode, which scales each column, recalculates the virtual channels and then informs the
 * listeners. The subclasses supply the record layout through the constructor, and XStep gives the
 * spacing of the samples, which is set when a channel is created or updated.
 */
#include "qz/qzApps/core/qzNuvoRecordDecoders.h"

#include "base/qzDateTime.h"
#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "qz/qzApps/core/qzNuvoKolvaneApp.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzData/qzVarList.h"
#include "qz/qzDevices/core/devices/qzNuvoApp.h"

#include <QtEndian>

#include <cmath>
#include <exception>
#include <vector>

// The layout must satisfy valueOffset + 4 * columns <= recordSize, because decode reads one 4-byte
// float per column. For the Kolvane layout that is 8 + 4 * 8 = 40 bytes.
TNuvoRecordDecoder::TNuvoRecordDecoder(TNuvoApp* owner, int recordSize, int valueOffset, int columns, bool activeOnly)
    : TNuvoDevicesDataHandler(owner)
    , m_recordSize(recordSize)
    , m_valueOffset(valueOffset)
    , m_columns(columns)
    , m_activeOnly(activeOnly)
{
}

std::unique_ptr<TqzVariableBase> TNuvoRecordDecoder::CreateChannel(TNuvoChannel& appChannel)
{
    auto v = qz::createVariable<TqzChannelSimple>();
    // Growth step and initial room are set before any sample arrives, so that appending small
    // blocks does not reallocate each time.
    v->Data().SetExpandBlockSize(GrowStep);
    v->Reserve(InitialRoom);
    v->SetName(appChannel.Name());
    v->SetYUnit(appChannel.yUnit());
    v->SetComment(appChannel.Comment());
    v->SetxUnit(QStringLiteral("s"));
    v->SetxDelta(XStep());
    v->SetTriggerTime(qz::NowLocal());
    return v;
}

void TNuvoRecordDecoder::UpdateChannel(TNuvoChannel& appChannel, TqzVariableBase* data)
{
    // An app channel may have no data channel yet; there is nothing to update then.
    if (!data)
        return;
    RenameChannel(data, appChannel.Name());
    data->SetComment(appChannel.Comment());
    data->SetYUnit(appChannel.yUnit());
    // Only a simple channel has a fixed x step to renew. The trigger time is left as CreateChannel
    // set it.
    if (auto* simple = qobject_cast<TqzChannelSimple*>(data))
        simple->SetxDelta(XStep());
}

void TNuvoRecordDecoder::AppendBufferToChannel(TNuvoDevicesBuffer& buffer)
{
    if (buffer.BufferCount() < m_recordSize)
        return;
    TNuvoDevicesBufferLock lock(buffer, m_recordSize);
    const int n = lock.Count();
    GlobalLogger()->Write(QStringLiteral("AppendBuffer: %d Byte im Puffer"), qz::Args(n), lml_debug);
    // Integer division drops an incomplete record: with 40-byte records, 100 bytes give 2.
    const int records = n / m_recordSize;
    if (records <= 0 || Count() == 0 || !lock.Data())
        return;
    try {
        // An exception ends here with a log entry, so a faulty block does not reach the caller of
        // the live data path.
        decode(lock.Data(), records);
    } catch (const std::exception& e) {
        GlobalLogger()->Error(qz::Format(qz::_("%s: die Livedaten konnten nicht übernommen werden: %s"),
            QString::fromLatin1(metaObject()->className()), QString::fromUtf8(e.what())));
    }
}

void TNuvoRecordDecoder::decode(const char* data, int records)
{
    const TNuvoChannels* appChannels = Owner()->Channels();
    // An app with fewer channels than the record has columns fills only the first ones.
    const int used = std::min(m_columns, appChannels->Count());
    struct Column {
        TqzChannelSimple* target = nullptr;
        double factor = 1.0;
        double offset = 0.0;
    };
    std::vector<Column> columns(std::size_t(std::max(used, 0)));
    for (int i = 0; i < used; ++i) {
        const TNuvoChannel* ch = appChannels->Items(i);
        // The slot of a skipped channel stays in the vector with a null target, because the index
        // is also the position in the record; closing the gap would shift the later columns.
        if (m_activeOnly && !ch->Active())
            continue;
        columns[std::size_t(i)] = { qobject_cast<TqzChannelSimple*>(ch->Data()), ch->ScalingFactor(), ch->Offset() };
    }

    // Holds the lengths before appending, from which the number of new samples is worked out
    // below. It covers all channels of this handler, including those that get no column.
    std::vector<int64_t> before(static_cast<std::size_t>(Count()));
    for (int i = 0; i < Count(); ++i) {
        TqzVariableBase* ch = GetChannels(i);
        ch->BeginUpdate();
        auto* simple = qobject_cast<TqzChannelSimple*>(ch);
        before[std::size_t(i)] = simple ? simple->GetCount() : 0;
    }

    const auto* bytes = reinterpret_cast<const uchar*>(data);
    for (int i = 0; i < used; ++i) {
        const Column& c = columns[std::size_t(i)];
        if (!c.target)
            continue;
        TqzDoubleData& store = c.target->Data();
        const int at = store.Count();
        store.SetCount(at + records);
        // The pointer is fetched after SetCount, as resizing may move the storage.
        double* out = store.pData() + at;
        // Column 2 of a layout with offset 8 starts at byte 16 and then advances by one whole
        // record per sample.
        const uchar* in = bytes + m_valueOffset + 4 * i;
        // Converts from little endian whatever the host's byte order. A raw 1.5 with factor 2 and
        // offset 0.5 is stored as 3.5.
        for (int r = 0; r < records; ++r, in += m_recordSize)
            out[r] = double(qFromLittleEndian<float>(in)) * c.factor + c.offset;
    }

    // Runs once the measured columns are complete and before the new lengths are taken, so that
    // samples added to virtual channels are counted as well.
    CalculateVirtualChannels();
    std::vector<int> added(static_cast<std::size_t>(Count()));
    for (int i = 0; i < Count(); ++i) {
        TqzVariableBase* ch = GetChannels(i);
        auto* simple = qobject_cast<TqzChannelSimple*>(ch);
        added[std::size_t(i)] = simple ? int(simple->GetCount() - before[std::size_t(i)]) : 0;
        ch->EndUpdate();
        ChannelAppended(ch, before[std::size_t(i)], added[std::size_t(i)]);
    }
    // The notifications follow in a pass of their own after every EndUpdate, so a listener to one
    // channel finds the others already extended.
    GetGlobalVarList()->DoNotify(nullptr, qzlRefreshData);
    for (int i = 0; i < Count(); ++i)
        FireAppendData(GetChannels(i), before[std::size_t(i)], added[std::size_t(i)]);
}

// --- Kolvane ---------------------------------------------------------------------------------------

TNuvoKolvaneDataHandler::TNuvoKolvaneDataHandler(TNuvoApp* owner)
    : TNuvoRecordDecoder(owner, kRecordSize, 8, 8, true)
{
}

double TNuvoKolvaneDataHandler::XStep() const
{
    const auto* app = qobject_cast<const TNuvoKolvaneApp*>(Owner());
    const double step = app ? app->SampleRate() : 1.0;
    return std::isfinite(step) && step > 0 ? step : 1.0;
}

// --- drives logger ---------------------------------------------------------------------------------

TNuvoZaveriDavDataHandler::TNuvoZaveriDavDataHandler(TNuvoApp* owner)
    : TNuvoRecordDecoder(owner, kRecordSize, 0, 2, false)
{
}
