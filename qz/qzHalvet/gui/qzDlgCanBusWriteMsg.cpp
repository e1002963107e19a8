/*
 * Checks two hexadecimal texts, packs them into a module function call and sends that call to the
 * device as one SCPI command. A click runs SendClick, which lets BuildWriteParams validate the
 * fields, wraps the result with THalvetUtils and sends it through the app. Bad input and device
 * errors appear as message boxes, while the outcome of the function call itself goes to the log.
 */
#include "qz/qzHalvet/gui/qzDlgCanBusWriteMsg.h"

#include "base/qzException.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"
#include "qz/qzHalvet/app/qzHalvetBase.h"
#include "qz/qzHalvet/app/qzHalvetUtils.h"
#include "qz/qzHalvet/qzHalvetModuleCan.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

namespace {
// Also true for an empty text, since no character fails; callers that need at least one digit must
// test for that themselves.
bool isHex(const QString& s)
{
    for (const QChar c : s)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
                || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    return true;
}
} // namespace

TFormDlgCanBusWriteMsg::TFormDlgCanBusWriteMsg(THalvetAppV2* aApp, THalvetModuleCanBusV2* aModule, QWidget* parent)
    : TLocalizedFormOf<QDialog>(parent)
    , FApp(aApp)
    , FCanBusModule(aModule)
{
    setWindowTitle(qz::tr("CAN Botschaft senden"));
    auto* lay = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    FCanId = new QLineEdit(QStringLiteral("0A"), this);
    FData = new QLineEdit(QStringLiteral("010DAA12"), this);
    form->addRow(qz::tr("Botschafts-ID (Hex):"), FCanId);
    form->addRow(qz::tr("Daten-Bytes (Hex):"), FData);
    lay->addLayout(form);
    FSend = new QPushButton(qz::tr("Senden"), this);
    lay->addWidget(FSend, 0, Qt::AlignRight);
    connect(FSend, &QPushButton::clicked, this, &TFormDlgCanBusWriteMsg::SendClick);
    setFixedSize(sizeHint().expandedTo(QSize(360, 0)));
}

// Both texts are trimmed first, so blanks around them pass but blanks between digits do not.
// aParams is written only on success and aError only on failure.
bool TFormDlgCanBusWriteMsg::BuildWriteParams(
    const QString& aCanId, const QString& aData, QString& aParams, QString& aError)
{
    const QString id = aCanId.trimmed();
    const QString data = aData.trimmed();
    if (id.isEmpty() || !isHex(id)) {
        aError = qz::tr("Die Botschafts-ID muss eine Hexadezimalzahl sein!");
        return false;
    }
    // Two digits make a byte: "010DAA12" has 8 digits and gives 4 bytes, "ABC" is refused, and an
    // empty text passes because 0 % 2 is 0.
    if (!isHex(data) || data.size() % 2 != 0) {
        aError = qz::tr("Die Daten-Bytes müssen aus Hexadezimalziffern bestehen (zwei je Byte)!");
        return false;
    }
    nlohmann::ordered_json params = nlohmann::ordered_json::object();
    params["canid"] = id.toStdString();
    params["message"] = data.toStdString();
    aParams = QString::fromStdString(params.dump());
    return true;
}

void TFormDlgCanBusWriteMsg::SendClick()
{
    if (!FCanBusModule)
        return;
    QString params, error;
    if (!BuildWriteParams(FCanId->text(), FData->text(), params, error)) {
        qz::prompts().warning(this, error);
        return;
    }
    QString call;
    try {
        if (!THalvetUtils::CreateJsonScpiFunctionCall(
                FCanBusModule->ModuleName(), QStringLiteral("write"), params, call))
            return;
    } catch (const qz::Exception&) {
        return;
    }
    // The app is held by a QPointer, which turns null if the app is destroyed while the dialog is
    // open; the module is a plain pointer and must outlive the dialog.
    THalvetAppV2* app = FApp.data();
    if (!app)
        return;
    try {
        // Base64 keeps the quotes and commas of the JSON out of the command's own parameter list.
        const QString reply
            = app->Send(QStringLiteral("modules:call:instance:json? dyn,") + THalvetUtils::EncodeToBase64(call));
        // An SCPI error means the command itself was refused, so the reason is fetched with a
        // second query and there is no call result to check.
        if (TqzSCPI::IsError(reply)) {
            const QString err = app->Send(QStringLiteral("ERR?"));
            qz::prompts().warning(this,
                qz::tr("Fehler aufgetreten! Bitte prüfen ob ihre Halvet Version diese Funktion bereits unterstützt.  "
                       "Meldung: %1")
                    .arg(err));
            return;
        }
        // An accepted command can still carry a failed function call, so the reply is checked on
        // this second level too.
        QString callError;
        if (THalvetUtils::CheckScpiFunctionCallResult(reply, callError))
            GlobalLogger()->Write(qz::tr("Senden von CAN Botschhaft erfolgreich!"), lml_info);
        else
            GlobalLogger()->Warning(qz::tr("Fehler beim Senden von CAN Botschhaft: ") + callError);
    } catch (const qz::Exception& e) {
        qz::prompts().error(this, e.message());
    }
}

void ShowCanBusWriteMsgDialog(THalvetAppV2* aApp, THalvetModuleCanBusV2* aModule, QWidget* parent)
{
    TFormDlgCanBusWriteMsg dlg(aApp, aModule, parent);
    dlg.exec();
}
