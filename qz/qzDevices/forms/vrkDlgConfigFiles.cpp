/*
 * Lets the user pick a configuration file of one app id, either by naming one to write or by
 * choosing a stored one. Both dialogs list the app id's folder once, in their constructors, and
 * split the file names into name and version with the same helper. The entry points at the end run
 * a dialog modally and turn the result into a path, where an empty string means nothing was
 * chosen.
 */
#include "qz/qzDevices/forms/vrkDlgConfigFiles.h"

#include "base/qzException.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzData/qzDataFolders.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
using qz::N_;

// A German form text; the form's translator translates it with the form.
QString de(const char* text)
{
    return QString::fromUtf8(text);
}

// The "*.xml" files of the app id's configuration folder, in folder order.
QFileInfoList configFiles(const QString& appId)
{
    // A folder that does not exist gives an empty list, so both dialogs then open without entries.
    const QDir dir(GetAppConfigDir(appId));
    return dir.entryInfoList({ QStringLiteral("*.xml") }, QDir::Files, QDir::Name);
}
} // namespace

namespace qz::forms {

// Cuts the extension first and then splits at the last dot. "Summer.3.XML" becomes "Summer" and
// "3"; "Summer.xml" has no dot left after the cut and gives "Summer" with an empty version. The
// part after the last dot counts as the version whatever it contains.
QString ConfigNameOfFile(const QString& fileName, QString* version)
{
    QString name = fileName;
    if (name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
        name.chop(4);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (version)
        *version = dot < 0 ? QString() : name.mid(dot + 1);
    return dot < 0 ? name : name.left(dot);
}

// Both kinds of slash are refused on every platform. OkClick relies on this check before it builds
// a path from the typed name.
bool IsValidConfigName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

} // namespace qz::forms

// ---- save ----

TFormSaveConfigFile::TFormSaveConfigFile(const QString& appId, quint32 mainVersion, QWidget* parent)
    : TLocalizedFormOf<QDialog>(parent)
    , FAppId(appId)
    , FMainVersion(mainVersion)
    , FName(new QComboBox(this))
    , FOk(new QPushButton(de(N_("Ok")), this))
    , FCancel(new QPushButton(de(N_("Abbrechen")), this))
{
    setObjectName(QStringLiteral("FormSaveConfigFile"));
    setWindowTitle(de(N_("Konfiguration speichern")));
    auto* lay = new QVBoxLayout(this);
    auto* label = new QLabel(de(N_("Name der Konfiguration")), this);
    label->setBuddy(FName);
    lay->addWidget(label);
    FName->setObjectName(QStringLiteral("cbName"));
    FName->setEditable(true);
    // Without NoInsert, pressing Enter in the editable combo box would add the typed text to the
    // list.
    FName->setInsertPolicy(QComboBox::NoInsert);
    FName->setMinimumWidth(320);
    QStringList names;
    for (const QFileInfo& fi : configFiles(appId)) {
        const QString name = qz::forms::ConfigNameOfFile(fi.fileName());
        // The same name can be stored for several main versions: "Winter.2.xml" and "Winter.3.xml"
        // are offered as one "Winter".
        if (!names.contains(name))
            names << name;
    }
    FName->addItems(names);
    // Adding items selects the first one, so the selection is removed again; the dialog starts
    // with an empty name and nothing is overwritten by just pressing Enter.
    FName->setCurrentIndex(-1);
    FName->setEditText({});
    lay->addWidget(FName);
    lay->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    FOk->setObjectName(QStringLiteral("btnOk"));
    FOk->setDefault(true);
    FCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(FOk);
    buttons->addWidget(FCancel);
    lay->addLayout(buttons);
    connect(FName, &QComboBox::editTextChanged, this, [this] { UpdateOk(); });
    // The slot takes objectName() as its label, so this has to come after setObjectName.
    connect(FOk, &QPushButton::clicked, this, qz::guardedSlot(objectName(), [this](auto&&...) { OkClick(); }));
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The edit text was cleared before the signal was connected, so the button state has to be set
    // once by hand.
    UpdateOk();
}

void TFormSaveConfigFile::UpdateOk()
{
    FOk->setEnabled(!FName->currentText().isEmpty());
}

// Closes only when the name is accepted. An invalid name or a declined overwrite returns early and
// leaves the dialog open for another try; "No" is the default answer to the overwrite question.
// FFileName is set just before accept(), so it stays empty until then.
void TFormSaveConfigFile::OkClick()
{
    const QString name = FName->currentText();
    if (name.isEmpty())
        return;
    if (!qz::forms::IsValidConfigName(name)) {
        qz::prompts().error(this, qz::_("Ungültiger Name der Konfiguration: %1").arg(name));
        return;
    }
    const QString path = GetAppConfigFile(name, FAppId, int(FMainVersion));
    if (QFileInfo::exists(path)
        && qz::prompts().question(
               this, {}, qz::_("Die Konfiguration existiert schon - überschreiben?"), qz::pbYes | qz::pbNo, qz::pbNo)
            != qz::pbYes)
        return;
    FFileName = path;
    accept();
}

// ---- load ----

TFormLoadConfigFile::TFormLoadConfigFile(const QString& appId, QWidget* parent)
    : TLocalizedFormOf<QDialog>(parent)
    , FList(new QTreeWidget(this))
    , FOpen(new QPushButton(de(N_("Öffnen")), this))
    , FCancel(new QPushButton(de(N_("Abbrechen")), this))
{
    setObjectName(QStringLiteral("FormLoadConfigFile"));
    setWindowTitle(de(N_("Laden")));
    resize(420, 320);
    auto* lay = new QVBoxLayout(this);
    FList->setObjectName(QStringLiteral("lvConfigs"));
    FList->setRootIsDecorated(false);
    FList->setSelectionMode(QAbstractItemView::SingleSelection);
    FList->setSelectionBehavior(QAbstractItemView::SelectRows);
    FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FList->setHeaderLabels({ de(N_("Name")), de(N_("Version")), de(N_("Vollständiger Dateiname")) });
    FList->headerItem()->setTextAlignment(colVersion, Qt::AlignCenter);
    // The hidden column carries the full path of each row, which FileName() reads back.
    FList->setColumnHidden(colFileName, true);
    const QIcon image = style()->standardIcon(QStyle::SP_FileIcon);
    for (const QFileInfo& fi : configFiles(appId)) {
        QString version;
        const QString name = qz::forms::ConfigNameOfFile(fi.fileName(), &version);
        // The texts must stand in the order of the Column enum. Unlike the save dialog, this list
        // keeps one row per file, so each version can be picked.
        auto* row = new QTreeWidgetItem(FList, { name, version, fi.absoluteFilePath() });
        row->setIcon(colName, image);
        row->setTextAlignment(colVersion, Qt::AlignCenter);
    }
    FList->setCurrentItem(nullptr);
    FList->resizeColumnToContents(colName);
    FList->resizeColumnToContents(colVersion);
    lay->addWidget(FList, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    FOpen->setObjectName(QStringLiteral("btnOpen"));
    FOpen->setEnabled(false);
    FCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(FOpen);
    buttons->addWidget(FCancel);
    lay->addLayout(buttons);
    connect(FList, &QTreeWidget::currentItemChanged, this,
        [this](QTreeWidgetItem* current) { FOpen->setEnabled(current != nullptr); });
    // A double click does the same as the button; the check for a current row keeps the dialog
    // from closing without a file.
    connect(FList, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (FList->currentItem())
            accept();
    });
    connect(FOpen, &QPushButton::clicked, this, [this] {
        if (FList->currentItem())
            accept();
    });
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString TFormLoadConfigFile::FileName() const
{
    const QTreeWidgetItem* row = FList->currentItem();
    return row ? row->text(colFileName) : QString();
}

// ---- entry points ----

QString ShowSaveConfigFileDialog(const QString& appId, quint32 mainVersion, QWidget* parent)
{
    // The path is copied into the returned QString before dlg is destroyed at the end of the
    // function.
    auto dlg = qz::makeForm<TFormSaveConfigFile>(appId, mainVersion, parent);
    return dlg->exec() == QDialog::Accepted ? dlg->FileName() : QString();
}

QString ShowLoadConfigFileDialog(const QString& appId, QWidget* parent)
{
    auto dlg = qz::makeForm<TFormLoadConfigFile>(appId, parent);
    return dlg->exec() == QDialog::Accepted ? dlg->FileName() : QString();
}
