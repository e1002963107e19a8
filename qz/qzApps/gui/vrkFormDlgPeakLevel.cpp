/*
 * Lets the user measure the peak of each trigger and read the replies in a memo. Start() runs the
 * whole sequence in one go: connect if necessary, write the settings, lengthen the client's
 * timeout, query the triggers one after another, then restore the timeout and disconnect. Progress
 * and results go to the global logger, and the dialog's listener copies log messages into the
 * memo.
 */
#include "qz/qzApps/gui/vrkFormDlgPeakLevel.h"

#include "base/qzException.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "qz/qzApps/core/qzNuvoDezOdiApp.h"
#include "qz/qzApps/core/qzNuvoDezOdiTriggers.h"
#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

TFormDlgPeakLevel::TFormDlgPeakLevel(TNuvoDezOdiApp* app, QWidget* parent)
    : QDialog(parent)
    , FApp(app)
    , qzLoggerListener1(std::make_unique<TqzLoggerListener>())
{
    setObjectName(QStringLiteral("FormDlgPeakLevel"));
    setWindowTitle(qz::_("Triggerüberprüfung"));
    auto* lay = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    FDuration = new QSpinBox;
    FDuration->setObjectName(QStringLiteral("edDuration"));
    FDuration->setRange(1, 3600);
    FDuration->setValue(1);
    form->addRow(qz::_("Dauer der Messung in Sekunden:"), FDuration);
    lay->addLayout(form);
    FMemo = new QPlainTextEdit;
    FMemo->setObjectName(QStringLiteral("memLog"));
    FMemo->setReadOnly(true);
    lay->addWidget(FMemo, 1);
    auto* buttons = new QHBoxLayout;
    auto* start = new QPushButton(qz::_("Start"));
    auto* close = new QPushButton(qz::_("Schließen"));
    buttons->addStretch();
    buttons->addWidget(start);
    buttons->addWidget(close);
    lay->addLayout(buttons);
    connect(start, &QPushButton::clicked, this,
        [this] { qz::guarded(QStringLiteral("FormDlgPeakLevel"), [&] { Start(); }); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // The listener raises its events on the GUI thread, which owns it.
    qzLoggerListener1->OnAddLogMessage = [memo = QPointer<QPlainTextEdit>(FMemo)](const QString& s) {
        if (memo)
            memo->appendPlainText(s);
    };
    resize(520, 380);
}

TFormDlgPeakLevel::~TFormDlgPeakLevel()
{
    // Detached first, so that no message reaches the handler while the dialog is being torn down.
    qzLoggerListener1->OnAddLogMessage = nullptr;
}

void TFormDlgPeakLevel::Start()
{
    if (!FApp)
        return;
    TNuvoDezOdiApp* app = FApp;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor on the early returns and on exceptions too; override cursors stack, so
    // each set needs its restore.
    const auto cursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    // An open connection is reused, and Connect() is called only when there is none.
    if (!app->Connected() && !app->Connect(false)) {
        GlobalLogger()->Write(qz::_("Gerät konnte nicht verbunden werden"));
        return;
    }
    // Written before measuring, so that the device tests the triggers with the app's current
    // settings.
    if (!app->WriteSettings()) {
        GlobalLogger()->Write(qz::_("Konfiguration konnte nicht ins Gerät geschrieben werden"));
        return;
    }
    TqzNuvoTCPClient* client = app->SCPIClient();
    // Read before the change below, because the scope guard puts this value back.
    const int timeout = client->Timeout();
    const int seconds = FDuration->value();
    // The timeout grows with the duration, at 1500 per second: 10 gives 15000, and the maximum of
    // 3600 gives 5400000, which fits an int. It is set once and holds for each query of the loop.
    client->SetTimeout(int(std::lround(seconds * 1500.0)));
    // The timeout and the connection are given back also when a send fails.
    const auto restore = qScopeGuard([client, timeout, app] {
        client->SetTimeout(timeout);
        app->Disconnect();
    });
    // Triggers are numbered from 1 in the command: trigger 2 over 10 seconds sends "TRIG2:PEAK?
    // 10". They are measured in turn, so the total time is at least the duration times their
    // count.
    for (int n = 1; n <= app->Trigger()->Count(); ++n) {
        GlobalLogger()->Write(qz::_("Starte Peak Messung für Trigger %d:"), qz::Args(n));
        const QString reply = app->Send(QStringLiteral("TRIG%1:PEAK? %2").arg(n).arg(seconds));
        GlobalLogger()->Write(qz::_("Ergebnis für Trigger %d: %s"), qz::Args(n, reply));
    }
}
