/*
 * Edits a TWhitelabelSettings object in place through a property grid and two text boxes. Every
 * change goes straight into the settings, by property name from the grid and by setter from the
 * text boxes, so there is no cancel that undoes edits. RefreshFromSettings carries values the
 * other way, at construction and after a load, with FRefreshing keeping the text boxes from
 * writing back meanwhile. Execute saves the settings once the dialog has closed.
 */
#include "programs/sondrum/lib/FormWhitelabelingEditor.h"

#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzDesktopServices.h"
#include "platform/widgets/qzPrompts.h"
#include "platform/widgets/qzPropertyGrid.h"
#include "programs/sondrum/lib/qzWhitelabeling.h"
#include "programs/sondrum/lib/sdTexts.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using qz::N_;
using sondrum::de;

namespace {
constexpr const char* kContext = "TFormWhitelabelingEditor";
// These rows get an extra button that picks a file. The row lambdas keep the bare pointers, which
// works because string literals live as long as the program.
const char* const kFileProperties[] = { "ProgramIcon", "AboutBoxIcon", "AboutBoxLogo" };

// Qt separates the filter entries at ";;", so this offers the settings files first and then all
// files.
QString fileFilter()
{
    return qz::_("Whitelabeling Einstellungen") + QStringLiteral(" (*.wls);;") + qz::_("Alle Dateien")
        + QStringLiteral(" (*)");
}
} // namespace

TFormWhitelabelingEditor::TFormWhitelabelingEditor(TWhitelabelSettings* settings, QWidget* parent)
    : TLocalizedFormOf<QDialog>(parent)
    , memoImpress(new QPlainTextEdit(this))
    , memoInfo(new QPlainTextEdit(this))
    , btnLoad(new QPushButton(de(N_("Laden...")), this))
    , btnSave(new QPushButton(de(N_("Speichern...")), this))
    , btnExplorer(new QPushButton(de(N_("Im Explorer zeigen")), this))
    , btnClose(new QPushButton(de(N_("Schließen")), this))
    , FSettings(settings)
    , FGrid(new qz::PropertyGrid(this))
{
    setObjectName(QStringLiteral("FormWhitelabelingEditor"));
    setWindowTitle(de(N_("Whitelabeling Editor")));
    resize(620, 620);
    const QString ctx = QString::fromLatin1(kContext);
    FGrid->setErrorContext(ctx);

    // Row name and settings property are the same text, so a name must match the property exactly.
    // The lambdas keep the pointer beyond the constructor: pass only string literals, not a
    // temporary buffer.
    auto textRow = [this](const char* name) {
        qz::PropertyRow r;
        r.name = QString::fromLatin1(name);
        r.getter = [this, name] { return FSettings->property(name); };
        r.setter = [this, name](const QVariant& v) { FSettings->setProperty(name, v); };
        return r;
    };
    FGrid->addRow(textRow("RodezidtionName"));
    FGrid->addRow(textRow("MainFormCaption"));
    FGrid->addRow(textRow("CompanyName"));
    for (const char* name : kFileProperties) {
        FGrid->addRow(textRow(name));
        qz::PropertyRow b;
        // The suffix keeps this row's name apart from the text row: "ProgramIcon.choose" beside
        // "ProgramIcon". ChooseFile can therefore refresh the text row by the plain property name.
        b.name = QString::fromLatin1(name) + QStringLiteral(".choose");
        b.caption = QStringLiteral(" ");
        b.kind = qz::PropertyKind::Button;
        b.buttonText = QStringLiteral("...");
        b.onClick = [this, name] { ChooseFile(QString::fromLatin1(name)); };
        FGrid->addRow(b);
    }
    // The heights reuse the getter and setter of a text row; only the kind and the limits of 0 to
    // 2000 differ.
    for (const char* name : { "AboutBoxIconHeight", "AboutBoxLogoHeight" }) {
        qz::PropertyRow r = textRow(name);
        r.kind = qz::PropertyKind::Integer;
        r.minimum = 0;
        r.maximum = 2000;
        FGrid->addRow(r);
    }

    memoImpress->setObjectName(QStringLiteral("AboutImpressText"));
    memoInfo->setObjectName(QStringLiteral("AboutInfoText"));
    // Runs on every edit, so the settings follow the typing. Each line becomes one list entry:
    // "a", a line break and "b" give two.
    connect(memoImpress, &QPlainTextEdit::textChanged, this, [this] {
        if (!FRefreshing)
            FSettings->SetAboutImpressText(memoImpress->toPlainText().split(QLatin1Char('\n')));
    });
    connect(memoInfo, &QPlainTextEdit::textChanged, this, [this] {
        if (!FRefreshing)
            FSettings->SetAboutInfoText(memoInfo->toPlainText().split(QLatin1Char('\n')));
    });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnLoad);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnExplorer);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FGrid, 3);
    layout->addWidget(new QLabel(QStringLiteral("AboutImpressText"), this));
    layout->addWidget(memoImpress, 1);
    layout->addWidget(new QLabel(QStringLiteral("AboutInfoText"), this));
    layout->addWidget(memoInfo, 1);
    layout->addLayout(buttons);

    connect(btnLoad, &QPushButton::clicked, this, qz::guardedSlot(ctx, [this](bool) { LoadClick(); }));
    connect(btnSave, &QPushButton::clicked, this, qz::guardedSlot(ctx, [this](bool) { SaveClick(); }));
    connect(btnExplorer, &QPushButton::clicked, this, qz::guardedSlot(ctx, [this](bool) { ShowFolderClick(); }));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    // Comes last, when all rows and both text boxes exist to be filled.
    RefreshFromSettings();
}

TFormWhitelabelingEditor::~TFormWhitelabelingEditor() = default;

// The result of exec is ignored: closing the dialog by any route saves to the user file. settings
// must not be null and must outlive the call, since the editor keeps only the pointer.
void TFormWhitelabelingEditor::Execute(TWhitelabelSettings* settings, QWidget* parent)
{
    auto editor = qz::makeForm<TFormWhitelabelingEditor>(settings, parent);
    editor->exec();
    if (!settings->Save())
        qz::prompts().error(parent,
            qz::Format(qz::_("Die Datei %s konnte nicht gespeichert werden!"), TWhitelabelSettings::UserFile()));
}

void TFormWhitelabelingEditor::RefreshFromSettings()
{
    // setPlainText emits textChanged. Without the flag the handlers would write the text back, and
    // an empty list would return as a list with one empty line, because splitting an empty text
    // gives one entry.
    FRefreshing = true;
    FGrid->refresh();
    memoImpress->setPlainText(FSettings->AboutImpressText().join(QLatin1Char('\n')));
    memoInfo->setPlainText(FSettings->AboutInfoText().join(QLatin1Char('\n')));
    FRefreshing = false;
}

void TFormWhitelabelingEditor::LoadClick()
{
    const QString name = qz::prompts().openFileName(
        this, qz::_("Whitelabeling Einstellung laden"), TWhitelabelSettings::UserFolder(), fileFilter());
    if (name.isEmpty())
        return;
    // The refresh below runs after a failed load too, so the editor shows whatever the settings
    // hold by then.
    if (!FSettings->LoadFrom(name))
        qz::prompts().error(this, qz::Format(qz::_("Die Datei %s konnte nicht gelesen werden!"), name));
    RefreshFromSettings();
}

// Writes to a file of the user's choice, in addition to the save that Execute makes on closing. An
// empty name means the prompt was cancelled.
void TFormWhitelabelingEditor::SaveClick()
{
    const QString name = qz::prompts().saveFileNameWithSuffix(this, qz::_("Whitelabeling Einstellung speichern"),
        TWhitelabelSettings::UserFile(), fileFilter(), QStringLiteral("wls"));
    if (name.isEmpty())
        return;
    if (!FSettings->SaveTo(name))
        qz::prompts().error(this, qz::Format(qz::_("Die Datei %s konnte nicht gespeichert werden!"), name));
}

void TFormWhitelabelingEditor::ShowFolderClick()
{
    qz::desktopServices().openFolder(TWhitelabelSettings::UserFolder());
}

void TFormWhitelabelingEditor::ChooseFile(const QString& property)
{
    const QString folder = TWhitelabelSettings::UserFolder();
    const QString name
        = qz::prompts().openFileName(this, property, folder, qz::_("Alle Dateien") + QStringLiteral(" (*)"));
    // Cancelling or naming something that is not an existing file leaves the property unchanged.
    if (name.isEmpty() || !QFileInfo(name).isFile())
        return;
    // Files below the user folder are stored relative to it, others with their full path. With the
    // folder "/u/wl/", "/u/wl/logo.png" becomes "logo.png", while "/tmp/logo.png" stays whole. The
    // prefix is compared as plain text, including case.
    QString value = QFileInfo(name).absoluteFilePath();
    if (value.startsWith(folder))
        value = value.mid(folder.size());
    // This sets the property without going through the grid, so its row has to be refreshed by
    // hand. The temporary Latin-1 bytes live until the call has returned.
    FSettings->setProperty(property.toLatin1().constData(), value);
    FGrid->refreshRow(property);
}
