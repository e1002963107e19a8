#pragma once

// A text terminal as a control: a scrolling list of coloured output lines and a prompt line at the
// bottom on which the user types a command. Enter hands the command to the owner (OnCommandExecute);
// while the owner runs it the control is in output mode and the owner writes result lines; when
// the command is finished a new prompt follows. Long lines wrap at the control's width, and the
// view always shows the end (scrolling is not offered).
//
// TCustomConsole holds all behaviour; TConsole is the control the forms place. Painting walks
// only the rows in view (see TConsoleLines), so a long session stays as fast as a fresh one.

#include "qz/qzDevices/gui/qzConsoleLines.h"

#include <QWidget>

#include <functional>

class QTimer;

enum TConsoleCaretType { ctVerticalLine, ctHorizontalLine, ctHalfBlock, ctBlock };

using TConsoleBootEvent = std::function<void(QObject* Sender, bool& ABootFinished)>;
using TConsoleCommandExecuteEvent
    = std::function<void(QObject* Sender, const QString& ACommand, bool& ACommandFinished)>;
using TConsoleNotifyEvent = std::function<void(QObject* Sender)>;
using TConsoleGetPromptEvent
    = std::function<void(QObject* Sender, QString& APrompt, QString& ADefaultText, int& ADefaultCaretPos)>;
using TConsoleCommandKeyPressEvent = std::function<void(QObject* Sender, QChar& AKey, bool& ATerminateCommand)>;
using TConsolePromptKeyPressEvent = std::function<void(QObject* Sender, QChar& AKey)>;
// Key: a Qt key code (Qt::Key); 0 after the handler means nothing more happens with it.
using TConsolePromptKeyDownEvent = std::function<void(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift)>;
using TConsoleCommandKeyDownEvent
    = std::function<void(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift, bool& ATerminateCommand)>;

class TCustomConsole : public QWidget {
    Q_OBJECT
public:
    explicit TCustomConsole(QWidget* parent = nullptr);
    ~TCustomConsole() override;

    // Boot clears the lines, asks OnBoot and shows a prompt unless the handler says otherwise;
    // Shutdown calls OnShutDown. Active tells whether the console accepts input.
    void Boot();
    void Shutdown();
    bool Active() const { return FActive; }
    bool AcceptInput() const { return FActive; }

    // Output mode only (at the prompt they do nothing).
    void Writeln(const QString& text);
    void Writeln(const QString& text, const QColor& color, TConsoleFontStyles style);
    void Write(const QString& text, bool AUpdateMinLeftCaret);
    void Clear();
    void ExportLines(QStringList& list) const;
    void BeginUpdate();
    void EndUpdate();
    void BeginExternalOutput();
    void EndExternalOutput();
    void UpdateCaret();
    void PasteFromClipboard() { }

    const TConsoleLine* CurrLine() const { return FLines.Last(); }
    void SetCurrLine(const TConsoleLine& line);
    // Replaces the text of the prompt line (history) and puts the caret behind it.
    void SetCurrLineText(const QString& text);
    TConsoleLines& Lines() { return FLines; }
    const TConsoleLines& Lines() const { return FLines; }

    bool Prompt() const { return FPrompt; }
    int CaretX() const { return FCaretX; }
    void SetCaretX(int v);
    int MinLeftCaret() const { return FMinLeftCaret; }
    void SetMinLeftCaret(int v);
    bool InsertMode() const { return FInsertMode; }
    void SetInsertMode(bool v);
    TConsoleCaretType InsertCaret() const { return FInsertCaret; }
    void SetInsertCaret(TConsoleCaretType v) { FInsertCaret = v; }
    TConsoleCaretType OverwriteCaret() const { return FOverwriteCaret; }
    void SetOverwriteCaret(TConsoleCaretType v) { FOverwriteCaret = v; }
    int BorderSize() const { return FBorderSize; }
    void SetBorderSize(int v);
    int ExtraLineSpacing() const { return FExtraLineSpacing; }
    void SetExtraLineSpacing(int v);
    bool AutoUseInsertMode() const { return FAutoUseInsertMode; }
    void SetAutoUseInsertMode(bool v) { FAutoUseInsertMode = v; }
    // Font colour and style of the lines written next.
    QColor FontColor() const { return FLines.CurrTextColor; }
    void SetFontColor(const QColor& c) { FLines.CurrTextColor = c; }
    TConsoleFontStyles FontStyles() const { return FLines.CurrFontStyles; }
    void SetFontStyles(TConsoleFontStyles s) { FLines.CurrFontStyles = s; }
    QColor BackgroundColor() const { return FBackground; }
    void SetBackgroundColor(const QColor& c);

    // Metrics.
    int TextHeight() const;
    int CharWidth() const;
    int LinesInWindow() const;
    int WrapWidth() const;
    int TopLine() const;
    // The caret cell in pixels (for tests and painting); empty when hidden.
    QRect CaretRect() const { return FCaretVisible ? FCaretRect : QRect(); }
    // Rows fetched by the last paint (what a repaint cost).
    int LastPaintedRows() const { return FLastPaintedRows; }

    TConsoleBootEvent OnBoot;
    TConsoleCommandExecuteEvent OnCommandExecute;
    TConsoleNotifyEvent OnShutDown;
    TConsoleGetPromptEvent OnGetPrompt;
    TConsoleCommandKeyPressEvent OnCommandKeyPress;
    TConsolePromptKeyPressEvent OnPromptKeyPress;
    TConsolePromptKeyDownEvent OnPromptKeyDown;
    TConsoleCommandKeyDownEvent OnCommandKeyDown;

protected:
    virtual void PaintLines(QPainter& p, const QRect& clip, int firstRow, int lastRow);

    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool focusNextPrevChild(bool) override { return false; }

private:
    void keyDown(int& key, Qt::KeyboardModifiers mods);
    void keyPressChar(QChar key);
    void newLine(bool force);
    void setPromptMode(bool on);
    void repaintConsole();
    void updateWrapWidth();
    TConsoleCaretType currentCaretType() const { return FInsertMode ? FInsertCaret : FOverwriteCaret; }

    TConsoleLines FLines;
    bool FPrompt = false;
    int FCaretX = 1;
    int FPaintLock = 0;
    bool FInsertMode = true;
    TConsoleCaretType FOverwriteCaret = ctHalfBlock;
    TConsoleCaretType FInsertCaret = ctHorizontalLine;
    bool FActive = false;
    int FBorderSize = 3;
    int FExtraLineSpacing = 0;
    bool FAutoUseInsertMode = true;
    int FMinLeftCaret = 1;
    QColor FBackground = Qt::black;
    QRect FCaretRect;
    bool FCaretVisible = false;
    bool FCaretBlinkOn = true;
    QTimer* FBlink; // owned (child)
    int FLastPaintedRows = 0;
};

// The control as forms place it: every behaviour is TCustomConsole's.
class TConsole : public TCustomConsole {
    Q_OBJECT
public:
    using TCustomConsole::TCustomConsole;
};
