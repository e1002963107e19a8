#pragma once

// The raw JSON page of the module editor: the item's JSON text (any configuration item: modules
// without a page of their own, the "log" and the device section). Every change of the text lets the
// item read it; a valid text is taken over at once (green status "JSON OK!"), any other leaves the
// item as it was (red status).

#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorBaseTemplate.h"

class QAction;
class QCheckBox;
class QLabel;
class QsciScintilla;

// The status of a JSON text editor: a coloured indicator and a text, set by one call.
class THalvetJsonStatus : public QWidget {
    Q_OBJECT
public:
    explicit THalvetJsonStatus(QWidget* parent = nullptr);
    void SetState(bool ok, const QString& text);
    bool IsOk() const { return FOk; }
    QString Text() const;

private:
    QLabel* FIndicator;
    QLabel* FText;
    bool FOk = true;
};

// Lets the item read the trimmed text and marks it modified. When the item cannot read it, the item
// reads its previous text back, so it keeps what it had. True when the text was taken over.
bool HalvetItemTakeJson(THalvetBaseItem& aItem, const QString& aText);
// The status texts of a JSON check.
QString HalvetJsonOkText();
QString HalvetJsonInvalidText();

class TFormModuleJsonEditor : public TFormHalvetModuleEditorBaseTemplate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormModuleJsonEditor)

public:
    explicit TFormModuleJsonEditor(QWidget* parent = nullptr);

    bool LoadModule(THalvetBaseItem* AModule) override;
    bool IsJsonValid() const;

    // "JSON prüfen und formatieren".
    void CheckAndFormat();

    QsciScintilla* Editor() const { return FEditor; }
    THalvetJsonStatus* Status() const { return FStatus; }
    QCheckBox* cbCodeFolding() const { return FFolding; }
    QAction* acFormat() const { return FFormat; }
    THalvetBaseItem* SelectedModule() const { return FSelectedModule; }

private:
    void Check();
    void SetTextDetached(const QString& aText);

    THalvetBaseItem* FSelectedModule = nullptr; // not owned
    QsciScintilla* FEditor;
    THalvetJsonStatus* FStatus;
    QCheckBox* FFolding;
    QAction* FFormat;
    bool FDetached = false;
};
