/*
 * Formats what a window shows about a tab from plain arguments, with no state kept between calls,
 * so a text must be built again after a change.
 */
#include "tabs/tabviews.h"

#include "platform/asciicase.h"
#include "view/zoomrule.h"

namespace tabs {

QString tabCaption(const QString &baseName, bool dirty)
{
    return baseName + (dirty ? QStringLiteral(" *   \u00D7") : QStringLiteral("   \u00D7"));
}

QString shownName(const QString &baseName, bool readOnly)
{
    return readOnly ? baseName + QStringLiteral(" [read-only]") : baseName;
}

QString pathText(const QString &path, const QString &whyReadOnly)
{
    // Both values go in with one arg call, so a path that itself holds %2 is left as it is.
    return whyReadOnly.isEmpty() ? path : QStringLiteral("%1  (read-only: %2)").arg(path, whyReadOnly);
}

QString windowTitle(bool hasTab, const QString &baseName, bool dirty)
{
    if (!hasTab)
        return QStringLiteral("Quillet");
    return baseName + (dirty ? QStringLiteral(" * - Quillet") : QStringLiteral(" - Quillet"));
}

QString caretText(qsizetype line, qsizetype column, qsizetype selected)
{
    const QString caret = QStringLiteral("Ln %1, Col %2").arg(line + 1).arg(column + 1);
    return selected > 0 ? caret + QStringLiteral(" (%1 selected)").arg(selected) : caret;
}

QString zoomEncodingText(int fontSize, const QString &encoding, const QString &lineBreak)
{
    return QStringLiteral("%1%  %2  %3").arg(view::zoomPercent(fontSize)).arg(encoding, lineBreak);
}

QString nextUntitledName(const QStringList &namesInUse)
{
    // Ends because a finite list can block only so many numbers; with "untitled 1" and "Untitled
    // 3" in use, "Untitled 2" is returned.
    for (int n = 1;; ++n) {
        QString candidate = QStringLiteral("Untitled %1").arg(n);
        bool inUse = false;
        for (const QString &name : namesInUse)
            if (platform::sameTextAscii(name, candidate)) {
                inUse = true;
                break;
            }
        if (!inUse)
            return candidate;
    }
}

QString fileNamePart(const QString &path)
{
    // With no separator the cut stays -1 and the whole text is returned; a path ending in one
    // gives an empty name.
    qsizetype cut = path.lastIndexOf(u'/');
#ifdef Q_OS_WIN
    cut = qMax(cut, path.lastIndexOf(u'\\'));
    cut = qMax(cut, path.lastIndexOf(u':'));
#endif
    return path.mid(cut + 1);
}

} // namespace tabs
