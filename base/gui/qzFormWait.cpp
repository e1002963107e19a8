/*
 * Runs a long operation on the GUI thread behind a modal window that keeps repainting.
 * RunWithWaitForm enters the dialog's event loop, the start timer fires there and TimerTimer calls
 * the work function, whose progress calls reach SetProgress. That method processes pending events,
 * which is the only moment a click on the cancel button gets through during the work. FRunning
 * blocks closing meanwhile, and result, cancel flag and exception stay in the form until the loop
 * ends.
 */
#include "base/gui/qzFormWait.h"

#include "base/qzTranslate.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {
using qz::N_;

// A German form text; the form's translator translates it with the form.
QString de(const char* text)
{
    // Returns the text untranslated; N_ only marks it for the translation catalogue.
    return QString::fromUtf8(text);
}

// A work function that reports per item would spend its time repainting: pending events are
// processed at most this often unless what the window shows changes.
constexpr qint64 kEventIntervalMs = 25;
} // namespace

TFormWait::TFormWait(QWidget* parent)
    : TLocalizedFormOf<QDialog>(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , imIcon(new QLabel(this))
    , lbMessage(new QLabel(this))
    , pbProgress(new QProgressBar(this))
    , btCancel(new QPushButton(this))
    , tmStart(new QTimer(this))
{
    setObjectName(QStringLiteral("FormWait"));
    setWindowTitle(de(N_("Warten...")));
    setWindowModality(Qt::ApplicationModal);

    imIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    imIcon->setAlignment(Qt::AlignCenter);
    lbMessage->setObjectName(QStringLiteral("lbMessage"));
    lbMessage->setAlignment(Qt::AlignCenter);
    lbMessage->setWordWrap(true);
    QFont bold = lbMessage->font();
    bold.setBold(true);
    lbMessage->setFont(bold);
    lbMessage->setMinimumHeight(48);

    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    pbProgress->setTextVisible(false);
    pbProgress->setRange(0, 100);
    pbProgress->setValue(0);

    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setText(de(N_("Abbruch")));
    // Keeps the Enter key from pressing the button and cancelling by accident.
    btCancel->setAutoDefault(false);
    connect(btCancel, &QPushButton::clicked, this, [this] { CancelClick(); });

    auto* top = new QHBoxLayout;
    top->addWidget(imIcon);
    top->addWidget(lbMessage, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btCancel);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(pbProgress);
    layout->addLayout(buttons);
    setFixedSize(360, 150);

    tmStart->setObjectName(QStringLiteral("tmStart"));
    tmStart->setInterval(200);
    connect(tmStart, &QTimer::timeout, this, [this] { TimerTimer(); });
    // Counts from construction, but can fire only once an event loop runs, so the window is
    // normally on screen before the work blocks the thread.
    tmStart->start();
}

TFormWait::~TFormWait() = default;

bool TFormWait::Endless() const
{
    return pbProgress->minimum() == 0 && pbProgress->maximum() == 0;
}

void TFormWait::TimerTimer()
{
    // The timer repeats, and the work function processes events through SetProgress; left running,
    // it would start the work again inside itself.
    tmStart->stop();
    if (OnFormWaitRun) {
        FRunning = true;
        FLastEvents.start();
        try {
            // FCanceled is passed by reference and CancelClick sets the same field, so the work
            // function sees a click in its own argument after a progress call.
            OnFormWaitRun(this, ProgressFunction(), FResult, FCanceled);
        } catch (...) {
            FError = std::current_exception();
        }
        // Cleared before done, since reject and closeEvent refuse to close while it is set.
        FRunning = false;
    }
    done(QDialog::Accepted);
}

void TFormWait::CancelClick()
{
    // Only a request: the window stays until the work function looks at the flag and returns.
    FCanceled = true;
}

TOnSetWaitProgressEvent TFormWait::ProgressFunction()
{
    return [this](QObject* Sender, const QString& aCaption, const QString& aText, int aPosition, bool aCancelActive) {
        SetProgress(Sender, aCaption, aText, aPosition, aCancelActive);
    };
}

void TFormWait::SetProgress(QObject*, const QString& aCaption, const QString& aText, int aPosition, bool aCancelActive)
{
    bool changed = false;
    if (windowTitle() != aCaption) {
        setWindowTitle(aCaption);
        changed = true;
    }
    if (lbMessage->text() != aText) {
        lbMessage->setText(aText);
        changed = true;
    }
    // isVisibleTo asks for the button's own state; isVisible would also be false whenever the
    // window itself is hidden.
    if (btCancel->isVisibleTo(this) != aCancelActive || btCancel->isEnabled() != aCancelActive) {
        btCancel->setVisible(aCancelActive);
        btCancel->setEnabled(aCancelActive);
        changed = true;
    }
    // 0 and 100 are still ordinary positions, while -1 or 101 switch to the range 0..0, which Qt
    // draws as a busy bar.
    const bool endless = aPosition < 0 || aPosition > 100;
    if (endless != Endless()) {
        pbProgress->setRange(0, endless ? 0 : 100);
        changed = true;
    }
    if (!endless)
        pbProgress->setValue(aPosition);
    // A new position alone does not count as a change: after events at 0 ms, calls at 10 and 20 ms
    // only set the value, and one at 25 ms processes events again. A new text on each call gets
    // past this limit.
    if (changed || !FLastEvents.isValid() || FLastEvents.elapsed() >= kEventIntervalMs) {
        QCoreApplication::processEvents();
        FLastEvents.start();
    }
}

void TFormWait::reject()
{
    // Escape ends up here, so it has no effect during the work.
    if (!FRunning)
        QDialog::reject();
}

void TFormWait::closeEvent(QCloseEvent* e)
{
    if (FRunning)
        e->ignore();
    else
        QDialog::closeEvent(e);
}

bool RunWithWaitForm(const TOnFormWaitRunEvent& OnRun)
{
    TFormWait form;
    form.OnFormWaitRun = OnRun;
    form.SetCanceled(false);
    // Centred on the main window (the active one), without making it the owner: the work may
    // process events, and the wait window must not go with a window freed meanwhile.
    if (QWidget* main = QApplication::activeWindow()) {
        QRect r = form.frameGeometry();
        r.moveCenter(main->frameGeometry().center());
        form.move(r.topLeft());
    }
    form.exec();
    // Raised only after exec has returned, so the exception does not pass through Qt's event
    // handling.
    if (form.Error())
        std::rethrow_exception(form.Error());
    // A cancel does not change the result by itself; the work function must clear aResult if its
    // caller is to learn of it.
    return form.Result();
}
