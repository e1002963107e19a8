#pragma once

// Virtual channels: an app channel that takes the live values of one of the app's channels,
// scales them (factor and offset of the virtual channel) and runs them through a Butterworth low,
// high or band pass, offering the result as a live channel of its own. The calculation settings
// are a parameter object chosen by the calculation type and stored with the app's channels.
//
// Init (before each measurement) resolves the input channel among the data handler's channels
// and builds the filter for the input's sample rate; Calculate (after each decoded block) filters
// the input's new values, from the index in the input's integer tag on. A filter starts in the
// steady state of the first scaled value, so the output shows no start transient.

#include "base/qzPersistent.h"
#include "qz/qzData/qzDoubleData.h"
#include "qz/qzData/qzVarList.h"
#include "qz/qzDevices/core/devices/qzNuvoChannels.h"
#include "qz/qzDevices/core/devices/qzNuvoDevicesTypes.h"

#include <QStringList>

#include <memory>

class TDspFilter;
class TNuvoVirtualChannel;

class TNuvoChannelCalcParams : public TPersistent {
    Q_OBJECT
public:
    explicit TNuvoChannelCalcParams(QObject* parent = nullptr);

    TNuvoVirtualChannel* Owner() const { return m_owner; }
    void SetOwner(TNuvoVirtualChannel* v) { m_owner = v; }
    int InputChannelCount() const { return int(m_inputChannelNames.size()); }
    const QStringList& InputChannelNames() const { return m_inputChannelNames; }
    QStringList& InputChannelNames() { return m_inputChannelNames; }

protected:
    void AssignTo(TPersistent* dest) const override;

private:
    TNuvoVirtualChannel* m_owner = nullptr; // not owned
    QStringList m_inputChannelNames;
};

class TNuvoSingleChannelCalcParams : public TNuvoChannelCalcParams {
    Q_OBJECT
    Q_PROPERTY(QString InputChannel READ InputChannel WRITE SetInputChannel)
public:
    explicit TNuvoSingleChannelCalcParams(QObject* parent = nullptr);
    const QString& InputChannel() const { return m_inputChannel; }
    // Also the first of the input channel names.
    void SetInputChannel(const QString& v);

private:
    QString m_inputChannel;
};

class TNuvoButterworthLowpassParams : public TNuvoSingleChannelCalcParams {
    Q_OBJECT
    Q_PROPERTY(double CutOffFreq READ CutOffFreq WRITE SetCutOffFreq)
    Q_PROPERTY(int Order READ Order WRITE SetOrder)
public:
    explicit TNuvoButterworthLowpassParams(QObject* parent = nullptr);
    double CutOffFreq() const { return m_cutOffFreq; }
    void SetCutOffFreq(double v) { m_cutOffFreq = v; }
    int Order() const { return m_order; }
    void SetOrder(int v) { m_order = v; }

private:
    double m_cutOffFreq = 1.0; // Hz
    int m_order = 8;
};

class TNuvoButterworthHighpassParams : public TNuvoButterworthLowpassParams {
    Q_OBJECT
public:
    explicit TNuvoButterworthHighpassParams(QObject* parent = nullptr);
};

class TNuvoButterworthBandPassParams : public TNuvoSingleChannelCalcParams {
    Q_OBJECT
    Q_PROPERTY(int Order READ Order WRITE SetOrder)
    Q_PROPERTY(double CutOffFreqUpper READ CutOffFreqUpper WRITE SetCutOffFreqUpper)
    Q_PROPERTY(double CutOffFreqLower READ CutOffFreqLower WRITE SetCutOffFreqLower)
public:
    explicit TNuvoButterworthBandPassParams(QObject* parent = nullptr);
    int Order() const { return m_order; }
    void SetOrder(int v) { m_order = v; }
    double CutOffFreqLower() const { return m_cutOffFreqLower; }
    void SetCutOffFreqLower(double v) { m_cutOffFreqLower = v; }
    double CutOffFreqUpper() const { return m_cutOffFreqUpper; }
    void SetCutOffFreqUpper(double v) { m_cutOffFreqUpper = v; }

private:
    int m_order = 8;
    double m_cutOffFreqLower = 1.0; // Hz
    double m_cutOffFreqUpper = 10.0; // Hz
};

// The band stop takes the band pass's parameters: the band between the two edges is taken out.
class TNuvoButterworthBandStopParams : public TNuvoButterworthBandPassParams {
    Q_OBJECT
public:
    explicit TNuvoButterworthBandStopParams(QObject* parent = nullptr);
};

class TNuvoVirtualChannel : public TNuvoChannel {
    Q_OBJECT
    // The type comes first: reading it makes the parameter object that the stored parameters fill.
    Q_PROPERTY(qzDevices::TNuvoCalculationType CalculationType READ CalculationType WRITE SetCalculationType)
    Q_PROPERTY(TNuvoChannelCalcParams* Params READ Params)

public:
    explicit TNuvoVirtualChannel(QObject* parent = nullptr);
    ~TNuvoVirtualChannel() override;

    TNuvoCalculationType CalculationType() const { return m_calculationType; }
    // A different type drops the filter and makes the parameter object of that type.
    void SetCalculationType(TNuvoCalculationType v);
    // The parameters (null only before a type was chosen).
    TNuvoChannelCalcParams* Params() const { return m_params.get(); }
    void SetParams(std::unique_ptr<TNuvoChannelCalcParams> params);
    // The filter built by Init (null without one).
    TDspFilter* CalculationClass() const { return m_calculationClass.get(); }
    // The handler variables of the inputs, resolved by Init (not owned).
    const TqzVarList& InputChannelRef() const { return m_inputChannelRef; }

    // Resolves the inputs among the data handler's channels and builds the filter. Raises when an
    // input is missing and when a cut-off frequency or the order does not fit the input's rate.
    virtual void Init();
    // Filters the input's values from the index in its integer tag on into this channel's data.
    virtual void Calculate();

private:
    bool isFilter() const;
    void checkFilterParams(double sampleFreq) const;
    QString deviceName() const;

    std::unique_ptr<TNuvoChannelCalcParams> m_params;
    TNuvoCalculationType m_calculationType = svtNone;
    std::unique_ptr<TDspFilter> m_calculationClass;
    TqzVarList m_inputChannelRef;
    TqzDoubleData m_buffer { 10000 }; // one block at a time
};
