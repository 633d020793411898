#pragma once
#include <QString>
#include <QStringList>

// The texts derived from a tab's state.
namespace tabs {

QString tabCaption(const QString &baseName, bool dirty);
// The name as the caption and the title show it: marked when its file
// cannot be written.
QString shownName(const QString &baseName, bool readOnly);
// The status bar's file panel: the path, and why it cannot be written.
QString pathText(const QString &path, const QString &whyReadOnly);
QString windowTitle(bool hasTab, const QString &baseName, bool dirty);
// Line and column from 0; a selection's length follows when there is one.
QString caretText(qsizetype line, qsizetype column, qsizetype selected = 0);
// "100%  UTF-8  LF": the zoom, the encoding and the line break.
QString zoomEncodingText(int fontSize, const QString &encoding, const QString &lineBreak);

// The smallest "Untitled n" (n >= 1) that none of the names bears, compared
// without regard to ASCII case.
QString nextUntitledName(const QStringList &namesInUse);

// The text after the last directory separator or drive colon.
QString fileNamePart(const QString &path);

} // namespace tabs
