/*
 * Shows text in two kinds of window: a modal list of lines under a heading, and a separate preview
 * whose whole text is replaced at each call. ShowMsgText is the way in for the list: it hands the
 * content to an installed hook, or else makes the form, fills it and runs it until it is closed.
 * Both windows keep their text in a read-only memo.
 */
#include "qz/qzDevices/core/candb/gui/qzFormShowMsgText.h"

#include "base/qzTranslate.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

ShowMsgTextHook& hook()
{
    // Made on the first call, so a hook can be set at any time, even during static initialisation;
    // it starts empty, which means the window is shown.
    static ShowMsgTextHook h;
    return h;
}

} // namespace

TFormShowMsgText::TFormShowMsgText(QWidget* parent)
    : TLocalizedFormOf<QDialog>(parent)
{
    setObjectName(QStringLiteral("FormShowMsgText"));
    auto* layout = new QVBoxLayout(this);
    memo = new QPlainTextEdit;
    memo->setReadOnly(true);
    QFont bold = memo->font();
    bold.setBold(true);
    memo->setFont(bold);
    layout->addWidget(memo, 1);
    auto* buttons = new QHBoxLayout;
    btnClose = new QPushButton(qz::N_("Schliessen"));
    btnClose->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    resize(720, 360);
}

void TFormShowMsgText::SetContent(const QString& heading, const QStringList& lines)
{
    setWindowTitle(heading);
    // The lines "a" and "b" give "\na\n\nb\n\n"; an empty list leaves just the first line break.
    QString text = QStringLiteral("\n");
    for (const QString& l : lines)
        text += l + QStringLiteral("\n\n");
    memo->setPlainText(text);
}

void ShowMsgText(QWidget* parent, const QString& heading, const QStringList& lines)
{
    // With a hook set no widget is made and nothing waits for the user.
    if (hook()) {
        hook()(heading, lines);
        return;
    }
    auto form = qz::makeForm<TFormShowMsgText>(parent);
    form->SetContent(heading, lines);
    form->exec();
}

void SetShowMsgTextHook(ShowMsgTextHook h)
{
    hook() = std::move(h);
}

TFormLiveView::TFormLiveView(QWidget* parent)
    : TLocalizedFormOf<QWidget>(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FormLiveView"));
    setWindowTitle(qz::N_("DBC-Vorschau"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    memo = new QPlainTextEdit;
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(memo);
    resize(700, 600);
}

void TFormLiveView::SetText(const QString& text)
{
    memo->clear();
    memo->setPlainText(text);
}

QString TFormLiveView::Text() const
{
    return memo->toPlainText();
}
