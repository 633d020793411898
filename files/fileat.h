#pragma once
#include <QList>
#include <QString>

namespace files {

// A file to open, and where to put the caret in it: line and column count
// from 1, 0 for none (the caret stays where opening leaves it).
struct FileAt
{
    QString path;
    int line = 0;
    int column = 0;
    bool operator==(const FileAt &) const = default;
};

} // namespace files
