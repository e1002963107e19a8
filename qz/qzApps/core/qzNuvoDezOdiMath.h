#pragma once

// One function of the seismic logger's math matrix (one input channel in, one output channel out)
// and one channel entry of a measurement file, with their texts on the wire. ConfigString is
// "<out>#<name>#<unit>#<operation>#<in>[#p1[#p2[#p3]]]"; several entries travel joined with "@".
// "#" and "@" therefore cannot be part of a name or unit: such an entry is refused with
// EDezOdiConfig when its text is built, so it never corrupts the list the device receives.

#include "base/qzException.h"
#include "base/qzPersistent.h"
#include "qz/qzApps/core/qzAppsTypes.h"

#include <QObject>

namespace qz {
QZ_DECLARE_EXCEPTION(EDezOdiConfig, Exception);
}
using qz::EDezOdiConfig;

class TNuvoDezOdiMathFunction : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(int OutputIndex READ OutputIndex WRITE SetOutputIndex)
    Q_PROPERTY(QString OutputName READ OutputName WRITE SetOutputName)
    Q_PROPERTY(QString OutputUnit READ OutputUnit WRITE SetOutputUnit)
    Q_PROPERTY(qzApps::TNuvoDezOdiMathOperation Operation READ Operation WRITE SetOperation)
    Q_PROPERTY(int InputIndex READ InputIndex WRITE SetInputIndex)
    Q_PROPERTY(QString Parameter1 READ Parameter1 WRITE SetParameter1)
    Q_PROPERTY(QString Parameter2 READ Parameter2 WRITE SetParameter2)
    Q_PROPERTY(QString Parameter3 READ Parameter3 WRITE SetParameter3)
public:
    explicit TNuvoDezOdiMathFunction(QObject* parent = nullptr);

    int OutputIndex() const { return m_outputIndex; }
    void SetOutputIndex(int v) { m_outputIndex = v; }
    const QString& OutputName() const { return m_outputName; }
    void SetOutputName(const QString& v) { m_outputName = v; }
    const QString& OutputUnit() const { return m_outputUnit; }
    void SetOutputUnit(const QString& v) { m_outputUnit = v; }
    TNuvoDezOdiMathOperation Operation() const { return m_operation; }
    void SetOperation(TNuvoDezOdiMathOperation v) { m_operation = v; }
    int InputIndex() const { return m_inputIndex; }
    void SetInputIndex(int v) { m_inputIndex = v; }
    // Numbers as entered (the user's decimal separator); converted only in ConfigString.
    const QString& Parameter1() const { return m_p1; }
    void SetParameter1(const QString& v) { m_p1 = v; }
    const QString& Parameter2() const { return m_p2; }
    void SetParameter2(const QString& v) { m_p2 = v; }
    const QString& Parameter3() const { return m_p3; }
    void SetParameter3(const QString& v) { m_p3 = v; }

    // The entry's text; EDezOdiConfig when name or unit holds "#" or "@".
    QString ConfigString() const;
    // Parses a text into the entry; EDezOdiConfig "Beim Setzen der Konfiguration für eine
    // Berechnung ist ein Fehler aufgetreten: %s" on fewer than five fields, a non-integer index or
    // an unknown operation (fields taken before the failure keep their new values).
    void SetConfigString(const QString& text);

    // The wire word of an operation ("DIV" for ODIV) and back (any case for "DIV", else exact);
    // false when the text names no operation.
    static QString OperationText(TNuvoDezOdiMathOperation op);
    static bool OperationFromText(const QString& text, TNuvoDezOdiMathOperation& op);
    // The message that refuses a name or unit holding a separator of the config texts; empty
    // when the text may travel.
    static QString CheckConfigText(const QString& what, const QString& text);

private:
    int m_outputIndex = 1;
    QString m_outputName;
    QString m_outputUnit = QStringLiteral("V");
    TNuvoDezOdiMathOperation m_operation = qzApps::COPY;
    int m_inputIndex = 1;
    QString m_p1 = QStringLiteral("0");
    QString m_p2 = QStringLiteral("0");
    QString m_p3 = QStringLiteral("0");
};

class TNuvoDezOdiMathMatrix : public TCollection {
    Q_OBJECT
    Q_PROPERTY(QString Mode READ Mode WRITE SetMode)
public:
    explicit TNuvoDezOdiMathMatrix(QObject* parent = nullptr);
    TNuvoDezOdiMathFunction* Items(int index) const;
    TNuvoDezOdiMathFunction* Add();
    const QString& Mode() const { return m_mode; }
    void SetMode(const QString& v) { m_mode = v; }
    // The entries' texts joined with "@", and the entries of such a list (replacing the present).
    QString ConfigText() const;
    void SetConfigText(const QString& text);

private:
    QString m_mode;
};

class TNuvoDezOdiFileChannel : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(int ChannelIndex READ ChannelIndex WRITE SetChannelIndex)
    Q_PROPERTY(QString Rate READ Rate WRITE SetRate)
public:
    explicit TNuvoDezOdiFileChannel(QObject* parent = nullptr);
    int ChannelIndex() const { return m_channelIndex; }
    void SetChannelIndex(int v) { m_channelIndex = v; }
    // "IN", "MATRIX" or "OUT" (later apps name their rates themselves).
    const QString& Rate() const { return m_rate; }
    void SetRate(const QString& v) { m_rate = v; }

private:
    int m_channelIndex = 1;
    QString m_rate = QStringLiteral("IN");
};

class TNuvoDezOdiFiles : public TCollection {
    Q_OBJECT
public:
    explicit TNuvoDezOdiFiles(QObject* parent = nullptr);
    TNuvoDezOdiFileChannel* Items(int index) const;
    TNuvoDezOdiFileChannel* Add();
};
