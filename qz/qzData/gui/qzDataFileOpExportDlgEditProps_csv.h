#pragma once

// The settings dialog of the CSV export: leave out channels without samples, turn XY channels into
// equidistant ones at a sample rate, and the time-stamp controls (which this export does not use).
//
// The rate is shown for the step (ExportCSV_DeltaX, seconds) as 1 / step. A step that is not a
// positive number shows the rate 0, never 1 / 0; the dialog refuses to close with OK while the
// conversion is chosen at the rate 0, so a step of zero is never stored.

#include "base/localize/gui/qzLocalizedForm.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TFormCSVExportSettings : public qz::TLocalizedFormOf<QDialog> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormCSVExportSettings)
public:
    explicit TFormCSVExportSettings(QWidget* parent = nullptr);
    ~TFormCSVExportSettings() override;

    // Shows 1 / DeltaX (0 for a step that is not a positive number).
    void SetDeltaX(double DeltaX);
    // The step of the rate shown: the one given to SetDeltaX while the rate is unchanged, else
    // 1 / rate; 0 when the rate is 0.
    double DeltaX() const;
    double SampleRate() const;
    void SetSampleRate(double Hz);

    QCheckBox* cbCSVExcludeZeroSignals;
    QCheckBox* cbCSVXyToNormalSignal;
    QDoubleSpinBox* spSampeRate;
    QCheckBox* cbAbsTime;
    QComboBox* cbTimeFormatType;
    QLineEdit* edUserTimeFormat;
    QPushButton* btnOk;
    QPushButton* btnCancel;

public slots:
    // Refuses the rate 0 while XY channels are to be converted (an error box; the dialog stays).
    void accept() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void UpdateEnabled();

    double FShownDeltaX = 0; // the step given to SetDeltaX
    double FShownRate = 0; // the rate it showed
};
