/*
 * Shows a CAN bus module as a toolbar action above a property grid and writes each edit directly
 * into the module held in FModule. The rows are built once in the constructor; LoadModule
 * exchanges the module, re-reads the rows and decides whether grid and action are usable. Renaming
 * the module also renames its dispatcher, so one edit changes two rows and the second is refreshed
 * through the rowEdited signal. Sending frames is left to a separate dialog, which gets the app
 * and the module.
 */
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorCanBus.h"

#include "base/qzTranslate.h"
#include "platform/widgets/qzPropertyGrid.h"
#include "qz/qzHalvet/app/qzHalvetBase.h"
#include "qz/qzHalvet/gui/qzDlgCanBusWriteMsg.h"
#include "qz/qzHalvet/qzHalvetModuleCan.h"

#include <QAction>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

using qz::PropertyKind;
using qz::PropertyRow;

TFormHalvetModuleEditorCanbus::TFormHalvetModuleEditorCanbus(QWidget* parent)
    : TFormHalvetModuleEditorBaseTemplate(parent)
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* tools = new QToolBar(this);
    FSend = tools->addAction(qz::tr("CAN Botschaften versenden"));
    // Remains off until LoadModule has both a module and an app.
    FSend->setEnabled(false);
    lay->addWidget(tools);
    FGrid = new qz::PropertyGrid(this);
    FGrid->tree()->setColumnWidth(0, 200);
    FGrid->setErrorContext(qz::tr("CAN-Bus-Einstellungen"));
    lay->addWidget(FGrid, 1);

    {
        PropertyRow r;
        r.name = QStringLiteral("ModuleName");
        r.caption = qz::tr("Instanzname:");
        r.getter = [this]() -> QVariant { return FModule ? QVariant(FModule->ModuleName()) : QVariant(); };
        r.setter = [this](const QVariant& v) {
            if (!FModule)
                return;
            // The name is set first because the next call reads it back from the module, so the
            // dispatcher takes the name the module really holds and not the raw input.
            FModule->SetModuleName(v.toString());
            // The module's dispatcher carries its instance name.
            FModule->SetFastMessageDispatcherName(FModule->ModuleName());
            FModule->SetModified(true);
        };
        FGrid->addRow(std::move(r));
    }
    {
        PropertyRow r;
        r.name = QStringLiteral("FastMessageDispatcherName");
        r.caption = qz::tr("Name Datenquelle (Fmd):");
        // Has no setter: the value changes only as a consequence of editing the ModuleName row.
        r.readOnly = true;
        r.getter
            = [this]() -> QVariant { return FModule ? QVariant(FModule->FastMessageDispatcherName()) : QVariant(); };
        FGrid->addRow(std::move(r));
    }
    // The pointer to member selects which int setting a row edits, so interface and bitrate share
    // the code. It is captured by value because the closures outlive the constructor.
    const auto choice = [this](const char* name, const QString& caption, int THalvetModuleCanBusV2::*field,
                            QList<qz::PropertyChoice> choices) {
        PropertyRow r;
        r.name = QString::fromLatin1(name);
        r.caption = caption;
        r.kind = PropertyKind::Choice;
        r.choices = std::move(choices);
        r.getter = [this, field]() -> QVariant { return FModule ? QVariant(FModule->*field) : QVariant(); };
        r.setter = [this, field](const QVariant& v) {
            if (!FModule)
                return;
            FModule->*field = v.toInt();
            FModule->SetModified(true);
        };
        FGrid->addRow(std::move(r));
    };
    // Captions count from one, stored values from zero: choosing the second interface writes 1 to
    // CanInterfaceID.
    choice("CanInterfaceID", qz::tr("CAN Interface:"), &THalvetModuleCanBusV2::CanInterfaceID,
        { { 0, qz::tr("1. Can Interface (Rovik = can0, Brastel = can1)") },
            { 1, qz::tr("2. Can Interface (Rovik = can1, Brastel = can2)") } });
    // Values are plain bits per second, so "125 kbits/s" stores 125000 and "1 Mbits/s" stores
    // 1000000.
    choice("Bitrate", qz::tr("Bitrate:"), &THalvetModuleCanBusV2::Bitrate,
        { { 50000, QStringLiteral("50 kbits/s") }, { 125000, QStringLiteral("125 kbits/s") },
            { 250000, QStringLiteral("250 kbits/s") }, { 500000, QStringLiteral("500 kbits/s") },
            { 1000000, QStringLiteral("1 Mbits/s") } });
    {
        PropertyRow r;
        r.name = QStringLiteral("ListenOnly");
        r.caption = qz::tr("ListenOnly Modus:");
        r.kind = PropertyKind::Check;
        r.getter = [this]() -> QVariant { return FModule ? QVariant(FModule->ListenOnly) : QVariant(); };
        r.setter = [this](const QVariant& v) {
            if (!FModule)
                return;
            FModule->ListenOnly = v.toBool();
            FModule->SetModified(true);
        };
        FGrid->addRow(std::move(r));
    }
    FGrid->setEnabled(false);
    // The grid knows nothing of the link between the two names. Without this refresh the
    // dispatcher row would go on showing the old name after a rename, although the module already
    // carries the new one.
    connect(FGrid, &qz::PropertyGrid::rowEdited, this, [this](const QString& name) {
        if (name == QLatin1String("ModuleName"))
            FGrid->refreshRow(QStringLiteral("FastMessageDispatcherName"));
    });
    connect(FSend, &QAction::triggered, this, &TFormHalvetModuleEditorCanbus::SendMessagesClick);
}

bool TFormHalvetModuleEditorCanbus::LoadModule(THalvetBaseItem* AModule)
{
    // An item of another class, or none, gives null, which empties and disables the page instead
    // of leaving the former module editable.
    FModule = dynamic_cast<THalvetModuleCanBusV2*>(AModule);
    FGrid->refresh();
    FGrid->setEnabled(FModule != nullptr);
    // Reads FApp as it is now, so SetConfig has to run before LoadModule; an app set later does
    // not enable the action until the next load.
    FSend->setEnabled(FModule != nullptr && FApp);
    return FModule != nullptr;
}

void TFormHalvetModuleEditorCanbus::SendMessagesClick()
{
    // This method is public and can be called without the action, so it does not rely on the
    // action being disabled.
    if (!FModule)
        return;
    // FApp is held as the base app type. The cast yields null when the app is gone or is of
    // another class, and the dialog is then called with that null.
    ShowCanBusWriteMsgDialog(qobject_cast<THalvetAppV2*>(FApp.data()), FModule, this);
}
