#pragma once

// The output window of a firmware installation: a non-modal window "Ausgabe" that shows what the
// device's shell prints while the installer runs. Each change of the text is searched for the
// installer's end markers; the first marker found fires OnInstallationSuccess or
// OnInstallationFailed (of two in the text, the earlier one), and the window reports nothing more
// after that: a success line after a failure is not taken for success.

#include "base/localize/gui/qzLocalizedForm.h"

#include <QWidget>

#include <functional>

class QPlainTextEdit;
class QPushButton;

class TFormMessageOutput : public qz::TLocalizedFormOf<QWidget> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormMessageOutput)

public:
    using TNotifyEvent = std::function<void(QObject* Sender)>;

    // The installer's lines that end an installation.
    static constexpr const char* kSuccessMarker = "100% Installing done";
    static constexpr const char* kFailureMarker = "Installing failed";

    explicit TFormMessageOutput(QWidget* parent = nullptr);

    // Appends text and moves the caret to the end (nothing selected).
    void AppendText(const QString& text);
    void Clear();
    QString Text() const;
    bool Finished() const { return FFinished; }
    // Centres the window on another (the main window).
    void CenterOn(const QWidget* other);

    QPlainTextEdit* memoOutputText() const { return FMemo; }
    QPushButton* btnClose() const { return FClose; }

    TNotifyEvent OnInstallationSuccess;
    TNotifyEvent OnInstallationFailed;

private:
    void TextChanged();

    QPlainTextEdit* FMemo;
    QPushButton* FClose;
    bool FFinished = false;
};
