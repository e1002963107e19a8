#pragma once

// The channel list dialog of the ylfwriter page: "all channels" ("*"), the channels the device
// reports (checked when the module records them) and names typed by hand.

#include "base/localize/gui/qzLocalizedForm.h"
#include "qz/qzHalvet/qzHalvetEnums.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QToolButton;
class QTreeWidget;
class THalvetModuleYlfWriterSettingsV2;

class TFormYlfWriterSelectSignal : public qz::TLocalizedFormOf<QDialog> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormYlfWriterSelectSignal)

public:
    explicit TFormYlfWriterSelectSignal(QWidget* parent = nullptr);

    // Fills both lists from the device's channels and the module's channel names.
    void Fill(const THalvetChannelList* aChannels, THalvetModuleYlfWriterSettingsV2* aModule);
    // Writes the choice into the module's channel names ("Ok").
    void WriteBack();

    void AddManual();
    void DeleteManual();

    QListWidget* ManualList() const { return FManual; }
    QLineEdit* edEntry() const { return FEntry; }
    QCheckBox* cbAll() const { return FAll; }
    QTreeWidget* ChannelList() const { return FChannelsView; }
    QToolButton* btnAdd() const { return FAdd; }
    QToolButton* btnDelete() const { return FDelete; }

private:
    void UpdateEnabled();

    const THalvetChannelList* FChannels = nullptr; // not owned
    THalvetModuleYlfWriterSettingsV2* FModule = nullptr; // not owned
    QListWidget* FManual;
    QLineEdit* FEntry;
    QToolButton* FAdd;
    QToolButton* FDelete;
    QCheckBox* FAll;
    QTreeWidget* FChannelsView;
};

// Edits the module's channel names modally: true after "Ok" (names written), false after cancel.
bool EditYlfWriterChannels(
    const THalvetChannelList* aChannels, THalvetModuleYlfWriterSettingsV2& aModule, QWidget* parent = nullptr);
