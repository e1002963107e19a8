/*
 * Shows message boxes, questions, text inputs and file dialogs through Qt, or answers them from a
 * prepared script without opening a window. prompts() reads one process-wide pointer on each call
 * and falls back to a static Qt implementation while it is null; setPrompts and the scope guard
 * change that pointer. The save dialog with a suffix is built from virtual calls, so its logic
 * serves both implementations. Scripted requests that need an answer pass through take(), which
 * records the call before it looks for a fitting answer.
 */
#include "platform/widgets/qzPrompts.h"

#include "platform/widgets/qzWidgetKit.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

namespace qz {

Prompts::~Prompts() = default;

QString Prompts::saveFileNameCompleting(
    QWidget* parent, const QString& title, const QString& dir, const QString& filter, const QString&)
{
    // The suffix is dropped here, so an implementation that does not override this method hands
    // back the bare name and saveFileNameWithSuffix appends the suffix itself.
    return saveFileName(parent, title, dir, filter);
}

QString Prompts::saveFileNameWithSuffix(
    QWidget* parent, const QString& title, const QString& dir, const QString& filter, const QString& suffix)
{
    QString path = saveFileNameCompleting(parent, title, dir, filter, suffix);
    // QFileInfo::suffix() is the part after the last dot: with suffix "txt", "bericht" goes on to
    // become "bericht.txt", while "bericht.v2" counts as complete and is returned as it is.
    if (path.isEmpty() || suffix.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    // The dialog asked about the name as typed, not about the one that is written.
    path += QLatin1Char('.') + suffix;
    if (QFileInfo::exists(path)) {
        const QString text = widgetkit::tr("Die Datei \"%1\" ist bereits vorhanden.\nSoll sie ersetzt werden?")
                                 .arg(QDir::toNativeSeparators(path));
        // No is the default and also what closing the box gives, so an existing file is kept
        // unless the user explicitly chooses Yes.
        if (question(parent, title, text, pbYes | pbNo, pbNo) != pbYes)
            return {};
    }
    return path;
}

// buttons is a bit mask: pbYes | pbNo is 12, which lacks bit 2 (pbCancel) but has bit 8, so the
// answer is pbNo. The final pbOk is not checked against the mask.
PromptButton closedAnswer(PromptButtons buttons)
{
    if (buttons & pbCancel)
        return pbCancel;
    if (buttons & pbNo)
        return pbNo;
    return pbOk;
}

namespace {

QString titleOr(const QString& title)
{
    return title.isEmpty() ? QApplication::applicationDisplayName() : title;
}

struct ButtonMap {
    PromptButton ours;
    QMessageBox::StandardButton qt;
};
// Read in both directions by QtPrompts::question: offered bits to Qt buttons, and the clicked Qt
// button back. A new PromptButton needs a row here, or it is neither shown nor returned.
constexpr ButtonMap kButtons[] = {
    { pbOk, QMessageBox::Ok },
    { pbCancel, QMessageBox::Cancel },
    { pbYes, QMessageBox::Yes },
    { pbNo, QMessageBox::No },
    { pbAbort, QMessageBox::Abort },
    { pbRetry, QMessageBox::Retry },
    { pbIgnore, QMessageBox::Ignore },
};

Prompts* g_installed = nullptr; // not owned

// Shows a message box whose text is plain text: messages often carry what a device, a server or a
// file sent (file names, states), and markup in it must never become a link or formatting.
QMessageBox::StandardButton showPlainMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
    const QString& text, QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, titleOr(title), text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace

void QtPrompts::message(QWidget* parent, MessageKind kind, const QString& title, const QString& text)
{
    switch (kind) {
    case MessageKind::Information:
        showPlainMessageBox(parent, QMessageBox::Information, title, text, QMessageBox::Ok, QMessageBox::Ok);
        break;
    case MessageKind::Warning:
        showPlainMessageBox(parent, QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::Ok);
        break;
    case MessageKind::Error:
        showPlainMessageBox(parent, QMessageBox::Critical, title, text, QMessageBox::Ok, QMessageBox::Ok);
        break;
    }
}

PromptButton QtPrompts::question(
    QWidget* parent, const QString& title, const QString& text, PromptButtons buttons, PromptButton defaultButton)
{
    QMessageBox::StandardButtons qtButtons;
    QMessageBox::StandardButton qtDefault = QMessageBox::NoButton;
    // The mask is tested bit by bit, the default by equality because it is a single button. pbNone
    // matches no row and leaves the default to Qt.
    for (const auto& b : kButtons) {
        if (buttons & b.ours)
            qtButtons |= b.qt;
        if (defaultButton == b.ours)
            qtDefault = b.qt;
    }
    const auto chosen = showPlainMessageBox(parent, QMessageBox::Question, title, text, qtButtons, qtDefault);
    for (const auto& b : kButtons)
        if (chosen == b.qt)
            return b.ours;
    return closedAnswer(buttons);
}

bool QtPrompts::inputText(QWidget* parent, const QString& title, const QString& label, QString& value, bool password)
{
    QInputDialog dialog(parent);
    dialog.setWindowTitle(titleOr(title));
    // Must come before the loop over the labels: QInputDialog creates its QLabel on demand, and
    // the loop can only change a label that exists.
    dialog.setLabelText(label);
    dialog.setTextEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
    dialog.setTextValue(value);
    // The label may name what a device sent: plain text, as in the message boxes.
    for (QLabel* l : dialog.findChildren<QLabel*>())
        l->setTextFormat(Qt::PlainText);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    value = dialog.textValue();
    return true;
}

QString QtPrompts::openFileName(QWidget* parent, const QString& title, const QString& dir, const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, title, dir, filter);
}

QStringList QtPrompts::openFileNames(QWidget* parent, const QString& title, const QString& dir, const QString& filter)
{
    return QFileDialog::getOpenFileNames(parent, title, dir, filter);
}

QString QtPrompts::saveFileName(QWidget* parent, const QString& title, const QString& dir, const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, title, dir, filter);
}

QString QtPrompts::saveFileNameCompleting(
    QWidget* parent, const QString& title, const QString& dir, const QString& filter, const QString& suffix)
{
    // A dialog object is needed because the static getSaveFileName takes no default suffix. The
    // completed name comes back with its extension, so saveFileNameWithSuffix returns it without a
    // second question.
    QFileDialog dialog(parent, title, dir, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

QString QtPrompts::existingDirectory(QWidget* parent, const QString& title, const QString& dir)
{
    return QFileDialog::getExistingDirectory(parent, title, dir);
}

Prompts& prompts()
{
    static QtPrompts qtPrompts;
    // Decided at each call, so a reference kept across setPrompts or a ScopedPrompts may no longer
    // be the one in use.
    return g_installed ? *g_installed : qtPrompts;
}

void setPrompts(Prompts* p)
{
    g_installed = p;
}

// Guards nest like a stack: each keeps the pointer it found, null included, so they must end in
// reverse order. p has to outlive the guard.
ScopedPrompts::ScopedPrompts(Prompts& p)
    : m_previous(g_installed)
{
    g_installed = &p;
}

ScopedPrompts::~ScopedPrompts()
{
    g_installed = m_previous;
}

// --- ScriptedPrompts ---

ScriptedPrompts& ScriptedPrompts::answerQuestion(PromptButton b)
{
    m_script.push_back({ AnswerKind::Question, b, true, {} });
    return *this;
}

ScriptedPrompts& ScriptedPrompts::answerInput(const QString& text)
{
    m_script.push_back({ AnswerKind::Input, pbNone, true, { text } });
    return *this;
}

ScriptedPrompts& ScriptedPrompts::cancelInput()
{
    // A scripted cancel is a real entry: take() finds and removes it, so the call is not listed as
    // unexpected, and `accepted` makes inputText return false.
    m_script.push_back({ AnswerKind::Input, pbNone, false, {} });
    return *this;
}

ScriptedPrompts& ScriptedPrompts::answerFile(const QString& path)
{
    m_script.push_back({ AnswerKind::File, pbNone, true, { path } });
    return *this;
}

ScriptedPrompts& ScriptedPrompts::answerFiles(const QStringList& paths)
{
    m_script.push_back({ AnswerKind::Files, pbNone, true, paths });
    return *this;
}

ScriptedPrompts& ScriptedPrompts::answerDirectory(const QString& path)
{
    m_script.push_back({ AnswerKind::Directory, pbNone, true, { path } });
    return *this;
}

QStringList ScriptedPrompts::texts(CallKind kind) const
{
    // File and directory calls are recorded with an empty text, so for those kinds the list holds
    // one empty string per call.
    QStringList out;
    for (const auto& c : m_calls)
        if (c.kind == kind)
            out << c.text;
    return out;
}

void ScriptedPrompts::clear()
{
    m_script.clear();
    m_calls.clear();
    m_unexpected.clear();
}

bool ScriptedPrompts::take(AnswerKind kind, const Call& call, Answer& out)
{
    m_calls << call;
    // An answer of another kind stays at the front. If a Question is scripted and a file dialog
    // comes first, the dialog counts as cancelled and the Question still waits for the next
    // question.
    if (m_script.empty() || m_script.front().kind != kind) {
        m_unexpected << QStringLiteral("%1: %2").arg(call.title, call.text);
        return false;
    }
    out = m_script.front();
    m_script.pop_front();
    return true;
}

void ScriptedPrompts::message(QWidget*, MessageKind kind, const QString& title, const QString& text)
{
    Call c { CallKind::Message, kind, title, text, {}, {} };
    m_calls << c; // a message needs no answer
}

PromptButton ScriptedPrompts::question(
    QWidget*, const QString& title, const QString& text, PromptButtons buttons, PromptButton)
{
    Answer a;
    // The caller's default button plays no part here; the fallback depends on the offered buttons
    // alone.
    if (!take(AnswerKind::Question, { CallKind::Question, MessageKind::Information, title, text, {}, {} }, a))
        return closedAnswer(buttons);
    return a.button;
}

bool ScriptedPrompts::inputText(QWidget*, const QString& title, const QString& label, QString& value, bool)
{
    Answer a;
    if (!take(AnswerKind::Input, { CallKind::Input, MessageKind::Information, title, label, {}, {} }, a) || !a.accepted)
        return false;
    value = a.texts.value(0);
    return true;
}

QString ScriptedPrompts::openFileName(QWidget*, const QString& title, const QString& dir, const QString& filter)
{
    Answer a;
    if (!take(AnswerKind::File, { CallKind::OpenFile, MessageKind::Information, title, {}, dir, filter }, a))
        return {};
    return a.texts.value(0);
}

QStringList ScriptedPrompts::openFileNames(QWidget*, const QString& title, const QString& dir, const QString& filter)
{
    Answer a;
    if (!take(AnswerKind::Files, { CallKind::OpenFiles, MessageKind::Information, title, {}, dir, filter }, a))
        return {};
    return a.texts;
}

QString ScriptedPrompts::saveFileName(QWidget*, const QString& title, const QString& dir, const QString& filter)
{
    // Under saveFileNameWithSuffix one File answer may not be enough: "bericht" with suffix "txt"
    // also needs a Question answer next if "bericht.txt" exists, otherwise pbNo is assumed and the
    // result is empty.
    Answer a;
    if (!take(AnswerKind::File, { CallKind::SaveFile, MessageKind::Information, title, {}, dir, filter }, a))
        return {};
    return a.texts.value(0);
}

QString ScriptedPrompts::existingDirectory(QWidget*, const QString& title, const QString& dir)
{
    Answer a;
    if (!take(AnswerKind::Directory, { CallKind::Directory, MessageKind::Information, title, {}, dir, {} }, a))
        return {};
    return a.texts.value(0);
}

} // namespace qz
