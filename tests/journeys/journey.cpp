/*
 * Runs GUI tests as a user would work: with a private home folder, an X server of its own, real
 * mouse clicks and typed keys. The session prepares folders and environment, and it has to exist
 * before the QApplication, because Qt reads the display and platform variables when that is
 * constructed. Modal dialogs and menus block the call that opens them in a nested event loop, so
 * their answers are armed beforehand and delivered by timers. The waiting helpers run event loops
 * too, which keeps those timers and repaints going. Pictures are numbered by one counter that
 * carries on from the files already in the output folder.
 */
#include "journeys/journey.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace journey {

namespace {

// Created only when no home is handed down, and removed with its contents at exit. The session's
// constructor is what first calls it, so it is destroyed after the session, when the X server has
// already ended.
QTemporaryDir& homeDir()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/qz-journey.XXXXXX"));
    return dir;
}

// Starts Xvfb on a display it picks itself (-displayfd), so that journeys running side by side
// never race for a display number. The server ends with this process, even when the process
// aborts, and keeps none of its output pipes open (ctest waits for them). Returns the display
// number, or -1.
int startXvfb(long& pid, QString& error)
{
    int fds[2];
    if (pipe(fds) != 0) {
        error = QStringLiteral("pipe failed");
        return -1;
    }
    // Taken before the fork: if the parent dies before prctl takes effect, the death signal never
    // comes, and the child notices by its changed parent id.
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
        error = QStringLiteral("fork failed");
        return -1;
    }
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(1);
        close(fds[0]);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        // The write end stays open across exec, as pipe() sets no close-on-exec flag, so its
        // number can be handed to Xvfb.
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1440x900x24", "-nolisten", "tcp", "-noreset",
            static_cast<char*>(nullptr));
        // Reached only if exec failed. _exit skips the exit handlers and buffered output the child
        // copied from its parent.
        _exit(127);
    }
    // The parent must drop its own write end. Otherwise the read below would never see the end of
    // the pipe when Xvfb fails to start.
    close(fds[1]);
    // Set before the display is known, so that the session's destructor can end and reap the child
    // even if the read yields nothing.
    pid = child;
    std::string text;
    char c = 0;
    // Blocks until the server has written its number and a newline, so "99\n" gives display 99. If
    // the child exits first, the pipe closes and the text stays empty.
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        text += c;
    close(fds[0]);
    if (text.empty()) {
        error = QStringLiteral("Xvfb could not be started or did not tell its display (is xvfb installed?)");
        return -1;
    }
    return std::atoi(text.c_str());
}

int g_shotNumber = 0;

} // namespace

// Does its work in order: home, folders, server, display variables. On failure it stores the
// reason in m_error and returns early, leaving the later variables untouched.
Session::Session()
{
    // A journey that goes on in a child process shares its parent's home.
    m_home = qEnvironmentVariable("QZ_JOURNEY_HOME");
    if (m_home.isEmpty()) {
        if (!homeDir().isValid()) {
            m_error = QStringLiteral("no temporary folder");
            return;
        }
        m_home = homeDir().path();
    }
    // An empty `sub` stands for the home folder itself. The folder is created before the variable
    // names it.
    auto set = [&](const char* name, const QString& sub) {
        const QString path = sub.isEmpty() ? m_home : m_home + QLatin1Char('/') + sub;
        QDir().mkpath(path);
        qputenv(name, QFile::encodeName(path));
    };
    set("HOME", {});
    set("XDG_CONFIG_HOME", QStringLiteral(".config"));
    set("XDG_DATA_HOME", QStringLiteral(".local/share"));
    set("XDG_CACHE_HOME", QStringLiteral(".cache"));
    set("XDG_STATE_HOME", QStringLiteral(".local/state"));
    set("XDG_RUNTIME_DIR", QStringLiteral("runtime"));
    // The machine-wide settings of a fresh machine (the serial ports it knows among them).
    set("QZ_MACHINE_CONFIG", QStringLiteral("machine"));
    // The XDG rules want the runtime folder open to its owner alone, and Qt complains about other
    // permissions.
    QFile::setPermissions(
        m_home + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Values inherited from the calling shell would otherwise lead the journey out of its own
    // home.
    for (const char* name : { "QZ_ROAMING_DATA", "QZ_LOCAL_DATA", "QZ_COMMON_DATA", "QZ_DOCUMENTS", "QZ_PUBLIC_DOCS" })
        qunsetenv(name);
    const int display = startXvfb(m_xvfbPid, m_error);
    if (display < 0)
        return;
    qputenv("DISPLAY", QByteArray(":") + QByteArray::number(display));
    qunsetenv("WAYLAND_DISPLAY");
    qputenv("QT_QPA_PLATFORM", "xcb");
    // The same look on every machine: no desktop theme, no animations.
    qputenv("QT_QPA_PLATFORMTHEME", "");
    qputenv("QT_STYLE_OVERRIDE", "Fusion");
}

Session::~Session()
{
    if (m_xvfbPid > 0) {
        kill(pid_t(m_xvfbPid), SIGTERM);
        int status = 0;
        // Reaps the server, so no zombie is left and it is gone before the temporary home is
        // removed.
        waitpid(pid_t(m_xvfbPid), &status, 0);
    }
}

// Returns true only in the child process, where the test body should go on. The parent runs this
// same test again through --gtest_filter inside new network and mount namespaces, reports the
// outcome and returns false, so the caller must then leave the test.
bool enterOwnNamespaceWithSmallDisk(const QString& folder, int kilobytes)
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString name
        = QString::fromLatin1(info->test_suite_name()) + QLatin1Char('.') + QString::fromLatin1(info->name());
    if (qEnvironmentVariable("QZ_JOURNEY_CHILD") == name)
        return true;
    // The folder has to exist to serve as the mount point.
    QDir().mkpath(folder);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QZ_JOURNEY_CHILD"), name);
    env.insert(QStringLiteral("QZ_JOURNEY_HOME"), session().home());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // A new network namespace starts with its loopback down, hence the ip call. The folder arrives
    // as $0 and the program with its filter as "$@", so paths with blanks need no quoting in the
    // script. With 64 kilobytes the option reads size=64k. Private propagation keeps the mount
    // from showing outside.
    child.start(QStringLiteral("unshare"),
        { QStringLiteral("--net"), QStringLiteral("--mount"), QStringLiteral("--propagation"),
            QStringLiteral("private"), QStringLiteral("sh"), QStringLiteral("-c"),
            QStringLiteral("ip link set lo up && mount -t tmpfs -o size=%1k tmpfs \"$0\" && exec \"$@\"")
                .arg(kilobytes),
            folder, QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=") + name });
    if (!child.waitForStarted(10000) || !child.waitForFinished(300000)) {
        ADD_FAILURE() << "the journey did not run in its own namespaces";
        return false;
    }
    const QByteArray out = child.readAll();
    // The child's output is passed on before its result is judged, so its own failures appear
    // above the parent's message.
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        ADD_FAILURE() << "the journey failed in its own namespaces (see above)";
    return false;
}

Session& session()
{
    static Session s;
    return s;
}

QString outputFolder()
{
    QString dir = qEnvironmentVariable("QZ_JOURNEY_SHOTS");
    if (dir.isEmpty())
        dir = session().home() + QStringLiteral("/journey-out");
    static bool checked = false;
    if (!checked) {
        checked = true;
        // The pictures of an earlier run would mix with this run's. A journey that goes on in a
        // child process (a network of its own) keeps its parent's pictures and numbers on.
        QDir old(dir);
        if (qEnvironmentVariableIsEmpty("QZ_JOURNEY_SHOTS_STARTED")) {
            for (const QString& f : old.entryList({ QStringLiteral("*.png") }, QDir::Files))
                old.remove(f);
            // Kept in the environment, not in a variable, so that a child process inherits it and
            // leaves the pictures alone.
            qputenv("QZ_JOURNEY_SHOTS_STARTED", "1");
        }
        // With three pictures in the folder, the next one gets number 04.
        g_shotNumber = int(old.entryList({ QStringLiteral("*.png") }, QDir::Files).size());
    }
    QDir().mkpath(dir);
    return dir;
}

void shot(const QString& name)
{
    if (qEnvironmentVariableIsEmpty("QZ_JOURNEY_SHOTS"))
        return;
    // Gives pending repaints time to reach the screen.
    settle(150);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Window 0 is the whole screen, so open dialogs and menus are in the picture.
    const QPixmap pixmap = screen->grabWindow(0);
    // Must come before the counter is raised below, because the first call sets that counter from
    // the files in the folder.
    const QString dir = outputFolder();
    const QString file = QStringLiteral("%1/%2-%3.png").arg(dir).arg(++g_shotNumber, 2, 10, QLatin1Char('0')).arg(name);
    pixmap.save(file);
}

// The condition is tested before any event is processed, so one that already holds returns at
// once. Each turn then runs the event loop for about 10 ms.
bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Runs the event loop for the given time, so timers and repaints go on where a plain sleep would
// hold them up.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Has the signature of the `accepts` filter of ModalAnswer and can be passed as one.
bool isPrompt(QWidget* modal)
{
    return qobject_cast<QMessageBox*>(modal) || qobject_cast<QFileDialog*>(modal);
}

// Shared by the ModalAnswer and its pending callbacks, so an answer already under way can outlive
// the object that armed it.
struct ModalAnswer::State {
    QString shotName;
    std::function<void(QWidget*)> answer;
    std::function<bool(QWidget*)> accepts;
    QPointer<QWidget> before;
    QTimer timer;
    QElapsedTimer clock;
    int timeoutMs = 0;
    bool answered = false;
    QString text;
};

// Create it before the action that opens the dialog, since that action may not return until the
// dialog closes. Every 50 ms the timer looks for a new visible modal widget that `accepts`, if
// given, agrees to; the first match is answered once.
ModalAnswer::ModalAnswer(
    QString shotName, std::function<void(QWidget*)> answer, int timeoutMs, std::function<bool(QWidget*)> accepts)
    : m_state(std::make_shared<State>())
{
    m_state->shotName = std::move(shotName);
    m_state->answer = std::move(answer);
    m_state->accepts = std::move(accepts);
    // A dialog that is already open is remembered, so that it is not mistaken for the awaited one.
    m_state->before = QApplication::activeModalWidget();
    m_state->timeoutMs = timeoutMs;
    m_state->clock.start();
    m_state->timer.setInterval(50);
    // The state owns the timer whose connection owns this callback; a strong pointer here would
    // form a cycle and the state would never be freed.
    std::weak_ptr<State> weak = m_state;
    QObject::connect(&m_state->timer, &QTimer::timeout, [weak] {
        auto s = weak.lock();
        if (!s || s->answered)
            return;
        if (s->clock.elapsed() > s->timeoutMs) {
            s->timer.stop();
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == s->before || !modal->isVisible() || (s->accepts && !s->accepts(modal)))
            return;
        // Set when the dialog is found, about 200 ms before it is answered. Callers that need the
        // effect of the click must wait for that effect itself.
        s->answered = true;
        s->timer.stop();
        // Read now, while the box exists, so text() still works after it has closed. Other dialogs
        // leave it empty.
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            s->text = box->text();
        // The picture and the click run after this timer's turn: the dialog is drawn by then.
        QTimer::singleShot(200, modal, [s, modal] {
            shot(s->shotName);
            s->answer(modal);
        });
    });
    m_state->timer.start();
}

ModalAnswer::~ModalAnswer()
{
    // Ends the search only. An answer already scheduled holds the state and still runs, unless the
    // dialog is gone.
    m_state->timer.stop();
}

bool ModalAnswer::answered() const
{
    return m_state->answered;
}

QString ModalAnswer::text() const
{
    return m_state->text;
}

// If the widget is no message box or lacks the button, it is closed, so that its modal loop ends
// and the test does not hang.
std::function<void(QWidget*)> clickStandardButton(int standardButton)
{
    return [standardButton](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QAbstractButton* b = box ? box->button(QMessageBox::StandardButton(standardButton)) : nullptr;
        if (b)
            QTest::mouseClick(b, Qt::LeftButton);
        else
            w->close();
    };
}

std::function<void(QWidget*)> chooseFile(const QString& path)
{
    return [path](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog) {
            w->close();
            return;
        }
        // This is the object name of the name field in Qt's own file dialog. Without that field
        // the file is selected through the API.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (name) {
            name->selectAll();
            for (const QChar c : path)
                QTest::sendKeyEvent(QTest::Click, name, Qt::Key_unknown, QString(c), Qt::NoModifier);
            settle(100);
            shot(QStringLiteral("file-dialog-filled"));
            QTest::keyClick(name, Qt::Key_Return);
        } else {
            dialog->selectFile(path);
            // accept() is protected in QFileDialog, so it is called through the meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        }
    };
}

void click(QWidget* w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

void click(QAbstractButton* b)
{
    QTest::mouseClick(b, Qt::LeftButton);
}

// Prefers a real click on a visible, enabled tool bar button, and triggers the action directly if
// there is none.
void clickAction(QWidget* root, QAction* action)
{
    for (QToolBar* bar : root->findChildren<QToolBar*>()) {
        QWidget* button = bar->widgetForAction(action);
        if (button && button->isVisible() && button->isEnabled()) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
    // Menu entries (and buttons hidden in a tool bar's overflow) are chosen from their menu.
    action->trigger();
}

void clickItem(QTreeWidget* tree, QTreeWidgetItem* item, bool doubleClick)
{
    // The item must be scrolled into view first; its rectangle is in viewport coordinates, which
    // is why the clicks go to the viewport.
    tree->scrollToItem(item);
    const QPoint at = tree->visualItemRect(item).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    if (doubleClick)
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
}

void typeInto(QLineEdit* edit, const QString& text)
{
    edit->setFocus(Qt::MouseFocusReason);
    QTest::mouseClick(edit, Qt::LeftButton);
    // The old text is removed even if `text` is empty, which leaves the field empty.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    // Key by key with its text (QTest::keyClicks knows ASCII only).
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    // Enter makes the line edit report that editing has finished, for handlers that act only then.
    QTest::keyClick(edit, Qt::Key_Return);
}

// Returns false for a null combo box, an unknown text, or a list that does not open or close in
// time. From row 1 to row 4 it presses Down three times; the step limit of count + 1 stops the
// loop if the row cannot be reached.
bool chooseInCombo(QComboBox* combo, const QString& text)
{
    const int index = combo ? combo->findText(text) : -1;
    if (index < 0)
        return false;
    QTest::mouseClick(combo, Qt::LeftButton, {}, combo->rect().center());
    QAbstractItemView* list = combo->view();
    if (!waitFor([&] { return list->isVisible(); }, 3000))
        return false;
    // Down the list with the arrow keys to the entry, then Enter, as on the keyboard.
    for (int guard = 0; list->currentIndex().row() != index && guard < combo->count() + 1; ++guard)
        QTest::keyClick(list, list->currentIndex().row() < index ? Qt::Key_Down : Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Return);
    return waitFor([&] { return !list->isVisible() && combo->currentIndex() == index; }, 3000);
}

// The shortcut mark is ignored, so "&Open" matches "Open". text() returns a copy, so the button
// keeps its own.
QAbstractButton* buttonWithText(QWidget* root, const QString& text)
{
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
        if (b->isVisible() && b->text().remove(QLatin1Char('&')) == text)
            return b;
    return nullptr;
}

// Returns true once the entry was found and its click scheduled, and false for a null button or if
// no visible, enabled entry matches within 20 seconds.
bool chooseFromMenuButton(QAbstractButton* button, const QString& entry, const QString& shotName)
{
    if (!button)
        return false;
    // The menu runs a loop of its own once the press opens it: the entry is clicked from a timer.
    auto chosen = std::make_shared<bool>(false);
    QTimer poll;
    poll.setInterval(50);
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&poll, &QTimer::timeout, [&poll, &clock, chosen, entry, shotName] {
        if (clock.elapsed() > 20000) {
            poll.stop();
            // Closing the menu ends its loop, so that the blocked click on the button can return.
            if (auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
                open->close();
            return;
        }
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        for (QAction* a : menu->actions())
            if (a->isVisible() && a->isEnabled() && a->text().remove(QLatin1Char('&')) == entry) {
                // Stopped before the click is scheduled, so that a later tick cannot choose the
                // entry a second time.
                poll.stop();
                *chosen = true;
                QTimer::singleShot(150, menu, [menu, a, shotName] {
                    shot(shotName);
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                });
                return;
            }
    });
    poll.start();
    QTest::mouseClick(button, Qt::LeftButton);
    // Covers a menu that opens without blocking the click: the loop here lets the poll run, and
    // waits until the popup has closed.
    waitFor([&] { return *chosen && !QApplication::activePopupWidget(); }, 20000);
    poll.stop();
    return *chosen;
}

// Works only for labels tied to their field with setBuddy. The text must match exactly, including
// any "&", unlike in buttonWithText.
QWidget* fieldBesideLabel(QWidget* root, const QString& labelText)
{
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->text() == labelText && label->buddy())
            return label->buddy();
    return nullptr;
}

} // namespace journey
