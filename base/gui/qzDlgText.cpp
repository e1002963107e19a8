/*
 * Shows read-out text in a dialog with a line count below and a toolbar above. Text reaches the
 * memo through SetLines or Memo(), and the memo's textChanged signal then drives the count, so
 * callers never update the status themselves. The child widgets belong to the dialog and go with
 * it.
 */
#include "base/gui/qzDlgText.h"

#include "base/qzTranslate.h"

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

TFormDlgText::TFormDlgText(QWidget* parent)
    : QDialog(parent)
    , cxMemo1(new QPlainTextEdit(this))
    , FStatus(new QLabel(this))
{
    setObjectName(QStringLiteral("FormDlgText"));
    setWindowTitle(QStringLiteral("<Title>"));
    resize(640, 480);
    cxMemo1->setObjectName(QStringLiteral("cxMemo1"));
    // Without wrapping, one text block takes one row, so the count in the status bar matches what
    // the user sees.
    cxMemo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    cxMemo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    cxMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("barText"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QAction* close = bar->addAction(qz::_("Schliessen"));
    close->setObjectName(QStringLiteral("actClose"));
    bar->addSeparator();
    QAction* copy = bar->addAction(qz::_("Kompletten Text in Zwischenablage kopieren"));
    copy->setObjectName(QStringLiteral("actCopyAll"));
    connect(close, &QAction::triggered, this, &QDialog::accept);
    connect(copy, &QAction::triggered, this, [this] { CopyAllToClipboard(); });

    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    FStatus->setObjectName(QStringLiteral("panelLines"));
    status->addWidget(FStatus, 1);
    connect(cxMemo1, &QPlainTextEdit::textChanged, this, [this] { TextChanged(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(cxMemo1, 1);
    layout->addWidget(status);
    // No textChanged signal has come yet, so this first call puts "Lines:0" into the panel.
    TextChanged();
}

TFormDlgText::~TFormDlgText() = default;

void TFormDlgText::SetLines(const QStringList& lines)
{
    // An entry that itself contains a line break counts as several lines: "a" and "b\nc" show as
    // 3. A list holding one empty string gives an empty text and counts as 0.
    cxMemo1->setPlainText(lines.join(QLatin1Char('\n')));
}

QString TFormDlgText::StatusText() const
{
    return FStatus->text();
}

void TFormDlgText::TextChanged()
{
    // An empty memo has no line.
    const int lines = cxMemo1->document()->isEmpty() ? 0 : cxMemo1->document()->blockCount();
    FStatus->setText(QStringLiteral("Lines:") + QString::number(lines));
}

void TFormDlgText::CopyAllToClipboard()
{
    // copy() takes only the selection, so everything is selected for a moment. The saved cursor
    // then brings the caret back to its old position, but a selection the user had made is
    // dropped. With an empty memo nothing is selected and the clipboard keeps its content.
    const QTextCursor keep = cxMemo1->textCursor();
    cxMemo1->selectAll();
    cxMemo1->copy();
    QTextCursor plain = keep;
    plain.clearSelection();
    cxMemo1->setTextCursor(plain);
}
