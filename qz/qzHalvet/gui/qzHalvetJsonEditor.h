#pragma once

// The JSON text editor of the framework forms: JSON colouring, a fixed-pitch font, line numbers
// and folding.

#include <QString>

class QWidget;
class QsciScintilla;

QsciScintilla* NewHalvetJsonEditor(QWidget* parent, bool aReadOnly);
