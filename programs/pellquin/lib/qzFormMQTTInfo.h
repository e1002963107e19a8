#pragma once

// The player's status window: the play time and the play range, and the loaded file's channels
// as curves.

#include "base/localize/gui/qzLocalizedForm.h"
#include "base/qzTypes.h"

#include <memory>

class QLineEdit;
class TqzDataFiler;
namespace qzc {
class ChannelArray;
class CurveWidget;
} // namespace qzc

class TFormMQTTInfo : public TLocalizedForm {
    Q_OBJECT
public:
    explicit TFormMQTTInfo(QWidget* parent = nullptr);
    ~TFormMQTTInfo() override;

    // The three time rows ("dd.mm.yyyy hh:nn:ss:zzz").
    void SetTimes(TDateTime timeStamp, TDateTime startTime, TDateTime endTime);
    QString TimeStampText() const;
    QString StartTimeText() const;
    QString EndTimeText() const;

    // Shows every channel of the file as a curve; "Keine Daten zum Anzeigen vorhanden!" without one.
    void ShowData(const TqzDataFiler* file);

    qzc::CurveWidget* Curve() const { return FCurve; }
    const qzc::ChannelArray& Channels() const { return *FChannels; }

private:
    QLineEdit* FTimeStamp; // child
    QLineEdit* FStart; // child
    QLineEdit* FEnd; // child
    qzc::CurveWidget* FCurve; // child
    std::unique_ptr<qzc::ChannelArray> FChannels;
};
