#pragma once

// The digital filters of the virtual channels: each wrapper holds one filter of the filter library
// (platform/dspfilters), made for its group and characteristic, given its parameters by
// UpdateParam and used to filter blocks of samples in place, its state carried from block to
// block. The library's entry points are looked up by name at every call, as a program binds the
// functions of a library it loaded; LoadDspFilterLibrary binds the library once per process (a
// guarded start-up step of the workstation) and UnloadDspFilterLibrary lets it go at the end.
//
// Published properties only store a new value; the library sees it at the next UpdateParam.

#include "base/qzPersistent.h"

#include <QObject>

#include <cstdint>
#include <vector>

namespace qzDsp {
Q_NAMESPACE

enum TDSPFilterGroup {
    dspfButterworth,
    dspfBessel,
    dspfChebychev1,
    dspfChebychev2,
    dspfRobertBristolJonson,
    dspfElliptic
};
Q_ENUM_NS(TDSPFilterGroup)

enum TDSPFilterCharacteristics {
    dspcNone,
    dspcLowPass,
    dspcLowShelf,
    dspcBandPass,
    dspcBandStop,
    dspcHighPass,
    dspcHighShelf
};
Q_ENUM_NS(TDSPFilterCharacteristics)

} // namespace qzDsp

using qzDsp::TDSPFilterCharacteristics;
using qzDsp::TDSPFilterGroup;
using enum qzDsp::TDSPFilterGroup;
using enum qzDsp::TDSPFilterCharacteristics;

// The library's name as messages show it.
QString DspFilterLibraryName();
// Binds the library when it is not bound yet; "DSPFilter DLL konnte nicht geladen werden (%s)"
// (EInvalidOperation) when that fails.
void LoadDspFilterLibrary();
void UnloadDspFilterLibrary();
bool DspFilterLibraryLoaded();

class TDspFilter : public TPersistent {
    Q_OBJECT
public:
    // Makes the library's filter of type group * 10 + characteristic. Raises "DSPFilter DLL konnte
    // nicht geladen werden (%s)" without the library and "Fehler beim Initialisieren des Filters
    // (%s:%s)!" when the library refuses the type.
    TDspFilter(TDSPFilterGroup group, TDSPFilterCharacteristics characteristic, int smoothingLength,
        QObject* parent = nullptr);
    ~TDspFilter() override;

    int LastError() const { return m_lastError; }
    uint32_t QzObjectId() const { return m_handle; }
    TDSPFilterGroup FilterGroup() const { return m_group; }
    TDSPFilterCharacteristics FilterCharacteristic() const { return m_characteristic; }

    // Sends the stored parameters to the library (the base sends nothing).
    virtual void UpdateParam() { }

    // These call the library only while the filter has a handle, and keep its result in
    // LastError. A missing entry raises "Auf die Funktion "%s" konnte in der Bibliothek "%s"
    // nicht zugegriffen werden!".
    void setParam(const std::vector<double>& params);
    void processDbl(int count, double* samples);
    void processFlt(int count, float* samples);
    // Puts the filter into the steady state of a constant input, so that filtering a signal that
    // starts at that value shows no start transient.
    void settle(double value);

private:
    uint32_t m_handle = 0;
    int m_lastError = 0;
    TDSPFilterCharacteristics m_characteristic;
    TDSPFilterGroup m_group;
};

class TDspFilterLowpassButterworth : public TDspFilter {
    Q_OBJECT
    Q_PROPERTY(double CutOffFreq READ CutOffFreq WRITE SetCutOffFreq)
    Q_PROPERTY(double SampleFreq READ SampleFreq WRITE SetSampleFreq)
    Q_PROPERTY(int Order READ Order WRITE SetOrder)
public:
    TDspFilterLowpassButterworth(int order, double cutOffFreq, double sampleFreq, QObject* parent = nullptr);

    double CutOffFreq() const { return m_cutOffFreq; }
    void SetCutOffFreq(double v) { m_cutOffFreq = v; }
    int Order() const { return m_order; }
    void SetOrder(int v) { m_order = v; }
    double SampleFreq() const { return m_sampleFreq; }
    void SetSampleFreq(double v) { m_sampleFreq = v; }

    // Sends sample frequency, order and cut-off frequency.
    void UpdateParam() override;

protected:
    TDspFilterLowpassButterworth(
        TDSPFilterCharacteristics characteristic, int order, double cutOffFreq, double sampleFreq, QObject* parent);

private:
    double m_cutOffFreq;
    int m_order;
    double m_sampleFreq;
};

class TDspFilterHighpass : public TDspFilterLowpassButterworth {
    Q_OBJECT
public:
    TDspFilterHighpass(int order, double cutOffFreq, double sampleFreq, QObject* parent = nullptr);
};

class TDspFilterBandpassButterworth : public TDspFilter {
    Q_OBJECT
    Q_PROPERTY(double CutOffFreqLower READ CutOffFreqLower WRITE SetCutOffFreqLower)
    Q_PROPERTY(double CutOffFreqUpper READ CutOffFreqUpper WRITE SetCutOffFreqUpper)
    Q_PROPERTY(double SampleFreq READ SampleFreq WRITE SetSampleFreq)
    Q_PROPERTY(int Order READ Order WRITE SetOrder)
public:
    TDspFilterBandpassButterworth(
        int order, double cutOffFreqLower, double cutOffFreqUpper, double sampleFreq, QObject* parent = nullptr);

    int Order() const { return m_order; }
    void SetOrder(int v) { m_order = v; }
    double CutOffFreqLower() const { return m_cutOffFreqLower; }
    void SetCutOffFreqLower(double v) { m_cutOffFreqLower = v; }
    double CutOffFreqUpper() const { return m_cutOffFreqUpper; }
    void SetCutOffFreqUpper(double v) { m_cutOffFreqUpper = v; }
    double SampleFreq() const { return m_sampleFreq; }
    void SetSampleFreq(double v) { m_sampleFreq = v; }

    // Sends sample frequency, order, the centre lower + (upper - lower) / 2 and the width
    // upper - lower.
    void UpdateParam() override;

protected:
    TDspFilterBandpassButterworth(TDSPFilterCharacteristics characteristic, int order, double cutOffFreqLower,
        double cutOffFreqUpper, double sampleFreq, QObject* parent);

private:
    int m_order;
    double m_cutOffFreqLower;
    double m_cutOffFreqUpper;
    double m_sampleFreq;
};

// The band stop: the same parameters as the band pass, the band between them taken out.
class TDspFilterBandstopButterworth : public TDspFilterBandpassButterworth {
    Q_OBJECT
public:
    TDspFilterBandstopButterworth(
        int order, double cutOffFreqLower, double cutOffFreqUpper, double sampleFreq, QObject* parent = nullptr);
};
