/*
 * Turns the settings of a virtual channel into a running filter and passes blocks of samples
 * through it. The calculation type picks the parameter class, and Init picks the filter by that
 * class, so the two have to change together, as they do in SetCalculationType. A type change drops
 * the filter, and Calculate does nothing until Init has built a new one. The filter carries its
 * state from block to block, so each block must pass through once and in order. Unusable settings
 * are thrown from Init, while Calculate throws when the filter reports an error.
 */
#include "qz/qzDevices/core/devices/qzNuvoDevicesVirtualChannels.h"

#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzData/qzDataDspFilterApi.h"
#include "qz/qzDevices/core/devices/qzNuvoApp.h"
#include "qz/qzDevices/core/devices/qzNuvoDevice.h"

#include <cmath>

// ---------------------------------------------------------------------------------------------
// Parameters

TNuvoChannelCalcParams::TNuvoChannelCalcParams(QObject* parent)
    : TPersistent(parent)
{
}

// The name list is not a published property, so it is copied by hand before the properties. The
// owner is left alone: the target stays with its own virtual channel. Any other target type goes
// to the base class.
void TNuvoChannelCalcParams::AssignTo(TPersistent* dest) const
{
    if (auto* p = qobject_cast<TNuvoChannelCalcParams*>(dest)) {
        p->m_inputChannelNames = m_inputChannelNames;
        qz::AssignPublishedProperties(*this, *p);
        return;
    }
    TPersistent::AssignTo(dest);
}

TNuvoSingleChannelCalcParams::TNuvoSingleChannelCalcParams(QObject* parent)
    : TNuvoChannelCalcParams(parent)
{
    // One entry from the start, so the input count is 1 before a channel has been chosen.
    InputChannelNames() = QStringList { QString() };
}

void TNuvoSingleChannelCalcParams::SetInputChannel(const QString& v)
{
    m_inputChannel = v;
    // The list can be changed from outside through the non-const InputChannelNames, so slot 0 may
    // be missing here.
    if (InputChannelNames().isEmpty())
        InputChannelNames() << v;
    else
        InputChannelNames()[0] = v;
}

TNuvoButterworthLowpassParams::TNuvoButterworthLowpassParams(QObject* parent)
    : TNuvoSingleChannelCalcParams(parent)
{
}

TNuvoButterworthHighpassParams::TNuvoButterworthHighpassParams(QObject* parent)
    : TNuvoButterworthLowpassParams(parent)
{
}

TNuvoButterworthBandPassParams::TNuvoButterworthBandPassParams(QObject* parent)
    : TNuvoSingleChannelCalcParams(parent)
{
}

// ---------------------------------------------------------------------------------------------
// TNuvoVirtualChannel

TNuvoVirtualChannel::TNuvoVirtualChannel(QObject* parent)
    : TNuvoChannel(parent)
{
}

TNuvoVirtualChannel::~TNuvoVirtualChannel() = default;

void TNuvoVirtualChannel::SetCalculationType(TNuvoCalculationType v)
{
    // Setting the same type again must not replace the parameters, or the values already entered
    // would be lost.
    if (v == m_calculationType)
        return;
    // The old filter was built from parameters that are about to be replaced.
    m_calculationClass.reset();
    m_calculationType = v;
    switch (v) {
    case svtButterworthLowpass:
        SetParams(std::make_unique<TNuvoButterworthLowpassParams>());
        break;
    case svtButterworthHighpass:
        SetParams(std::make_unique<TNuvoButterworthHighpassParams>());
        break;
    case svtButterworthBandpass:
        SetParams(std::make_unique<TNuvoButterworthBandPassParams>());
        break;
    case svtNone:
    case svtButterworthBandstop:
        SetParams(std::make_unique<TNuvoChannelCalcParams>());
        break;
    }
}

void TNuvoVirtualChannel::SetParams(std::unique_ptr<TNuvoChannelCalcParams> params)
{
    m_params = std::move(params);
    // The parameters are owned by this channel and hold only a plain pointer back to it.
    if (m_params)
        m_params->SetOwner(this);
}

bool TNuvoVirtualChannel::isFilter() const
{
    return m_calculationType == svtButterworthLowpass || m_calculationType == svtButterworthHighpass
        || m_calculationType == svtButterworthBandpass;
}

// Gives an empty name when the channel is in no collection or the app has no device, so error
// messages can still be built.
QString TNuvoVirtualChannel::deviceName() const
{
    auto* channels = qobject_cast<TNuvoChannels*>(Collection());
    TNuvoApp* app = channels ? channels->App() : nullptr;
    return app && app->Device() ? app->Device()->DeviceName() : QString();
}

void TNuvoVirtualChannel::checkFilterParams(double sampleFreq) const
{
    // A cut-off of 0 (or at or above half the sample rate) has no filter; say so before a
    // measurement starts instead of failing on every block.
    const auto checkFreq = [&](double f) {
        // Written as a negated range so that NaN is refused as well. At 1000 Hz, 499 passes and
        // 500 does not.
        if (!(f > 0 && f < sampleFreq / 2))
            throw qz::EArgumentException(qz::Format(
                qz::_("Berechnungsfunktionen - die Grenzfrequenz %s Hz des Kanals \"%s\" ist ungültig: sie muss größer "
                      "als 0 und kleiner als die halbe Abtastrate (%s Hz) sein"),
                qz::FloatToStr(f), Name(), qz::FloatToStr(sampleFreq / 2))); // not toward a device
    };
    // Stays 0 for a parameter object of neither kind below, which then ends in the order error.
    int order = 0;
    if (auto* bp = qobject_cast<TNuvoButterworthBandPassParams*>(m_params.get())) {
        checkFreq(bp->CutOffFreqLower());
        checkFreq(bp->CutOffFreqUpper());
        if (!(bp->CutOffFreqLower() < bp->CutOffFreqUpper()))
            throw qz::EArgumentException(qz::Format(
                qz::_("Berechnungsfunktionen - die untere Grenzfrequenz des Kanals \"%s\" muss kleiner als die obere "
                      "sein"),
                Name()));
        order = bp->Order();
    } else if (auto* lp = qobject_cast<TNuvoButterworthLowpassParams*>(m_params.get())) {
        // Covers the high pass too, since its parameter class derives from the low pass one.
        checkFreq(lp->CutOffFreq());
        order = lp->Order();
    }
    if (order < 1 || order > 32)
        throw qz::EArgumentException(qz::Format(
            qz::_("Berechnungsfunktionen - die Ordnung %d des Filters im Kanal \"%s\" muss zwischen 1 und 32 liegen"),
            order, Name()));
}

void TNuvoVirtualChannel::Init()
{
    // The handler may have deleted or remade its variables since the last Init, and these
    // references do not own them.
    m_inputChannelRef.Clear();
    auto* channels = qobject_cast<TNuvoChannels*>(Collection());
    TNuvoApp* app = channels ? channels->App() : nullptr;
    TNuvoDevicesDataHandler* handler = app ? app->DataHandler() : nullptr;
    if (m_params) {
        // Names are compared without regard to case and the first match wins. Without a handler
        // nothing is found, so any required name raises the error below.
        for (const QString& name : m_params->InputChannelNames()) {
            TqzVariableBase* found = nullptr;
            for (int i = 0; handler && i < handler->Count() && !found; ++i)
                if (handler->GetChannels(i)->Name().compare(name, Qt::CaseInsensitive) == 0)
                    found = handler->GetChannels(i);
            if (!found)
                throw qz::EInvalidOperation(
                    qz::Format(qz::_("Berechnungsfunktionen - der Kanal \"%s\" wird benötigt, konnte aber im Gerät %s "
                                     "nicht gefunden werden"),
                        name, deviceName()));
            m_inputChannelRef.Add(found);
        }
    }
    // Inputs are resolved for every type, but only the filter types go on to build something.
    if (!isFilter() || m_inputChannelRef.Count() == 0)
        return;
    // Only the first input is filtered.
    auto* input = qobject_cast<TqzChannelSimple*>(m_inputChannelRef.Items(0));
    if (!input)
        return;
    // The spacing of the samples gives the rate: an xDelta of 0.001 s means 1000 Hz, so cut-offs
    // must lie below 500 Hz.
    const double sampleFreq = 1.0 / input->xDelta();
    checkFilterParams(sampleFreq);
    m_calculationClass.reset();
    // The high pass has to be tested before the low pass: its parameters derive from the low pass
    // class, so the other order would build a low pass for them.
    std::unique_ptr<TDspFilter> filter;
    if (auto* bp = qobject_cast<TNuvoButterworthBandPassParams*>(m_params.get()))
        filter = std::make_unique<TDspFilterBandpassButterworth>(
            bp->Order(), bp->CutOffFreqLower(), bp->CutOffFreqUpper(), sampleFreq);
    else if (auto* hp = qobject_cast<TNuvoButterworthHighpassParams*>(m_params.get()))
        filter = std::make_unique<TDspFilterHighpass>(hp->Order(), hp->CutOffFreq(), sampleFreq);
    else if (auto* lp = qobject_cast<TNuvoButterworthLowpassParams*>(m_params.get()))
        filter = std::make_unique<TDspFilterLowpassButterworth>(lp->Order(), lp->CutOffFreq(), sampleFreq);
    if (filter && filter->LastError() != 0)
        throw qz::EInvalidOperation(qz::Format(
            qz::_("Fehler beim Initialisieren des Filters (%s:%s)!"), QStringLiteral("dspfButterworth"), Name()));
    // Stored only once LastError reads 0. After a failed build the member stays null and Calculate
    // returns early.
    m_calculationClass = std::move(filter);
}

void TNuvoVirtualChannel::Calculate()
{
    if (!isFilter() || !m_calculationClass || m_inputChannelRef.Count() == 0)
        return;
    auto* input = qobject_cast<TqzChannelSimple*>(m_inputChannelRef.Items(0));
    auto* output = qobject_cast<TqzChannelSimple*>(Data());
    if (!input || !output)
        return;
    // The low 32 bits of the tag, read as signed, are the index of the first new value. With tag
    // 100 and 150 values in the input, n is 50.
    const int first = int(int32_t(input->iTag() & 0xffffffff));
    const int total = int(input->Count());
    const int n = total - first;
    GlobalLogger()->Write(QStringLiteral("Data an VirtChn: NewDataAt=%d, CountGes=%d, CountSamples=%d"),
        qz::Args(first, total, n), lml_debug);
    // Nothing new has arrived, or a negative start would read in front of the input's data.
    if (n <= 0 || first < 0)
        return;

    // Each raw value becomes value * factor + offset before filtering: 3 with factor 2 and offset
    // 1 enters the filter as 7.
    const double factor = ScalingFactor();
    const double offset = Offset();
    // A filter that has not seen this channel's data yet starts in the steady state of the first
    // scaled value, so the output begins without a transient.
    if (output->Count() == 0)
        m_calculationClass->settle(input->Data().pData()[first] * factor + offset);

    // Sized before the pointer is taken, as resizing may move the storage. The filter works in
    // place on this copy, so the input channel keeps its raw values.
    m_buffer.SetCount(n);
    double* work = m_buffer.pData();
    const double* source = input->Data().pData() + first;
    for (int i = 0; i < n; ++i)
        work[i] = source[i] * factor + offset;
    m_calculationClass->processDbl(n, work);
    if (m_calculationClass->LastError() != 0)
        throw qz::EInvalidOperation(
            qz::Format(qz::_("Berechnungsfunktionen - Fehler %d beim Filtern des Kanals \"%s\""),
                m_calculationClass->LastError(), Name()));

    // Read before appending, when the count is still the index of the first new value. The marks
    // set below match those of ChannelAppended, so a later virtual channel can take this output as
    // its input.
    const int64_t at = output->Count();
    output->Data().AppendBuffer(work, n);
    output->SetiTag(at);
    output->SetNotifyIndex1(int(at));
    output->SetNotifyIndex2(n);
    output->Notify(qzvDataAppended);
}
