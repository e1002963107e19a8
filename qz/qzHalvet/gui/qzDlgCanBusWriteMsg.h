#pragma once

// "CAN Botschaft senden": makes a running canbus module of the device send one CAN frame through
// the module function "write" with the parameters {"canid": <identifier>, "message": <data>}, both
// hexadecimal texts. The parameters are built as a JSON object, so nothing typed in a field can
// change the call; an identifier that is empty or not hexadecimal, and data that is not an even
// number of hexadecimal digits, are refused before anything is sent (data may be empty).

#include "base/localize/gui/qzLocalizedForm.h"

#include <QDialog>
#include <QPointer>

class QLineEdit;
class QPushButton;
class THalvetAppV2;
class THalvetModuleCanBusV2;

class TFormDlgCanBusWriteMsg : public qz::TLocalizedFormOf<QDialog> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormDlgCanBusWriteMsg)

public:
    TFormDlgCanBusWriteMsg(THalvetAppV2* aApp, THalvetModuleCanBusV2* aModule, QWidget* parent = nullptr);

    // "Senden".
    void SendClick();
    // The parameter text of the call; false (with the reason) for fields that are not hexadecimal.
    static bool BuildWriteParams(const QString& aCanId, const QString& aData, QString& aParams, QString& aError);

    QLineEdit* edCanId() const { return FCanId; }
    QLineEdit* edData() const { return FData; }
    QPushButton* btnSend() const { return FSend; }

private:
    QPointer<THalvetAppV2> FApp; // not owned
    THalvetModuleCanBusV2* FCanBusModule; // not owned
    QLineEdit* FCanId;
    QLineEdit* FData;
    QPushButton* FSend;
};

// Shows the dialog for the app and the module, modally.
void ShowCanBusWriteMsgDialog(THalvetAppV2* aApp, THalvetModuleCanBusV2* aModule, QWidget* parent = nullptr);
