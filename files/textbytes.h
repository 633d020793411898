#pragma once
#include <QByteArray>

#include "files/fileform.h"

class PieceTable;

namespace files {

// The bytes a save writes for a document's text in its form, mark
// included: while the form's break is the one the file was read with, each
// line break the text was read with and still holds is written as it was
// read, every other break as the form's. *lossy: the ANSI code page had to
// put question marks.
QByteArray encodeDocument(const PieceTable &text, const FileForm &form, bool *lossy = nullptr);

} // namespace files
