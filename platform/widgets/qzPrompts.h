#pragma once

// Every message box, question, input box and file dialog of the programs goes through Prompts,
// so that a headless test can answer it. The programs use the Qt dialogs (QtPrompts, the default,
// installed by each program's start-up function); a test installs ScriptedPrompts with the answers
// it wants and reads back what was asked. Nothing else installs prompts.
//
// Thread rule: prompts run on the GUI thread only. Code on another thread never calls prompts();
// it hands its message or question to the GUI thread by a queued call (errors go through
// qz::reportError, whose reporter does that).

#include <QList>
#include <QString>
#include <QStringList>

#include <deque>

class QWidget;

namespace qz {

enum class MessageKind { Information, Warning, Error };

// Buttons of a question; combine them with |.
enum PromptButton : unsigned {
    pbNone = 0,
    pbOk = 1,
    pbCancel = 2,
    pbYes = 4,
    pbNo = 8,
    pbAbort = 16,
    pbRetry = 32,
    pbIgnore = 64,
};
using PromptButtons = unsigned;

class Prompts {
public:
    virtual ~Prompts();

    virtual void message(QWidget* parent, MessageKind kind, const QString& title, const QString& text) = 0;
    // Returns the button chosen; closing the box gives pbCancel when offered, else pbNo, else pbOk.
    virtual PromptButton question(
        QWidget* parent, const QString& title, const QString& text, PromptButtons buttons, PromptButton defaultButton)
        = 0;
    // True with the entered text in `value`; false (value unchanged) when cancelled.
    virtual bool inputText(
        QWidget* parent, const QString& title, const QString& label, QString& value, bool password = false)
        = 0;
    // File dialogs: an empty result (or list) means cancelled. Filters in Qt's form
    // ("Bilder (*.png *.jpg);;Alle Dateien (*)").
    virtual QString openFileName(QWidget* parent, const QString& title, const QString& dir, const QString& filter) = 0;
    virtual QStringList openFileNames(QWidget* parent, const QString& title, const QString& dir, const QString& filter)
        = 0;
    virtual QString saveFileName(QWidget* parent, const QString& title, const QString& dir, const QString& filter) = 0;
    virtual QString existingDirectory(QWidget* parent, const QString& title, const QString& dir) = 0;

    // Shortcuts.
    void information(QWidget* parent, const QString& text) { message(parent, MessageKind::Information, {}, text); }
    void warning(QWidget* parent, const QString& text) { message(parent, MessageKind::Warning, {}, text); }
    void error(QWidget* parent, const QString& text) { message(parent, MessageKind::Error, {}, text); }
    bool confirm(QWidget* parent, const QString& text)
    {
        return question(parent, {}, text, pbYes | pbNo, pbNo) == pbYes;
    }

    // The save dialog of a file of one kind: a name typed without an extension gets `suffix`
    // (without the dot), and replacing an existing file under the completed name is always asked.
    // The dialog itself completes the name when it can (then it asks); otherwise the name is
    // completed here and an existing file is asked about again. Empty when cancelled or when the
    // user keeps the existing file.
    QString saveFileNameWithSuffix(
        QWidget* parent, const QString& title, const QString& dir, const QString& filter, const QString& suffix);

protected:
    // The dialog of saveFileNameWithSuffix: the default is saveFileName, which leaves the name as
    // typed.
    virtual QString saveFileNameCompleting(
        QWidget* parent, const QString& title, const QString& dir, const QString& filter, const QString& suffix);
};

// The Qt dialogs. An empty title becomes the application's display name.
class QtPrompts : public Prompts {
public:
    void message(QWidget* parent, MessageKind kind, const QString& title, const QString& text) override;
    PromptButton question(QWidget* parent, const QString& title, const QString& text, PromptButtons buttons,
        PromptButton defaultButton) override;
    bool inputText(QWidget* parent, const QString& title, const QString& label, QString& value, bool password) override;
    QString openFileName(QWidget* parent, const QString& title, const QString& dir, const QString& filter) override;
    QStringList openFileNames(
        QWidget* parent, const QString& title, const QString& dir, const QString& filter) override;
    QString saveFileName(QWidget* parent, const QString& title, const QString& dir, const QString& filter) override;
    QString existingDirectory(QWidget* parent, const QString& title, const QString& dir) override;

protected:
    // Qt's dialog with `suffix` as its default suffix: it completes the name before it asks about
    // replacing a file.
    QString saveFileNameCompleting(QWidget* parent, const QString& title, const QString& dir, const QString& filter,
        const QString& suffix) override;
};

// The prompts in use: the one installed by setPrompts, else a process-wide QtPrompts.
Prompts& prompts();
// Installs p (not owned); nullptr goes back to the Qt dialogs. A program's start-up function and
// tests only.
void setPrompts(Prompts* p);

// Installs a Prompts for the lifetime of the guard and restores the previous one.
class ScopedPrompts {
public:
    explicit ScopedPrompts(Prompts& p);
    ~ScopedPrompts();
    ScopedPrompts(const ScopedPrompts&) = delete;
    ScopedPrompts& operator=(const ScopedPrompts&) = delete;

private:
    Prompts* m_previous;
};

// A fake for tests: answers from a script, in order, and records every call. A call whose next
// scripted answer is missing or of another kind is answered as if cancelled (pbCancel / the
// default button's fallback, false, empty) and listed in unexpected().
class ScriptedPrompts : public Prompts {
public:
    enum class CallKind { Message, Question, Input, OpenFile, OpenFiles, SaveFile, Directory };

    struct Call {
        CallKind kind;
        MessageKind messageKind = MessageKind::Information; // messages only
        QString title;
        QString text; // message, question or input label
        QString dir;
        QString filter;
    };

    // Script the next answers.
    ScriptedPrompts& answerQuestion(PromptButton b);
    ScriptedPrompts& answerInput(const QString& text);
    ScriptedPrompts& cancelInput();
    ScriptedPrompts& answerFile(const QString& path); // open, save
    ScriptedPrompts& answerFiles(const QStringList& paths); // open several
    ScriptedPrompts& answerDirectory(const QString& path);

    const QList<Call>& calls() const { return m_calls; }
    // Texts of the calls of one kind, in order (messages: their text).
    QStringList texts(CallKind kind) const;
    // Descriptions of the calls that found no fitting answer.
    const QStringList& unexpected() const { return m_unexpected; }
    // Scripted answers nobody asked for.
    int pendingAnswers() const { return int(m_script.size()); }
    void clear();

    void message(QWidget* parent, MessageKind kind, const QString& title, const QString& text) override;
    PromptButton question(QWidget* parent, const QString& title, const QString& text, PromptButtons buttons,
        PromptButton defaultButton) override;
    bool inputText(QWidget* parent, const QString& title, const QString& label, QString& value, bool password) override;
    QString openFileName(QWidget* parent, const QString& title, const QString& dir, const QString& filter) override;
    QStringList openFileNames(
        QWidget* parent, const QString& title, const QString& dir, const QString& filter) override;
    QString saveFileName(QWidget* parent, const QString& title, const QString& dir, const QString& filter) override;
    QString existingDirectory(QWidget* parent, const QString& title, const QString& dir) override;

private:
    enum class AnswerKind { Question, Input, File, Files, Directory };
    struct Answer {
        AnswerKind kind;
        PromptButton button = pbNone;
        bool accepted = true;
        QStringList texts;
    };
    // The next answer when it is of `kind`; otherwise records the call as unexpected.
    bool take(AnswerKind kind, const Call& call, Answer& out);

    std::deque<Answer> m_script;
    QList<Call> m_calls;
    QStringList m_unexpected;
};

// What a closed question box answers: pbCancel when offered, else pbNo, else pbOk.
PromptButton closedAnswer(PromptButtons buttons);

} // namespace qz
