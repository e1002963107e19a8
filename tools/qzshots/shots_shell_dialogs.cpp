// The workstation's small dialogs with fixture data: the language choice, the address check, the
// variable chooser, the managed-object list, the text viewer, the firmware output window and the
// dialogs that choose a stored app configuration.

#include "tools/qzshots/qzShots.h"

#include "base/gui/qzDlgText.h"
#include "base/qzManagedObjects.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzData/qzDataFolders.h"
#include "qz/qzData/qzVarList.h"
#include "qz/qzDevices/forms/vrkDlgConfigFiles.h"
#include "shell/qzDlgMessageOutput.h"
#include "shell/vrkDlgDeviceByIP.h"
#include "shell/vrkDlgVariables.h"
#include "shell/vrkFormLanguageSwitch.h"
#include "shell/vrkManagedObjectsInfo.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeWidget>

using namespace qz::shell;

QZ_SHOT(shell_language_dialog, QSize(330, 300))
{
    // Being static, the folder outlives the returned dialog and is removed when the program ends.
    static QTemporaryDir dir;
    for (const char* name : { "de_DE", "en", "en_GB", "fr" }) {
        const QString messages = dir.filePath(QStringLiteral("locale/%1/LC_MESSAGES").arg(QString::fromLatin1(name)));
        QDir().mkpath(messages);
        // Opening for writing is enough to create an empty catalogue, as in
        // locale/en_GB/LC_MESSAGES/qzsuite.mo. mkpath has to come first, because QFile does not
        // create missing folders.
        QFile f(messages + QStringLiteral("/qzsuite.mo"));
        (void)f.open(QIODevice::WriteOnly);
    }
    // The form gets the root that holds the language folders, not the folders themselves.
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
        // release() gives up ownership, so from here on the raw pointer in the list is the one
        // that counts.
        list.Add(v.release());
    }
    auto d = qz::makeForm<TFormSelectVar>();
    // The form is given the address of the list, hence the static above. Expanding comes after
    // this call because expandAll acts on items that already exist in the tree.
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
    // This object ends up with two references, from holder and from container, while container has
    // just the one from holder.
    auto* plain = new TManagedObject;
    plain->AddRef(&holder);
    plain->AddRef(container);
    auto d = qz::makeForm<TFormManagedObjectInfo>();
    // The references must be in place before the list is filled, and the list filled before it is
    // expanded.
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

QZ_SHOT(shell_firmware_output, QSize(720, 420))
{
    auto w = qz::makeForm<TFormMessageOutput>();
    // The whole session arrives in one append with CR LF between lines. The last line, the prompt,
    // has no line end.
    w->AppendText(QStringLiteral("rm /sdi/*.raucb\r\nrm /sde/*.raucb\r\nrauc install /sde//rovik-a1-2.4.0.raucb\r\n"
                                 "installing\r\n  0% Installing\r\n  0% Determining slot states\r\n"
                                 " 20% Determining slot states done.\r\n 20% Checking bundle\r\n"
                                 " 40% Verifying signature done.\r\n 60% Checking bundle done.\r\n"
                                 " 80% Copying image to rootfs.1\r\n100% Installing done.\r\n"
                                 "Installing `/sde//rovik-a1-2.4.0.raucb` succeeded\r\n# "));
    return w;
}

namespace {
// Stored configurations of an app in a folder of the tool's own; the dialogs read it while they
// are made.
template <class F> auto withStoredConfigs(F make)
{
    // Each caller passes its own lambda type, so each gets its own instance of this template and
    // with it a separate static folder.
    static QTemporaryDir dir;
    const QByteArray old = qgetenv("QZ_PUBLIC_DOCS");
    // The variable has to be set before GetAppConfigDir is called and stay set until make() has
    // returned.
    qputenv("QZ_PUBLIC_DOCS", QFile::encodeName(dir.path()));
    const QString folder = GetAppConfigDir(QStringLiteral("canlog"));
    QDir().mkpath(folder);
    // The files are empty, so only their names matter here. Test occurs with the numbers 3 and 4,
    // and Winter.Setup has a dot inside the name itself.
    for (const char* name : { "Prüfstand.3.xml", "Test.3.xml", "Test.4.xml", "Winter.Setup.2.xml" }) {
        QFile f(QDir(folder).filePath(QString::fromUtf8(name)));
        (void)f.open(QIODevice::WriteOnly);
    }
    auto w = make();
    qputenv("QZ_PUBLIC_DOCS", old);
    return w;
}
} // namespace

QZ_SHOT(shell_config_save_dialog)
{
    return withStoredConfigs([] {
        auto d = qz::makeForm<TFormSaveConfigFile>(QStringLiteral("canlog"), 3u);
        // The name matches the stored Winter.Setup.2.xml, whose number differs from the 3 given to
        // the form.
        d->cbName()->setEditText(QStringLiteral("Winter.Setup"));
        return d;
    });
}

QZ_SHOT(shell_config_load_dialog, QSize(420, 300))
{
    return withStoredConfigs([] {
        auto d = qz::makeForm<TFormLoadConfigFile>(QStringLiteral("canlog"));
        // Index 2 is the third row. With fewer rows topLevelItem returns null and no row is
        // selected; four files are stored above.
        d->lvConfigs()->setCurrentItem(d->lvConfigs()->topLevelItem(2));
        return d;
    });
}
