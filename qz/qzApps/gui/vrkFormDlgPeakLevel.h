#pragma once

// The trigger test ("Triggerüberprüfung") of the seismic logger before main version 9: writes the
// settings, then asks the device for the peak of each trigger over the chosen duration. The log
// messages meanwhile appear in the dialog's memo.

#include <QDialog>
#include <QPointer>

#include <memory>

class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class TNuvoDezOdiApp;
class TqzLoggerListener;

class TFormDlgPeakLevel : public QDialog {
    Q_OBJECT
public:
    explicit TFormDlgPeakLevel(TNuvoDezOdiApp* app, QWidget* parent = nullptr);
    ~TFormDlgPeakLevel() override;

    // Runs the test (the "Start" button).
    void Start();
    QSpinBox* Duration() const { return FDuration; }
    QPlainTextEdit* Memo() const { return FMemo; }

private:
    QPointer<TNuvoDezOdiApp> FApp;
    QSpinBox* FDuration;
    QPlainTextEdit* FMemo;
    std::unique_ptr<TqzLoggerListener> qzLoggerListener1;
};
