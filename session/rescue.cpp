#include "session/rescue.h"

#include "files/safewrite.h"
#include "files/textcodec.h"
#include "platform/datafolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace session {

namespace {

const QString kTold = QStringLiteral(".pointed-out");

// The prefix of this user's rescue folders in a place.
QString prefixIn(const QString &place)
{
#ifndef Q_OS_WIN
    if (place == QDir::tempPath())
        return QStringLiteral("quillet-rescue-%1-").arg(::getuid());
#endif
    return QStringLiteral("rescue-");
}

// A new owner-only folder `stem` plus a random ending, made by this
// process alone: no name another user could take beforehand, nothing
// another user prepared (in a shared place) can receive the text. Empty
// when the place takes none.
QString makeNewPrivateFolder(const QString &stem)
{
#ifndef Q_OS_WIN
    QByteArray name = QFile::encodeName(stem) + "-XXXXXX";
    if (!::mkdtemp(name.data()))
        return QString();
    return QFile::decodeName(name);
#else
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = stem + QStringLiteral("-%1").arg(QRandomGenerator::system()->generate(), 8, 16, u'0');
        if (QDir().mkdir(path)) {
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            return path;
        }
        if (!QFileInfo(stem).dir().exists())
            break;
    }
    return QString();
#endif
}

// Ours alone: a folder (not a link) of this user, closed to others (or,
// with `othersMayRead`, only not writable by them).
bool isOwnPrivateFolder(const QString &path, bool othersMayRead = false)
{
#ifndef Q_OS_WIN
    struct stat st{};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()
           && (st.st_mode & (othersMayRead ? 022 : 077)) == 0;
#else
    return QFileInfo(path).isDir();
#endif
}

QString fileNameFor(int n, QString name)
{
    for (QChar &c : name)
        if (c == u'/' || c == u'\\' || c.unicode() < 32 || c == u':')
            c = u'_';
    return QStringLiteral("%1 - %2.txt").arg(n + 1).arg(name.left(100));
}

} // namespace

QStringList rescuePlaces()
{
    QStringList places;
#ifndef Q_OS_WIN
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    places.append(state + QStringLiteral("/Quillet"));
#endif
    places.append(QDir::tempPath());
    return places;
}

QString rescueTabs(const QList<RescuedTab> &tabs, const QDateTime &now, QString *error)
{
    const QString stamp = now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (const QString &place : rescuePlaces()) {
        // A place of the user's own must be theirs alone; in the shared
        // temporary folder the rescue folder itself is.
        if (place != QDir::tempPath() && !(platform::makeOwnerOnlyFolder(place) && isOwnPrivateFolder(place, true)))
            continue;
        const QString folder = makeNewPrivateFolder(place + u'/' + prefixIn(place) + stamp);
        if (folder.isEmpty())
            continue;
        bool written = true;
        for (int n = 0; n < tabs.size() && written; ++n)
            written = files::writeNewFile(folder + u'/' + fileNameFor(n, tabs[n].name),
                                          files::encodeEditText(tabs[n].text, files::Encoding::Utf8,
                                                                files::LineBreak::CrLf),
                                          error);
        written = written && files::flushFolder(folder, error);
        QString ignored; // the folder's name: found by a look at the place all the same
        files::flushFolder(place, &ignored);
        if (written)
            return QDir::toNativeSeparators(folder);
    }
    if (error->isEmpty())
        *error = QStringLiteral("No folder for the text could be made.");
    return QString();
}

QStringList takeRescueFoldersToTell()
{
    QStringList folders;
    for (const QString &place : rescuePlaces()) {
        const QDir dir(place);
        for (const QString &name : dir.entryList({prefixIn(place) + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            const QString folder = dir.filePath(name);
            if (!isOwnPrivateFolder(folder) || QFileInfo::exists(folder + u'/' + kTold))
                continue;
            QString ignored; // not marked, it is pointed out once more
            files::writeNewFile(folder + u'/' + kTold, QByteArray(), &ignored);
            folders.append(QDir::toNativeSeparators(folder));
        }
    }
    return folders;
}

} // namespace session
