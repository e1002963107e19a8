#pragma once

// A modal window that lists lines of text under a heading (the findings of the structural check),
// and the DBC preview window.

#include "base/localize/gui/qzLocalizedForm.h"

#include <QDialog>
#include <QStringList>
#include <QWidget>

#include <functional>

class QPlainTextEdit;
class QPushButton;

class TFormShowMsgText : public qz::TLocalizedFormOf<QDialog> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormShowMsgText)
public:
    explicit TFormShowMsgText(QWidget* parent = nullptr);

    // The heading becomes the title; the memo holds an empty line and then each line followed by an
    // empty line.
    void SetContent(const QString& heading, const QStringList& lines);

    QPlainTextEdit* memo;
    QPushButton* btnClose;
};

// Shows the lines modally (through the hook when one is set).
void ShowMsgText(QWidget* parent, const QString& heading, const QStringList& lines);

// Tests: receives what ShowMsgText would show instead of showing it; an empty function shows again.
using ShowMsgTextHook = std::function<void(const QString& heading, const QStringList& lines)>;
void SetShowMsgTextHook(ShowMsgTextHook hook);

// The DBC preview: stays on top of the other windows and shows the document's DBC text.
class TFormLiveView : public qz::TLocalizedFormOf<QWidget> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormLiveView)
public:
    explicit TFormLiveView(QWidget* parent = nullptr);

    void SetText(const QString& text);
    QString Text() const;

    QPlainTextEdit* memo;
};
