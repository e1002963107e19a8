#pragma once

// The small pictures of the DBC editor, drawn at run time so that the editor needs no icon theme.

#include <QIcon>

enum class TDbcIcon {
    Root,
    Message,
    Switch,
    Multiplexed,
    Signal,
    New,
    Open,
    Save,
    SaveAs,
    Upload,
    AddMessage,
    AddSignal,
    AddMultiplex,
    Delete,
    Preview,
    Check,
    Expand,
    Collapse,
    About,
    JsonExport,
    JsonImport,
};

QIcon DbcEditorIcon(TDbcIcon which);
// The state light of the status bar: red while modified, green otherwise.
QPixmap DbcStateLight(bool modified);
