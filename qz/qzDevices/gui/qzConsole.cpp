/*
 * Implements a keyboard-driven terminal on top of a TConsoleLines store. A key event passes
 * through keyDown and, unless consumed there, keyPressChar, which edits the last line or on Enter
 * hands it to OnCommandExecute. FPrompt separates typing from output: Write and Writeln return at
 * once while it is set, so a host printing on its own brackets the calls with BeginExternalOutput
 * and EndExternalOutput. FCaretX is a 1-based position in the last line's text, not counting the
 * prompt. Text changes end in repaintConsole, which recomputes the caret before requesting a
 * paint.
 */
#include "qz/qzDevices/gui/qzConsole.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace {

// Time between two toggles, so a full on and off cycle takes 1060 ms.
constexpr int kCaretBlinkMs = 530;

// Sets all four attributes both ways, since the base font is bold by default and would otherwise
// make a line without fsBold bold too.
QFont styled(QFont f, TConsoleFontStyles s)
{
    f.setBold(s & fsBold);
    f.setItalic(s & fsItalic);
    f.setUnderline(s & fsUnderline);
    f.setStrikeOut(s & fsStrikeOut);
    return f;
}

} // namespace

TCustomConsole::TCustomConsole(QWidget* parent)
    : QWidget(parent)
    , FBlink(new QTimer(this))
{
    // Promises Qt that every exposed pixel gets painted; PaintLines keeps this by filling the clip
    // area before it draws text.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // A fixed-pitch face stands in for the terminal font of the original control.
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSize(10);
    f.setBold(true);
    setFont(f);
    FLines.CurrTextColor = Qt::white;
    FLines.CurrFontStyles = fsBold;
    FBlink->setInterval(kCaretBlinkMs);
    connect(FBlink, &QTimer::timeout, this, [this] {
        FCaretBlinkOn = !FCaretBlinkOn;
        if (FCaretVisible)
            update(FCaretRect);
    });
    updateWrapWidth();
}

TCustomConsole::~TCustomConsole() = default;

int TCustomConsole::TextHeight() const
{
    return QFontMetrics(font()).height() + FExtraLineSpacing;
}

int TCustomConsole::CharWidth() const
{
    // One letter's width stands for every cell, which fits only a fixed-pitch font. The minimum of
    // 1 protects the division in WrapWidth.
    return std::max(1, QFontMetrics(font()).horizontalAdvance(QLatin1Char('a')));
}

int TCustomConsole::LinesInWindow() const
{
    return height() / std::max(1, TextHeight());
}

int TCustomConsole::WrapWidth() const
{
    // The border is taken off on both sides: 646 pixels, border 3 and cells of 8 give 640 / 8 = 80
    // columns.
    return std::max(1, (width() - 2 * FBorderSize) / CharWidth());
}

int TCustomConsole::TopLine() const
{
    return qz::console::topLine(FLines.WrappedLineCount(), LinesInWindow());
}

void TCustomConsole::updateWrapWidth()
{
    FLines.SetWrapWidth(WrapWidth());
}

void TCustomConsole::repaintConsole()
{
    // Nothing is lost while locked, because EndUpdate calls this again when the count returns to
    // zero.
    if (FPaintLock > 0)
        return;
    UpdateCaret();
    update();
}

void TCustomConsole::Boot()
{
    FLines.Clear();
    FPrompt = false;
    newLine(false);
    // The prompt is still off here, so OnBoot can write a greeting. If the handler sets this to
    // false, the console stays in output mode until something such as EndExternalOutput turns the
    // prompt on.
    bool finished = true;
    if (OnBoot)
        OnBoot(this, finished);
    FActive = true;
    if (finished)
        setPromptMode(true);
    FBlink->start();
    repaintConsole();
}

void TCustomConsole::Shutdown()
{
    if (OnShutDown)
        OnShutDown(this);
    FActive = false;
    FBlink->stop();
    repaintConsole();
}

void TCustomConsole::newLine(bool force)
{
    // Unless forced, an empty last line is reused, so switching modes does not pile up blank
    // lines.
    if (!force && TConsoleLines::IsEmptyLine(FLines.Last()))
        return;
    TConsoleLine l;
    l.Color = FLines.CurrTextColor;
    l.Style = FLines.CurrFontStyles;
    FLines.Append(std::move(l));
}

void TCustomConsole::Writeln(const QString& text)
{
    Writeln(text, FLines.CurrTextColor, FLines.CurrFontStyles);
}

void TCustomConsole::Writeln(const QString& text, const QColor& color, TConsoleFontStyles style)
{
    // Output that arrives at the prompt is dropped, not queued.
    if (FPrompt)
        return;
    TConsoleLine l;
    l.Color = color;
    l.Style = style;
    l.Text = text;
    FLines.Append(std::move(l));
    FCaretX = int(text.size()) + 1;
    repaintConsole();
}

// Extends the last line. With AUpdateMinLeftCaret the written text becomes a protected lead-in:
// after "Name: " (6 characters) on an empty line both caret values are 7, and Backspace in output
// mode stops there.
void TCustomConsole::Write(const QString& text, bool AUpdateMinLeftCaret)
{
    if (FPrompt)
        return;
    if (!FLines.Last())
        newLine(false);
    const QString t = FLines.Last()->Text + text;
    FLines.SetLastText(t);
    FCaretX = int(t.size()) + 1;
    if (AUpdateMinLeftCaret)
        FMinLeftCaret = FCaretX;
    repaintConsole();
}

void TCustomConsole::Clear()
{
    FLines.Clear();
    repaintConsole();
}

void TCustomConsole::ExportLines(QStringList& list) const
{
    list.clear();
    list.reserve(FLines.Count());
    for (int i = 0; i < FLines.Count(); ++i)
        list << FLines.Line(i).Text;
}

void TCustomConsole::BeginUpdate()
{
    ++FPaintLock;
}

void TCustomConsole::EndUpdate()
{
    // Calls may nest, and only the outermost one repaints. A surplus EndUpdate is ignored, so the
    // count cannot become negative.
    if (FPaintLock > 0 && --FPaintLock == 0)
        repaintConsole();
}

void TCustomConsole::BeginExternalOutput()
{
    setPromptMode(false);
}

void TCustomConsole::EndExternalOutput()
{
    setPromptMode(true);
}

void TCustomConsole::setPromptMode(bool on)
{
    if (!on) {
        FPrompt = false;
        repaintConsole();
        return;
    }
    // A second request must not run the rest, which would reset the caret and ask for the prompt
    // again while the user is typing.
    if (FPrompt)
        return;
    FPrompt = true;
    FCaretX = 1;
    FMinLeftCaret = 1;
    newLine(false);
    TConsoleLine l = *FLines.Last();
    l.IsPromptLine = true;
    QString prompt = l.Prompt;
    QString text = l.Text;
    // The handler may change the prompt, propose a default text and place the caret in it;
    // position 1 holds if it leaves this alone.
    int pos = FCaretX;
    if (OnGetPrompt)
        OnGetPrompt(this, prompt, text, pos);
    else
        prompt = QStringLiteral("> ");
    l.Prompt = prompt;
    l.Text = text;
    l.Color = FLines.CurrTextColor;
    l.Style = FLines.CurrFontStyles;
    FLines.SetLast(std::move(l));
    FCaretX = 0; // so that the clamped value below counts as a change
    SetCaretX(pos);
    // Insert mode returns with each new prompt, so a switch to overwriting lasts for one command
    // at most.
    if (FAutoUseInsertMode)
        FInsertMode = true;
    repaintConsole();
}

void TCustomConsole::SetCurrLine(const TConsoleLine& line)
{
    FLines.SetLast(line);
    repaintConsole();
}

void TCustomConsole::SetCurrLineText(const QString& text)
{
    // The text has to be stored first because SetCaretX clamps against its length: going from "ab"
    // to "abcd", caret 5 would be cut to 3.
    FLines.SetLastText(text);
    SetCaretX(int(text.size()) + 1);
    repaintConsole();
}

void TCustomConsole::SetCaretX(int v)
{
    // The caret may stand one place behind the text, so "dir" allows 1 to 4. FMinLeftCaret is a
    // limit in output mode only; at the prompt the caret can go back to 1.
    const int len = FLines.Last() ? int(FLines.Last()->Text.size()) : 0;
    if (v <= 0)
        v = 1;
    else if (!FPrompt && v < FMinLeftCaret)
        v = FMinLeftCaret;
    else if (v > len + 1)
        v = len + 1;
    if (v == FCaretX)
        return;
    FCaretX = v;
    UpdateCaret();
}

void TCustomConsole::SetMinLeftCaret(int v)
{
    FMinLeftCaret = v;
    // Raising the limit above the caret takes the caret along; lowering it leaves the caret in
    // place.
    if (v > FCaretX)
        SetCaretX(v);
}

void TCustomConsole::SetInsertMode(bool v)
{
    if (v == FInsertMode)
        return;
    FInsertMode = v;
    UpdateCaret();
}

void TCustomConsole::SetBorderSize(int v)
{
    FBorderSize = std::max(0, v);
    updateWrapWidth();
    repaintConsole();
}

void TCustomConsole::SetExtraLineSpacing(int v)
{
    FExtraLineSpacing = std::max(0, v);
    repaintConsole();
}

void TCustomConsole::SetBackgroundColor(const QColor& c)
{
    FBackground = c;
    update();
}

void TCustomConsole::UpdateCaret()
{
    // The former rectangle is kept so that the caret can be erased where it was.
    const QRect old = FCaretRect;
    const TConsoleLine* line = FLines.Last();
    if (!line) {
        FCaretVisible = false;
        update(old);
        return;
    }
    const int W = FLines.WrapWidth();
    const int p = int(line->Prompt.size());
    const int n = p + int(line->Text.size());
    // The prompt shares the wrapped row with the text, so its length counts in the cell
    // calculation although FCaretX leaves it out.
    const auto cell = qz::console::caretCell(FLines.WrappedLineCount(), p, n, FCaretX, W);
    const int th = TextHeight();
    const int cw = CharWidth();
    const int x = FBorderSize + (cell.column - 1) * cw;
    const int y = (cell.row - TopLine()) * th + 1;
    QRect r;
    switch (currentCaretType()) {
    case ctHorizontalLine:
        r = QRect(x, y + th - FExtraLineSpacing - 2, cw, 2);
        break;
    case ctHalfBlock:
        // With a row height of 18 and no extra spacing the block starts 10 pixels below y and is 8
        // high, covering the lower half.
        r = QRect(x, y + th - FExtraLineSpacing - 2 - (th - 2) / 2 + 2, cw, (th - 2) / 2);
        break;
    case ctBlock:
        r = QRect(x, y, cw, th - 2);
        break;
    case ctVerticalLine:
        r = QRect(x, y, 2, th - 2);
        break;
    }
    FCaretRect = r;
    FCaretVisible = AcceptInput() && rect().contains(r.topLeft());
    // Shows the caret right after a move, whatever blink phase it was in.
    FCaretBlinkOn = true;
    update(old);
    update(r);
}

void TCustomConsole::paintEvent(QPaintEvent* e)
{
    if (FPaintLock > 0)
        return;
    QPainter p(this);
    const QRect clip = e->rect();
    const int th = std::max(1, TextHeight());
    const int top = TopLine();
    // Turns the 1-based top line into 0-based row indexes. With top 5, row height 16 and a clip
    // starting at 40, first is 5 + 2 - 1 = 6, whose band begins at pixel 32. The end is rounded up
    // to include a partly exposed row.
    const int first = std::max(top, top + clip.top() / th) - 1;
    const int last = std::min(FLines.WrappedLineCount(), top + (clip.bottom() + th - 1) / th) - 1;
    PaintLines(p, QRect(0, clip.top(), width(), clip.height()), first, last);
    if (FCaretVisible && FCaretBlinkOn && hasFocus())
        p.fillRect(FCaretRect, FLines.CurrTextColor);
}

void TCustomConsole::PaintLines(QPainter& p, const QRect& clip, int firstRow, int lastRow)
{
    p.fillRect(clip, FBackground);
    const int th = std::max(1, TextHeight());
    const int top = TopLine();
    const QFont base = font();
    int painted = 0;
    for (int row = firstRow; row <= lastRow; ++row) {
        const int y = (row - top + 1) * th;
        // This call has to precede the reads of CurrWrappedFontStyles and CurrWrappedTextColor,
        // which carry the format belonging to the fetched row.
        const QString text = FLines.GetWrappedLine(row);
        ++painted;
        if (text.isEmpty())
            continue;
        p.setFont(styled(base, FLines.CurrWrappedFontStyles));
        p.setPen(FLines.CurrWrappedTextColor);
        p.drawText(
            QRect(FBorderSize, y, width() - FBorderSize, th), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    }
    p.setFont(base);
    FLastPaintedRows = painted;
}

void TCustomConsole::keyDown(int& key, Qt::KeyboardModifiers mods)
{
    // Plain caret keys are consumed here by setting key to 0 and reach no handler. Other keys, and
    // these with a modifier, go to the handlers below.
    if (mods == Qt::NoModifier) {
        const TConsoleLine* line = FLines.Last();
        const int len = line ? int(line->Text.size()) : 0;
        switch (key) {
        case Qt::Key_End:
            SetCaretX(len + 1);
            key = 0;
            return;
        case Qt::Key_Home:
            SetCaretX(1);
            key = 0;
            return;
        case Qt::Key_Left:
            SetCaretX(FCaretX - 1);
            key = 0;
            return;
        case Qt::Key_Right:
            SetCaretX(FCaretX + 1);
            key = 0;
            return;
        case Qt::Key_Insert:
            SetInsertMode(!FInsertMode);
            key = 0;
            return;
        default:
            break;
        }
    }
    bool terminate = false;
    // In output mode OnPromptKeyDown gets the key if no OnCommandKeyDown is set. Only the command
    // handler can request termination, which brings the prompt back.
    if (!FPrompt && OnCommandKeyDown)
        OnCommandKeyDown(this, key, mods, terminate);
    else if (OnPromptKeyDown)
        OnPromptKeyDown(this, key, mods);
    if (terminate)
        setPromptMode(true);
}

void TCustomConsole::keyPressChar(QChar key)
{
    bool terminate = false;
    if (!FPrompt && OnCommandKeyPress)
        OnCommandKeyPress(this, key, terminate);
    else if (OnPromptKeyPress)
        OnPromptKeyPress(this, key);
    // Handlers receive the character by reference: they may replace it, or null it to suppress the
    // default action. A termination request still counts then.
    if (key.isNull()) {
        if (terminate)
            setPromptMode(true);
        return;
    }
    const TConsoleLine* line = FLines.Last();
    QString text = line ? line->Text : QString();
    if (key == QLatin1Char('\b')) {
        // Removes the character left of the caret: "abc" with caret 3 loses index 1 and becomes
        // "ac" with caret 2. At caret 1 nothing is removed.
        if ((FPrompt || FMinLeftCaret < FCaretX) && !text.isEmpty()) {
            if (FCaretX > text.size())
                text.chop(1);
            else if (FCaretX > 1)
                text.remove(FCaretX - 2, 1);
            else
                return;
            FLines.SetLastText(text);
            SetCaretX(FCaretX - 1);
            repaintConsole();
        }
    } else if (key == QLatin1Char('\t')) {
        // ignored
    } else if (key == QLatin1Char('\r')) {
        if (FPrompt) {
            // Output mode has to begin before the handler runs, or its Writeln calls would be
            // dropped. The command is a copy, so lines written meanwhile do not alter it.
            setPromptMode(false);
            bool finished = true;
            if (OnCommandExecute)
                OnCommandExecute(this, text, finished);
            // An unfinished command leaves the console in output mode. FActive is tested again
            // because the handler may have called Shutdown.
            if (finished && FActive)
                setPromptMode(true);
            repaintConsole();
        }
    } else {
        if (!line) {
            newLine(false);
            text.clear();
        }
        // Typing x into "abc" at caret 2 gives "axbc" when inserting and "axc" when overwriting;
        // behind the end both modes append.
        if (FCaretX > text.size())
            text.append(key);
        else if (FInsertMode)
            text.insert(FCaretX - 1, key);
        else
            text[FCaretX - 1] = key;
        FLines.SetLastText(text);
        SetCaretX(FCaretX + 1);
        repaintConsole();
    }
    if (terminate)
        setPromptMode(true);
}

void TCustomConsole::keyPressEvent(QKeyEvent* e)
{
    if (!FActive) {
        e->ignore();
        return;
    }
    // Other modifier bits, such as the keypad flag, are masked out so that keypad arrows count as
    // unmodified in keyDown.
    const Qt::KeyboardModifiers mods
        = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    int key = e->key();
    keyDown(key, mods);
    e->accept();
    // Control combinations are offered to the key-down handlers only and never become text.
    if (key == 0 || (mods & Qt::ControlModifier))
        return;
    QChar ch;
    switch (key) {
    case Qt::Key_Backspace:
        ch = QLatin1Char('\b');
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        ch = QLatin1Char('\r');
        break;
    case Qt::Key_Tab:
        ch = QLatin1Char('\t');
        break;
    default: {
        const QString t = e->text();
        if (t.isEmpty() || !t.at(0).isPrint())
            return;
        ch = t.at(0);
    }
    }
    keyPressChar(ch);
}

void TCustomConsole::mousePressEvent(QMouseEvent* e)
{
    setFocus(Qt::MouseFocusReason);
    e->accept();
}

void TCustomConsole::wheelEvent(QWheelEvent* e)
{
    // Accepting the event without acting keeps it from scrolling a parent widget.
    e->accept();
}

void TCustomConsole::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    UpdateCaret();
}

void TCustomConsole::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    // Erases the caret, since paintEvent draws it only with focus.
    update(FCaretRect);
}

void TCustomConsole::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Rewrapping comes first because the top line and the caret cell are computed from the wrapped
    // row count.
    updateWrapWidth();
    repaintConsole();
}

void TCustomConsole::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    // A new font changes the cell width and with it the number of columns.
    if (e->type() == QEvent::FontChange) {
        updateWrapWidth();
        repaintConsole();
    }
}
