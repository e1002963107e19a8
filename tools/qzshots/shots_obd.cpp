// The OBD2 signal-list editor (a window of its own, with the predefined signals and the first one
// in the inspector) and the selection dialog of the predefined signals with a few rows checked.

#include "qzShots.h"

#include "qz/qzApps/core/qzNuvoOBDConfig.h"
#include "qz/qzApps/gui/qzOBDEditor.h"
#include "qz/qzApps/gui/qzOBDLookupTable.h"
#include "qz/qzApps/gui/qzOBDUtils.h"

#include <QTableWidget>
#include <QTreeWidget>

QZ_SHOT(obd_editor, QSize(1100, 560))
{
    auto editor = std::make_unique<TFormOBDEditor>();
    TqzOBDConfigV1 list;
    TqzOBDUtils::CreateDefaultOBDSignalList(&list);
    editor->LoadOBDConfig(&list);
    QTreeWidget* tree = editor->Tree();
    tree->setCurrentItem(tree->topLevelItem(0)->child(4));
    for (int c = 0; c < tree->columnCount(); ++c)
        tree->resizeColumnToContents(c);
    return editor;
}

// The dialog shows the signals of a list it does not own; the list lives as long as the dialog.
class LookupShot : public TFormOBDLookupTable {
public:
    LookupShot()
    {
        TqzOBDUtils::CreateDefaultOBDSignalList(&m_list);
        SetPIDList(&m_list);
        for (int r : { 0, 4, 5 })
            List()->item(r, 0)->setCheckState(Qt::Checked);
        List()->selectRow(8);
    }

private:
    TqzOBDConfigV1 m_list;
};

QZ_SHOT(obd_lookup_table, QSize(820, 560))
{
    return std::make_unique<LookupShot>();
}
