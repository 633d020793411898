#pragma once
#include "tabs/textbuffer.h"

class QPlainTextEdit;
class QTextDocument;

// The engine behind a TextBuffer today: the document of the tab's edit.
struct TextBuffer::Private
{
    QPlainTextEdit *edit;
    QTextDocument *document() const;
    qsizetype documentPosition(qsizetype textPosition) const;
};
