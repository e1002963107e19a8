#include "shell/qzDlgMessageOutput.h"

#include "base/qzException.h"
#include "base/qzTranslate.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {
using qz::N_;

// A German form text; the form's translator translates it with the form.
QString de(const char* text)
{
    return QString::fromUtf8(text);
}
} // namespace

TFormMessageOutput::TFormMessageOutput(QWidget* parent)
    : TLocalizedFormOf<QWidget>(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , FMemo(new QPlainTextEdit(this))
    , FClose(new QPushButton(de(N_("Schließen")), this))
{
    setObjectName(QStringLiteral("FormMessageOutput"));
    setWindowTitle(de(N_("Ausgabe")));
    resize(720, 480);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    FMemo->setObjectName(QStringLiteral("memoOutputText"));
    FMemo->setReadOnly(true);
    FMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    FMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont mono = FMemo->font();
    mono.setStyleHint(QFont::Monospace);
    mono.setFamily(QStringLiteral("Monospace"));
    FMemo->setFont(mono);
    lay->addWidget(FMemo, 1);
    FClose->setObjectName(QStringLiteral("btnClose"));
    FClose->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    FClose->setMinimumHeight(32);
    lay->addWidget(FClose);
    connect(FClose, &QPushButton::clicked, this, [this] { hide(); });
    connect(
        FMemo, &QPlainTextEdit::textChanged, this, qz::guardedSlot(objectName(), [this](auto&&...) { TextChanged(); }));
}

void TFormMessageOutput::AppendText(const QString& text)
{
    // The device's terminal ends lines with CR LF (its echo with CR CR LF): the memo keeps LF alone,
    // a CR would stand for a line of its own.
    QString plain = text;
    plain.remove(QLatin1Char('\r'));
    QTextCursor c(FMemo->document());
    c.movePosition(QTextCursor::End);
    c.insertText(plain);
    c.clearSelection();
    FMemo->setTextCursor(c);
    FMemo->ensureCursorVisible();
}

void TFormMessageOutput::Clear()
{
    FMemo->clear();
}

QString TFormMessageOutput::Text() const
{
    return FMemo->toPlainText();
}

void TFormMessageOutput::CenterOn(const QWidget* other)
{
    if (!other)
        return;
    const QRect r = other->frameGeometry();
    move(r.center() - QPoint(width() / 2, height() / 2));
}

void TFormMessageOutput::TextChanged()
{
    if (FFinished)
        return;
    // The marker that came first ends the installation: an installer that reports a failure and
    // prints its success line afterwards has failed.
    const QString text = FMemo->toPlainText().trimmed();
    const qsizetype ok = text.indexOf(QLatin1String(kSuccessMarker));
    const qsizetype failed = text.indexOf(QLatin1String(kFailureMarker));
    if (ok < 0 && failed < 0)
        return;
    FFinished = true;
    // A copy: the handler may replace the event it runs from.
    const TNotifyEvent event = failed >= 0 && (ok < 0 || failed < ok) ? OnInstallationFailed : OnInstallationSuccess;
    if (event)
        event(this);
}
