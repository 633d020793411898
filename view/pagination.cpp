/*
 * Walks the lines once with a running y, filling one list per page; painting is left to the
 * caller.
 */
#include "view/pagination.h"

namespace view {

QList<QList<PlacedLine>> paginate(int lineCount, int lineHeight, int pageHeight, int margin)
{
    QList<QList<PlacedLine>> pages;
    if (lineCount <= 0)
        return pages;
    const qint64 maxY = qint64(pageHeight) - margin;
    qint64 y = margin;
    pages.append(QList<PlacedLine>());
    for (int i = 0; i < lineCount; ++i) {
        // With height 20, page 1000 and margin 100, a line at 880 still fits: 900 equals maxY.
        if (y + lineHeight > maxY) {
            pages.append(QList<PlacedLine>());
            y = margin;
        }
        pages.last().append(PlacedLine{i, int(y)});
        y += lineHeight;
    }
    return pages;
}

} // namespace view
