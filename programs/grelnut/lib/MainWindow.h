#pragma once

// The checker's one window: a path, a button to choose the file, a button to check it and the
// maker's logo. Every dialog goes through grelnut::Prompts, so tests drive the window headless.

#include "programs/grelnut/lib/dbcCheck.h"
#include "programs/grelnut/lib/grelnutPrompts.h"

#include <QMainWindow>

#include <memory>

class QLineEdit;
class QPushButton;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // prompts: the dialogs and the browser; the real ones when null.
    explicit MainWindow(std::unique_ptr<grelnut::Prompts> prompts = nullptr, QWidget* parent = nullptr);
    ~MainWindow() override;

private Q_SLOTS:
    // Connected by name: "DBC - Datei auswählen", "Prüfen" and the logo.
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();
    void on_pushButton_3_clicked();

public:
    // The detail text of the failure box: the file and its first reasons.
    static QString failureDetail(const QString& path, const QStringList& reasons);

private:
    struct Ui {
        QWidget* centralWidget = nullptr;
        QLineEdit* lineEdit = nullptr;
        QPushButton* pushButton = nullptr;
        QPushButton* pushButton_2 = nullptr;
        QPushButton* pushButton_3 = nullptr;
    };

    void setupUi();
    void check();
    void offerLog(const QString& path, const grelnut::DbcCheckResult& result);
    void saveLog(const QString& logPath, const QByteArray& log, const QString& target);

    Ui ui; // the widgets belong to the window
    std::unique_ptr<grelnut::Prompts> prompts_;
};
