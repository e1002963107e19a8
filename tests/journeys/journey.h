#pragma once

// The journeys: each starts a real program the way its main does (its start-up function, its main
// window) on a virtual X display of its own, with fresh user folders, next to real peers the test
// starts, and drives the windows through their widgets as a user does: mouse clicks on tree items,
// buttons and tabs, keys typed into fields, and the real Qt dialogs answered by clicking their
// buttons. Each step leaves a picture of the whole screen in the journey's folder of the build
// (QZ_JOURNEY_SHOTS), so the tour of the suite can be looked at after any change.
//
// The program runs inside the journey's process (its start-up function is a library): the test
// then reaches every widget directly, and no automation hook has to be built into the programs.
// The peers (device simulator, sshd, broker, module simulator) are processes of their own.

#include <QApplication>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;
class QAbstractButton;
class QAction;
class QComboBox;

namespace journey {

// Gives the process what a fresh desktop session has: a virtual X display (Xvfb, ended with the
// object), and empty home and XDG folders (also the program folders' roots) that stay for the
// whole journey, so a second start of the program finds what the first one left. Made in main,
// before the application object.
class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }
    // The fresh home folder.
    const QString& home() const { return m_home; }

private:
    QString m_error;
    QString m_home;
    long m_xvfbPid = 0;
};

Session& session();

// Runs the calling test again in a child process with a network (loopback only) and a mount
// namespace of its own, the session's home shared, and a small disk (tmpfs of `kilobytes`) mounted
// on `folder` below that home. Returns true in the child, which goes on with the test; false in
// the parent, which has taken over the child's result (and returns at once).
bool enterOwnNamespaceWithSmallDisk(const QString& folder, int kilobytes);

// Pictures of the steps: "<QZ_JOURNEY_SHOTS>/<nn>-<name>.png" (nothing when the variable is unset).
void shot(const QString& name);
// The folder of the pictures and the journey's other outputs (a temporary folder without it).
QString outputFolder();

// Runs the event loop until `done` holds or `ms` passed.
bool waitFor(const std::function<bool()>& done, int ms = 10000);
// Lets the event loop turn for `ms`.
void settle(int ms = 100);

// Whether a modal window is one the user answers: a message box or a file dialog (not the wait
// window that shows while work runs).
bool isPrompt(QWidget* modal);

// Answers the next modal dialog that comes up and that `accepts` takes (by default a message box
// or a file dialog): once it shows, its picture is taken as `shotName` and `answer` gets it. The
// dialog's text is kept.
class ModalAnswer {
public:
    ModalAnswer(QString shotName, std::function<void(QWidget*)> answer, int timeoutMs = 20000,
        std::function<bool(QWidget*)> accepts = isPrompt);
    ~ModalAnswer();
    bool answered() const;
    // The text of the message box answered (empty for other dialogs).
    QString text() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// An answer that clicks the button of a message box with this standard button (QMessageBox::Yes...).
std::function<void(QWidget*)> clickStandardButton(int standardButton);
// An answer that types the path into a file dialog and accepts it.
std::function<void(QWidget*)> chooseFile(const QString& path);

// Mouse and keyboard, as the user.
void click(QWidget* w);
void click(QAbstractButton* b);
// The action's button on a tool bar below `root` (its menu entry when it has no visible button).
void clickAction(QWidget* root, QAction* action);
void clickItem(QTreeWidget* tree, QTreeWidgetItem* item, bool doubleClick = false);
// Replaces the text of a line edit by typing, then presses Enter.
void typeInto(QLineEdit* edit, const QString& text);
// Opens the drop-down list of the combo box with a click and picks the entry with this text with the
// arrow keys and Enter.
// Returns false when there is no such entry.
bool chooseInCombo(QComboBox* combo, const QString& text);

// The visible button below `root` whose text (without its '&') is `text`: push buttons, tool bar
// buttons and dialog buttons.
QAbstractButton* buttonWithText(QWidget* root, const QString& text);
// Clicks the button, whose menu then pops up, and clicks the menu's entry with this text (taking
// the menu's picture as `shotName` first). False when no such entry showed.
bool chooseFromMenuButton(QAbstractButton* button, const QString& entry, const QString& shotName);

// The field a form layout shows beside the label with this text (the label's buddy).
QWidget* fieldBesideLabel(QWidget* root, const QString& labelText);

template <class T> T* fieldBeside(QWidget* root, const QString& labelText)
{
    return qobject_cast<T*>(fieldBesideLabel(root, labelText));
}

} // namespace journey

// The journey binary's main: the session first, then the program's application object, then the
// tests. `AppClass` is the program's own application class.
#define QZ_JOURNEY_MAIN(AppClass)                                                                                      \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        ::testing::InitGoogleTest(&argc, argv);                                                                        \
        if (!journey::session().ok()) {                                                                                \
            fprintf(stderr, "journey: %s\n", qPrintable(journey::session().error()));                                  \
            return 1;                                                                                                  \
        }                                                                                                              \
        AppClass app(argc, argv);                                                                                      \
        return RUN_ALL_TESTS();                                                                                        \
    }
