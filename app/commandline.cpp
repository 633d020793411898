/*
 * Turns the argument list into one CommandLine in a single pass from left to right, opening no
 * file; its one question about the disk goes through the caller's `exists`. A plain name goes
 * through nameWithPlace, which may split a place off its end, while a +N waits in a local until
 * the next name takes it. Help, version and a refusal return at once and drop the files gathered
 * so far. The texts are returned as strings; nothing is printed here.
 */
#include "app/commandline.h"

#include <QRegularExpression>

#include <limits>

#ifndef QUILLET_VERSION
#define QUILLET_VERSION "1.0"
#endif

namespace app {

namespace {

// A line or column number as given; too large for an int reads as the
// largest, which puts the caret on the last line or at the line's end.
int placeNumber(QStringView digits)
{
    bool ok = false;
    const qulonglong value = digits.toULongLong(&ok);
    if (!ok || value > qulonglong(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    // Zero is raised to 1, because a 0 in FileAt stands for no place and nextLine > 0 means that a
    // +N is waiting: +0 acts as +1.
    return qMax(1, int(value));
}

bool isDigits(QStringView text)
{
    // An empty text is no number, so a lone "+" is read as a name.
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// NAME:N or NAME:N:C, unless a file of the whole name exists.
files::FileAt nameWithPlace(const QString &arg, const std::function<bool(const QString &)> &exists)
{
    static const QRegularExpression placed(QStringLiteral("^(.+?):([0-9]+)(?::([0-9]+))?$"),
                                           QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = placed.match(arg);
    if (!match.hasMatch() || exists(arg))
        return {arg, 0, 0};
    return {match.captured(1), placeNumber(match.capturedView(2)),
            match.hasCaptured(3) ? placeNumber(match.capturedView(3)) : 1};
}

} // namespace

CommandLine readCommandLine(const QStringList &args, const std::function<bool(const QString &)> &exists)
{
    CommandLine line;
    bool options = true;
    int nextLine = 0; // from a +N before the next name
    QString lineOption;
    for (const QString &arg : args) {
        if (options && arg == QLatin1String("--")) {
            options = false;
        } else if (options && arg == QLatin1String("--help")) {
            return {CommandLine::Action::Help, {}, {}};
        } else if (options && arg == QLatin1String("--version")) {
            return {CommandLine::Action::Version, {}, {}};
        } else if (options && arg.size() > 1 && arg.startsWith(u'-')) {
            return {CommandLine::Action::Refuse, {},
                    QStringLiteral("quillet: unknown option \"%1\" (see quillet --help)").arg(arg)};
        } else if (options && arg.startsWith(u'+') && isDigits(QStringView(arg).mid(1))) {
            nextLine = placeNumber(QStringView(arg).mid(1));
            lineOption = arg;
        } else if (nextLine > 0) {
            // The name after +N is taken as it is written.
            line.files.append({arg, nextLine, 1});
            nextLine = 0;
        } else {
            line.files.append(nameWithPlace(arg, exists));
        }
    }
    if (nextLine > 0)
        return {CommandLine::Action::Refuse, {},
                QStringLiteral("quillet: %1 needs a file name after it (see quillet --help)").arg(lineOption)};
    return line;
}

QString helpText()
{
    return QStringLiteral(
        "Usage: quillet [options] [file...]\n"
        "A plain-text editor that keeps every tab, unsaved text included, for the next start.\n"
        "When Quillet already runs, the files open in its window.\n"
        "\n"
        "  +N FILE        open FILE with the caret on line N\n"
        "  FILE:N[:C]     open FILE on line N (at column C), unless a file of that whole name exists\n"
        "  --             every argument after this one is a file name\n"
        "  --help         show this help and exit\n"
        "  --version      show the version and exit\n"
        "\n"
        "A file whose name starts with \"-\" opens as ./-name or after --.\n");
}

QString versionText()
{
    return QStringLiteral("Quillet " QUILLET_VERSION "\n");
}

} // namespace app
