#pragma once

// The about box of every window program: product, version, company, copyright, description and
// date of the program, an optional picture from the program folder ("splash/viewer.*", else
// "splash/common.*"), the modules loaded into the process and two free text pages that the caller
// fills. "Speichern" writes the version and module lists as a text file.
//
// Use: create a TqzAboutDialog, fill Info and Impress as needed, Execute.

#include "base/localize/gui/qzLocalizedForm.h"
#include "base/qzArgs.h"

#include <QDialog>
#include <QObject>
#include <QStringList>

#include <memory>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;

class TqzAboutBox : public qz::TLocalizedFormOf<QDialog> {
    Q_OBJECT
public:
    explicit TqzAboutBox(QWidget* parent = nullptr);
    ~TqzAboutBox() override;

    void AddCredits(const QString& line);
    void AddExtendedInfo(const QString& format, const qz::Args& args = qz::Args());

    // Rebuilds the module list (on every show and when the check box changes).
    void FillModuleList();
    // The text that "Speichern" writes.
    QString ExportText() const;
    // Writes ExportText to the file in Windows-1252 (EFileError when it cannot be written).
    void SaveToFile(const QString& fileName) const;

    // The most modules listed.
    static constexpr int kMaxModules = 1024;

    // The controls, as the window names them.
    QLabel* icon;
    QLabel* lbRodezidtion;
    QLabel* splashimage;
    QTabWidget* pages;
    QTreeWidget* tl_BaseInfo;
    QCheckBox* cbAllModules;
    QTreeWidget* tl_Modules;
    QPlainTextEdit* memoCredits;
    QPlainTextEdit* memoExtendedInfo;
    QPushButton* btnSave;
    QPushButton* btnOk;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void FormCreate();
    void LoadSplashImage();
    void SaveClicked();
};

class TqzAboutDialog : public QObject {
    Q_OBJECT
public:
    explicit TqzAboutDialog(QObject* owner = nullptr);
    ~TqzAboutDialog() override;

    // Shows the about window modally (centred on `parent`, the active window when none); true.
    bool Execute(QWidget* parent = nullptr);

    QStringList Info() const;
    void SetInfo(const QStringList& lines);
    QStringList Impress() const;
    void SetImpress(const QStringList& lines);

    TqzAboutBox* Dialog() const { return FDialog.get(); }

private:
    std::unique_ptr<TqzAboutBox> FDialog;
};
