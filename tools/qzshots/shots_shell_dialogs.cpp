// The workstation's small dialogs with fixture data: the language choice, the address check, the
// variable chooser, the managed-object list and the text viewer.

#include "tools/qzshots/qzShots.h"

#include "base/gui/qzDlgText.h"
#include "base/qzManagedObjects.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzData/qzVarList.h"
#include "shell/vrkDlgDeviceByIP.h"
#include "shell/vrkDlgVariables.h"
#include "shell/vrkFormLanguageSwitch.h"
#include "shell/vrkManagedObjectsInfo.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeWidget>

using namespace qz::shell;

QZ_SHOT(shell_language_dialog, QSize(330, 300))
{
    static QTemporaryDir dir;
    for (const char* name : { "de_DE", "en", "en_GB", "fr" }) {
        const QString messages = dir.filePath(QStringLiteral("locale/%1/LC_MESSAGES").arg(QString::fromLatin1(name)));
        QDir().mkpath(messages);
        QFile f(messages + QStringLiteral("/qzsuite.mo"));
        (void)f.open(QIODevice::WriteOnly);
    }
    return qz::makeForm<TFormLanguageSwitch>(nullptr, QStringList { dir.filePath(QStringLiteral("locale")) });
}

QZ_SHOT(shell_add_device_dialog)
{
    auto d = std::make_unique<TFormAddDeviceByIP>();
    d->edIP()->setText(QStringLiteral("127.0.0.1"));
    return d;
}

QZ_SHOT(shell_select_variable, QSize(760, 520))
{
    // The variables live as long as the tool.
    static TqzVarList list;
    for (const char* name :
        { "A1-0042.Kolvane.Temperatur", "A1-0042.Kolvane.Druck", "A1-0042.Kolvane.Drehzahl", "A1-0042.RidEde.Spannung",
            "B7-1107.Kolvane.Temperatur", "fahrt.ylf.Geschwindigkeit", "fahrt.ylf.Breite", "fahrt.ylf.Länge" }) {
        auto v = qz::createVariable<TqzChannelXY>();
        v->SetFullName(QString::fromUtf8(name));
        list.Add(v.release());
    }
    auto d = qz::makeForm<TFormSelectVar>();
    d->SetVarList(&list);
    d->treeVar()->expandAll();
    d->FocusName(QStringLiteral("A1-0042.Kolvane.Druck"));
    return d;
}

QZ_SHOT(shell_managed_objects, QSize(520, 420))
{
    static QObject holder;
    holder.setObjectName(QStringLiteral("holder"));
    auto* container = new TManagedObjectContainer(std::make_unique<QObject>());
    container->AddRef(&holder);
    auto* plain = new TManagedObject;
    plain->AddRef(&holder);
    plain->AddRef(container);
    auto d = qz::makeForm<TFormManagedObjectInfo>();
    d->FillList();
    d->List()->expandAll();
    return d;
}

QZ_SHOT(shell_text_viewer, QSize(560, 360))
{
    auto d = std::make_unique<TFormDlgText>();
    d->setWindowTitle(QStringLiteral("Skript des E/A-Moduls"));
    d->SetLines(
        { "-- Eingänge lesen", "local t = read(\"AI1\")", "if t > 80 then", "  alarm(\"Temperatur zu hoch\")", "end" });
    return d;
}
