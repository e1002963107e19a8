/*
 * Connects a ylfwriter module to a property grid: simple settings are read and written through row
 * callbacks, while the channel list is displayed in a row but changed in a dialog. The constructor
 * creates the rows once, and the callbacks follow FModule, which LoadModule replaces before it
 * refreshes the grid. Size and duration pass through the module's conversion methods, so the rows
 * work in megabytes and seconds whatever the module stores.
 */
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorYlfWriter.h"

#include "base/qzTranslate.h"
#include "platform/widgets/qzPrompts.h"
#include "platform/widgets/qzPropertyGrid.h"
#include "qz/qzHalvet/gui/vrkDlgSelectYlfWriterSignal.h"
#include "qz/qzHalvet/qzHalvetModuleYlfWriter.h"

#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

using qz::PropertyKind;
using qz::PropertyRow;

TFormModuleEditorYlfWriter::TFormModuleEditorYlfWriter(QWidget* parent)
    : TFormHalvetModuleEditorBaseTemplate(parent)
    , FGrid(new qz::PropertyGrid(this))
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(FGrid);
    FGrid->tree()->setColumnWidth(0, 219);
    FGrid->setErrorContext(qz::tr("YlfWriter"));

    // The set function may be null, as for the channel list: the row then gets no setter at all.
    // Without that test an empty std::function would be wrapped and would throw
    // std::bad_function_call when called.
    const auto add = [this](PropertyRow r, std::function<QVariant(THalvetModuleYlfWriterSettingsV2&)> get,
                         std::function<void(THalvetModuleYlfWriterSettingsV2&, const QVariant&)> set) {
        r.getter = [this, get]() -> QVariant { return FModule ? get(*FModule) : QVariant(); };
        if (set)
            r.setter = [this, set](const QVariant& v) {
                if (!FModule)
                    return;
                set(*FModule, v);
                FModule->SetModified(true);
            };
        FGrid->addRow(std::move(r));
    };
    const auto row = [](const char* name, const QString& caption, PropertyKind kind) {
        PropertyRow r;
        r.name = QString::fromLatin1(name);
        r.caption = caption;
        r.kind = kind;
        return r;
    };
    add(
        row("ModuleName", qz::tr("Instanzname:"), PropertyKind::Text),
        [](THalvetModuleYlfWriterSettingsV2& m) { return QVariant(m.ModuleName()); },
        [](THalvetModuleYlfWriterSettingsV2& m, const QVariant& v) { m.SetModuleName(v.toString().trimmed()); });
    add(
        row("Tag", qz::tr("Datei-Tag:"), PropertyKind::Text),
        [](THalvetModuleYlfWriterSettingsV2& m) { return QVariant(m.Tag); },
        [](THalvetModuleYlfWriterSettingsV2& m, const QVariant& v) { m.Tag = v.toString().trimmed(); });
    add(
        row("Filename", qz::tr("Struktur von Dateiname:"), PropertyKind::Text),
        [](THalvetModuleYlfWriterSettingsV2& m) { return QVariant(m.Filename); },
        [](THalvetModuleYlfWriterSettingsV2& m, const QVariant& v) { m.Filename = v.toString().trimmed(); });
    {
        PropertyRow r = row("NewFile", qz::tr("Bedingung um neue Datei zu beginnen:"), PropertyKind::Choice);
        // The choice keys are lower case, so the getter lowers the text of the enum value to make
        // it equal to one of them. The setter receives one of these two keys back and therefore
        // ignores the result of TryFromStr.
        r.choices = { { QStringLiteral("volume"), qz::tr("Dateigröße") }, { QStringLiteral("time"), qz::tr("Dauer") } };
        add(
            std::move(r), [](THalvetModuleYlfWriterSettingsV2& m) { return QVariant(ToStr(m.NewFile).toLower()); },
            [](THalvetModuleYlfWriterSettingsV2& m, const QVariant& v) { (void)TryFromStr(v.toString(), m.NewFile); });
    }
    {
        PropertyRow r = row("Volume", qz::tr("Max. Dateigröße (MB):"), PropertyKind::Float);
        // The minimum lies below the smallest size that is accepted, so small entries reach the
        // setter, which rounds them and decides.
        r.minimum = 0.01;
        r.maximum = 100;
        r.decimals = 2;
        r.step = 1;
        add(
            std::move(r), [](THalvetModuleYlfWriterSettingsV2& m) { return QVariant(double(m.VolumeToMB())); },
            [this](THalvetModuleYlfWriterSettingsV2& m, const QVariant& v) {
                // std::round takes halves away from zero: 2.5 becomes 3 and 0.5 becomes 1, while
                // 0.49 becomes 0 and is refused.
                const double mb = std::round(v.toDouble());
                if (mb < 1) {
                    // Shown once the edit has ended; the row reads the stored limit again.
                    QMetaObject::invokeMethod(
                        this,
                        [this] {
                            qz::prompts().warning(
                                this, qz::tr("Die maximale Dateigröße muss mindestens 1 MB betragen."));
                        },
                        Qt::QueuedConnection);
                    return;
                }
                // The row's maximum of 100 keeps the rounded value well inside the range of
                // int16_t.
                m.SetVolumeFromMBs(static_cast<int16_t>(mb));
            });
    }
    {
        PropertyRow r = row("Time", qz::tr("Max. Dateilänge (Sekunden):"), PropertyKind::Integer);
        // One minute to one hour.
        r.minimum = 60;
        r.maximum = 3600;
        add(
            std::move(r), [](THalvetModuleYlfWriterSettingsV2& m) { return QVariant(m.TimeToSecs()); },
            [](THalvetModuleYlfWriterSettingsV2& m, const QVariant& v) { m.SetTimeFromSecs(v.toInt()); });
    }
    {
        PropertyRow r = row("ChannelNames", qz::tr("Signale in Ylf speichern:"), PropertyKind::Text);
        r.readOnly = true;
        r.buttonText = qz::tr("Signale auswählen");
        r.onClick = [this] { SelectSignals(); };
        add(
            std::move(r),
            [](THalvetModuleYlfWriterSettingsV2& m) {
                // One channel per line; an empty list gives an empty text.
                return QVariant(m.ChannelNames.join(QLatin1Char('\n')).trimmed());
            },
            nullptr);
    }
    FGrid->setEnabled(false);
}

// Accepts only a ylfwriter module. For anything else, null included, FModule becomes null, the
// refresh clears the rows and the page stays locked.
bool TFormModuleEditorYlfWriter::LoadModule(THalvetBaseItem* AModule)
{
    FModule = dynamic_cast<THalvetModuleYlfWriterSettingsV2*>(AModule);
    FGrid->refresh();
    FGrid->setEnabled(FModule != nullptr);
    return FModule != nullptr;
}

// The dialog gets the channels on offer and the module itself. The row is read-only and does not
// notice a change made there, so it is refreshed when the dialog reports success.
void TFormModuleEditorYlfWriter::SelectSignals()
{
    if (!FModule)
        return;
    if (EditYlfWriterChannels(FAvailableChannelList, *FModule, this))
        FGrid->refreshRow(QStringLiteral("ChannelNames"));
}
