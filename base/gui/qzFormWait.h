#pragma once

// The modal wait window for long operations on the GUI thread. RunWithWaitForm opens it; 200 ms
// later the window calls the work function once, handing it a progress function through which it
// reports caption, text, progress (a position outside 0..100 shows an endless bar) and whether
// "Abbruch" is offered; the window closes when the work function returns, and its result comes
// back to the caller.
//
// While the window is open the rest of the program takes no user input (the window is application
// modal and cannot be closed by the user). An exception that leaves the work function does not
// cross the event loop: the window closes and RunWithWaitForm raises it again to its caller.

#include "base/localize/gui/qzLocalizedForm.h"

#include <QDialog>
#include <QElapsedTimer>

#include <exception>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

using TOnSetWaitProgressEvent = std::function<void(
    QObject* Sender, const QString& aCaption, const QString& aText, int aPosition, bool aCancelActive)>;
using TOnFormWaitRunEvent
    = std::function<void(QObject* Sender, const TOnSetWaitProgressEvent& OnSetProgress, bool& aResult, bool& Canceled)>;

class TFormWait : public qz::TLocalizedFormOf<QDialog> {
    Q_OBJECT
public:
    explicit TFormWait(QWidget* parent = nullptr);
    ~TFormWait() override;

    TOnFormWaitRunEvent OnFormWaitRun;

    bool Result() const { return FResult; }
    bool Canceled() const { return FCanceled; }
    void SetCanceled(bool v) { FCanceled = v; }
    // What the work function let escape; empty when it returned normally.
    std::exception_ptr Error() const { return FError; }
    bool Running() const { return FRunning; }

    // The window's progress function (its Sender argument is not used).
    void SetProgress(QObject* Sender, const QString& aCaption, const QString& aText, int aPosition, bool aCancelActive);
    TOnSetWaitProgressEvent ProgressFunction();

    // Parts, for tests and screenshots.
    QLabel* MessageLabel() const { return lbMessage; }
    QProgressBar* ProgressBar() const { return pbProgress; }
    QPushButton* CancelButton() const { return btCancel; }
    QTimer* Timer() const { return tmStart; }
    bool Endless() const;

public slots:
    void reject() override; // the user cannot close the window while the work runs

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void TimerTimer();
    void CancelClick();

    QLabel* imIcon;
    QLabel* lbMessage;
    QProgressBar* pbProgress;
    QPushButton* btCancel;
    QTimer* tmStart;
    bool FResult = true;
    bool FCanceled = false;
    bool FRunning = false;
    std::exception_ptr FError;
    QElapsedTimer FLastEvents; // when pending events were last processed
};

// Shows the wait window modally, runs OnRun in it and returns the result flag (true unless the
// work function cleared it; true without a work function). Raises what the work function let
// escape, after the window has closed.
bool RunWithWaitForm(const TOnFormWaitRunEvent& OnRun);
