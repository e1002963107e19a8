/*
 * Builds a QScintilla editor for JSON text, a child of the given parent widget.
 */
#include "qz/qzHalvet/gui/qzHalvetJsonEditor.h"

#include <Qsci/qscilexerjson.h>
#include <Qsci/qsciscintilla.h>

#include <QFontDatabase>

QsciScintilla* NewHalvetJsonEditor(QWidget* parent, bool aReadOnly)
{
    auto* e = new QsciScintilla(parent);
    const QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The editor is the lexer's parent and deletes it with itself.
    auto* lexer = new QsciLexerJSON(e);
    lexer->setDefaultFont(font);
    lexer->setFont(font);
    e->setLexer(lexer);
    e->setMarginsFont(font);
    e->setMarginType(0, QsciScintilla::NumberMargin);
    // The margin is as wide as five digits, so line numbers up to 99999 fit.
    e->setMarginWidth(0, QStringLiteral("00000"));
    e->setMarginLineNumbers(0, true);
    e->setFolding(QsciScintilla::BoxedTreeFoldStyle);
    e->setUtf8(true);
    e->setTabWidth(2);
    e->setReadOnly(aReadOnly);
    return e;
}
