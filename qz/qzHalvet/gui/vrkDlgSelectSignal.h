#pragma once

// The signal selection dialog: the channels the device reported, one row each, and the name of the
// chosen one. The multiple-selection form still hands back only the focused row's name.

#include "base/localize/gui/qzLocalizedForm.h"
#include "qz/qzHalvet/qzHalvetEnums.h"

#include <QDialog>
#include <QStringList>

class QTreeWidget;

class TFormDlgSelectSignal : public qz::TLocalizedFormOf<QDialog> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormDlgSelectSignal)

public:
    explicit TFormDlgSelectSignal(QWidget* parent = nullptr);

    void FillSignalList(const THalvetChannelList& Signals);
    void SetMultiSelect(bool aMulti);
    // The focused row's name, or empty.
    QString SelectedSignal() const;
    int SelectionCount() const;
    QTreeWidget* List() const { return FList; }

private:
    QTreeWidget* FList;
};

bool ShowSignalSelection(const THalvetChannelList& Signals, QString& aName, QWidget* parent = nullptr);
// On success appends the focused row's name to aList.
bool ShowSignalSelectionMulti(const THalvetChannelList& Signals, QStringList& aList, QWidget* parent = nullptr);
