/*
 * Answers the window's requests with real Qt dialogs and the desktop's browser, and loads Qt's
 * German catalogue. The dialogs are modal: each call returns once the user has answered. The
 * question box is built in a function of its own, apart from running it, so it can be examined
 * without being shown.
 */
#include "programs/grelnut/lib/grelnutPrompts.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <QUrl>

namespace grelnut {

QString DialogPrompts::openFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString DialogPrompts::saveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

void DialogPrompts::message(QWidget* parent, Icon icon, const QString& title, const QString& text)
{
    QMessageBox box(parent);
    // Maps the interface's own icon names to Qt's, which keeps QMessageBox out of the Prompts
    // interface.
    switch (icon) {
    case Icon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case Icon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case Icon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case Icon::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    }
    box.setWindowTitle(title);
    // Texts name files and what they hold: shown as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

bool DialogPrompts::question(QWidget* parent, const QString& title, const QString& text, const QString& detail)
{
    const auto box = makeQuestionBox(parent, title, text, detail);
    // exec returns the standard button pressed. Esc or closing the box counts as No, the only
    // button with a declining role, so the result is then false.
    return box->exec() == QMessageBox::Yes;
}

std::unique_ptr<QMessageBox> makeQuestionBox(
    QWidget* parent, const QString& title, const QString& text, const QString& detail)
{
    auto box = std::make_unique<QMessageBox>(parent);
    box->setIcon(QMessageBox::Question);
    box->setWindowTitle(title);
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setDetailedText(detail);
    // The buttons exist only from here on; button() would return null before this call, so the
    // labels must follow it.
    box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // Qt labels the standard buttons in English unless its own catalogue is loaded; the program
    // speaks German, so the buttons get our texts.
    box->button(QMessageBox::Yes)->setText(QObject::tr("Ja"));
    box->button(QMessageBox::No)->setText(QObject::tr("Nein"));
    return box;
}

QTranslator* installQtGerman(QCoreApplication& app)
{
    auto translator = std::make_unique<QTranslator>();
    // Looks for the most specific file first, such as qtbase_de_DE.qm, then for shorter names such
    // as qtbase_de.qm. When none loads, the unique_ptr frees the translator and the application
    // stays unchanged.
    if (!translator->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return nullptr;
    // The parent takes ownership before release() gives it up, so the translator is owned
    // throughout. It must stay alive while installed, because Qt keeps only the pointer.
    translator->setParent(&app);
    QTranslator* installed = translator.release(); // owned by the application
    QCoreApplication::installTranslator(installed);
    return installed;
}

void DialogPrompts::openUrl(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

} // namespace grelnut
