/*
 * Runs an update check and, when a newer build is found, a modal dialog that downloads, verifies
 * and opens the installer. CheckForProgramUpdate keeps the updater on its stack and hands it by
 * pointer to the dialog, which takes its texts, the download and the install address from it.
 * SetUpdater has to run before LoadUpdate or ShowInstallAddress, since both return at once without
 * an updater.
 */
#include "qz/qzCloud/gui/qzDlgAppUpdate.h"

#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzDesktopServices.h"
#include "platform/widgets/qzPrompts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFormAppUpdate::TFormAppUpdate(QWidget* parent)
    : QDialog(parent)
    , FVersions(new QLabel(this))
    , FNotes(new QPlainTextEdit(this))
    , FLoad(new QPushButton(qz::_("Laden..."), this))
    , FInfo(new QPushButton(QStringLiteral("?"), this))
    , FCancel(new QPushButton(qz::_("Abbrechen"), this))
{
    setObjectName(QStringLiteral("FormAppUpdate"));
    setWindowTitle(qz::_("Programmaktualisierung"));
    setModal(true);
    resize(560, 400);
    FVersions->setObjectName(QStringLiteral("lblVersions"));
    FNotes->setObjectName(QStringLiteral("memoNotes"));
    FNotes->setReadOnly(true);
    FLoad->setObjectName(QStringLiteral("btnLoad"));
    FInfo->setObjectName(QStringLiteral("btnInfo"));
    FInfo->setFixedWidth(28);
    FCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(qz::_("Es wurde eine aktuellere Version des Programms gefunden als die installierte."), this));
    auto* versions = new QHBoxLayout;
    versions->addWidget(FVersions, 1);
    versions->addWidget(FInfo);
    layout->addLayout(versions);
    layout->addWidget(FNotes, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(FLoad);
    buttons->addWidget(FCancel);
    layout->addLayout(buttons);

    connect(FLoad, &QPushButton::clicked, this, [this] {
        (void)LoadUpdate();
        // The dialog closes whatever LoadUpdate returned; a failed download or signature check has
        // shown its error box by then.
        accept();
    });
    connect(FInfo, &QPushButton::clicked, this, [this] { ShowInstallAddress(); });
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TFormAppUpdate::~TFormAppUpdate() = default;

// Keeps the bare pointer without taking ownership, so the updater must outlive its use by the
// dialog. Null is stored too: the texts stay as they were and the buttons' methods then do
// nothing.
void TFormAppUpdate::SetUpdater(TqzRodezidtionUpdater* updater)
{
    FUpdater = updater;
    if (!updater)
        return;
    FVersions->setText(qz::Format(qz::_("Installiert ist: %s - aktuell ist: %s"), updater->RodezidtionProgramVersion,
        updater->ServerProgramVersion));
    FNotes->setPlainText(updater->ServerUpdateInfoText.join(QLatin1Char('\n')));
}

bool TFormAppUpdate::LoadUpdate()
{
    if (!FUpdater)
        return false;
    GlobalLogger()->Write(qz::Format(qz::_("Lade Update: %s"), FUpdater->InstallFileUrl()), lml_info);
    // An empty path is the sign of a failed download; there is no file to verify or open in that
    // case.
    const QString local = FUpdater->DownloadUpdate();
    if (local.isEmpty()) {
        qz::prompts().error(this, qz::_("Das Update konnte nicht geladen werden."));
        return false;
    }
    QString why;
    // The check must stay between download and openFile, because opening the file starts the
    // installer. The reason in `why` goes both to the log and below the message in the box.
    if (!FUpdater->VerifyDownload(local, &why)) {
        GlobalLogger()->Write(why, lml_error);
        qz::prompts().error(this,
            qz::_("Das Update wurde nicht gestartet, weil seine Signatur nicht geprüft werden konnte.")
                + QLatin1Char('\n') + why);
        return false;
    }
    return qz::desktopServices().openFile(local);
}

void TFormAppUpdate::ShowInstallAddress()
{
    if (!FUpdater)
        return;
    qz::prompts().information(this,
        qz::_("Das aktuelle Update kann von hier geladen werden:") + QStringLiteral("\n\n")
            + FUpdater->InstallFileUrl());
}

bool CheckForProgramUpdate(
    bool Silent, const QString& baseUrl, const QByteArray& publisherKeyPem, QWidget* parent, const QString& caFile)
{
    // The local object owns the updater that the dialog points to. This holds because exec()
    // blocks inside the handler, so the dialog is gone before `update` is destroyed.
    TvrkUpdate update;
    update.SilentSearch = Silent;
    update.Updater.HTTPUrl = baseUrl;
    update.Updater.PublisherKeyPem = publisherKeyPem;
    update.Updater.CaFile = caFile;
    // Both handlers are set before DoUpdate, which is the call that runs the check.
    update.OnUpdateFound = [parent](TqzRodezidtionUpdater& updater) {
        TFormAppUpdate dialog(parent);
        dialog.SetUpdater(&updater);
        dialog.exec();
    };
    // Set for a silent check as well: nothing here tests Silent, it is only passed on as
    // SilentSearch.
    update.OnNothingFound
        = [parent] { qz::prompts().information(parent, qz::_("Keine neue Programmversion gefunden")); };
    update.DoUpdate();
    return true;
}
