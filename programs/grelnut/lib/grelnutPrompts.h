#pragma once

// What the checker's window asks of the user and of the desktop, behind one interface, so that
// tests answer the dialogs themselves and the window runs headless.

#include <QString>

#include <memory>

class QCoreApplication;
class QMessageBox;
class QTranslator;
class QUrl;
class QWidget;

namespace grelnut {

class Prompts {
public:
    enum class Icon { None, Information, Warning, Critical };

    virtual ~Prompts() = default;

    // The chosen path, empty when the dialog was cancelled.
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
        = 0;
    // Asks before an existing file is replaced; empty when cancelled.
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
        = 0;
    // A message with an OK button.
    virtual void message(QWidget* parent, Icon icon, const QString& title, const QString& text) = 0;
    // A question with the buttons Yes and No; true for Yes. `detail`, when not empty, is the box's
    // detail text (shown on "Details...").
    virtual bool question(QWidget* parent, const QString& title, const QString& text, const QString& detail) = 0;
    // Opens an address in the system's web browser.
    virtual void openUrl(const QUrl& url) = 0;
};

// The real dialogs of Qt and the desktop's browser.
class DialogPrompts : public Prompts {
public:
    QString openFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override;
    QString saveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override;
    void message(QWidget* parent, Icon icon, const QString& title, const QString& text) override;
    bool question(QWidget* parent, const QString& title, const QString& text, const QString& detail) override;
    void openUrl(const QUrl& url) override;
};

// The question box of DialogPrompts::question: the buttons Yes and No, labelled "Ja" and "Nein"
// through the translation, and the detail text when there is one.
std::unique_ptr<QMessageBox> makeQuestionBox(
    QWidget* parent, const QString& title, const QString& text, const QString& detail = {});

// Installs Qt's own German texts (file dialogs, standard buttons) into the application, which owns
// the catalogue; null when Qt has none.
QTranslator* installQtGerman(QCoreApplication& app);

} // namespace grelnut
