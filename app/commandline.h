#pragma once
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include "files/fileat.h"

namespace app {

// What the arguments ask of this start.
struct CommandLine
{
    enum class Action { Open, Help, Version, Refuse };
    Action action = Action::Open;
    // For Open: the files in the order given, names as written.
    QList<files::FileAt> files;
    // For Refuse: the one line that says why.
    QString error;
};

// Reads the arguments (the program's own name not among them). Options come
// before "--" and start with "-": --help, --version and +N (the next file
// opens at line N); any other is refused. A name of the form NAME:N or
// NAME:N:C opens NAME at line N (column C), unless a file of the whole name
// exists (`exists` tells). "-" alone, and everything after "--", is a name.
CommandLine readCommandLine(const QStringList &args, const std::function<bool(const QString &)> &exists);

QString helpText();
QString versionText();

} // namespace app
