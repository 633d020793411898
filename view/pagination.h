#pragma once
#include <QList>

namespace view {

struct PlacedLine
{
    int line; // index into the printed lines
    int y;    // top of the line on its page, in device units
};

// Splits lines over pages: each line sits lineHeight below the previous one
// from marginTop; a new page starts when the next line's bottom would pass
// pageHeight - marginTop. The test runs before every line, the first one
// included, so a page too short for a line stays empty.
QList<QList<PlacedLine>> paginate(int lineCount, int lineHeight, int pageHeight, int margin = 100);

} // namespace view
