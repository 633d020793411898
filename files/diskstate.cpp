/*
 * Takes stamps of files from the file system, sorts the difference between two stamps into a kind
 * of change, and turns a stamp into text and back. Stamps taken here carry no checksum: the caller
 * fills `sum`, and the comparison turns to it only when the cheaper fields don't settle the
 * matter. Nothing is kept between calls, so holding and updating the recorded stamp is up to the
 * caller.
 */
#include "files/diskstate.h"

#include "platform/checksum.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace files {

#ifndef Q_OS_WIN
static FileStamp stampOfStat(const struct stat &st)
{
    FileStamp stamp;
    stamp.known = true;
    stamp.exists = true;
    stamp.regular = S_ISREG(st.st_mode);
    stamp.device = quint64(st.st_dev);
    stamp.inode = quint64(st.st_ino);
    stamp.size = qint64(st.st_size);
    stamp.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.ctimeNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return stamp;
}

FileStamp stampOfOpenFile(int fd)
{
    struct stat st;
    // Failure gives an unknown stamp, not a missing file; as the recorded side it makes
    // compareStamps answer None.
    if (::fstat(fd, &st) != 0)
        return {};
    return stampOfStat(st);
}
#endif

FileStamp stampOf(const QString &path)
{
    FileStamp stamp;
    // Set before the lookup, so that a failed one reads as "known to be absent", which
    // compareStamps can report as Gone.
    stamp.known = true;
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    if (!info.exists())
        return stamp;
    stamp.exists = true;
    stamp.regular = info.isFile();
    stamp.size = info.size();
    // Device, inode and ctimeNs keep their zeros here, so sameState rests on size, modification
    // time and kind of file.
    stamp.mtimeNs = info.lastModified().toMSecsSinceEpoch() * 1000000;
#else
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return stamp;
    stamp = stampOfStat(st);
#endif
    return stamp;
}

QByteArray contentSum(const QByteArray &bytes)
{
    return platform::checksum(bytes);
}

DiskChange compareStamps(const FileStamp &recorded, const FileStamp &now, const std::function<QByteArray()> &sumNow)
{
    if (!recorded.known)
        return DiskChange::None;
    // A folder, a pipe or a device in the file's place holds no text of the
    // file: the text lives only in the tab, as when the file is deleted.
    const bool wasThere = recorded.exists && recorded.regular;
    if (!now.exists || !now.regular)
        return wasThere ? DiskChange::Gone : DiskChange::None;
    if (!wasThere)
        return DiskChange::Changed;
    // With `verify` set, equal states still go on to the checksum; equal bytes then give Touched.
    if (recorded.sameState(now) && !recorded.verify)
        return DiskChange::None;
    // Another size proves other content without reading the file; with no recorded checksum there
    // is nothing to compare, so it counts as changed.
    if (now.size != recorded.size || recorded.sum.isEmpty())
        return DiskChange::Changed;
    const QByteArray sum = sumNow();
    return !sum.isEmpty() && sum == recorded.sum ? DiskChange::Touched : DiskChange::Changed;
}

QByteArray stampToText(const FileStamp &stamp)
{
    if (!stamp.known)
        return QByteArray("-");
    // stampFromText splits at each space, so an empty checksum is written as "-" and the field
    // order must match there.
    return QByteArray::number(int(stamp.exists)) + ' ' + QByteArray::number(int(stamp.regular)) + ' '
           + QByteArray::number(stamp.device) + ' ' + QByteArray::number(stamp.inode) + ' '
           + QByteArray::number(stamp.size) + ' ' + QByteArray::number(stamp.mtimeNs) + ' '
           + (stamp.sum.isEmpty() ? QByteArray("-") : stamp.sum) + " c" + QByteArray::number(stamp.ctimeNs);
}

FileStamp stampFromText(const QByteArray &text)
{
    const QList<QByteArray> f = text.split(' ');
    // Seven fields, or eight with the status change time (written since it
    // is compared); a stamp of seven fields leaves it unknown.
    if (f.size() != 7 && !(f.size() == 8 && f[7].startsWith('c')))
        return {};
    FileStamp stamp;
    if (f.size() == 8) {
        bool ok = false;
        stamp.ctimeNs = f[7].mid(1).toLongLong(&ok);
        if (!ok)
            return {};
    }
    bool ok[6] = {};
    const int exists = f[0].toInt(&ok[0]);
    const int regular = f[1].toInt(&ok[1]);
    stamp.device = f[2].toULongLong(&ok[2]);
    stamp.inode = f[3].toULongLong(&ok[3]);
    stamp.size = f[4].toLongLong(&ok[4]);
    stamp.mtimeNs = f[5].toLongLong(&ok[5]);
    for (bool each : ok)
        if (!each)
            return {};
    stamp.known = true;
    stamp.exists = exists != 0;
    stamp.regular = regular != 0;
    if (f[6] != "-")
        stamp.sum = f[6];
    return stamp;
}

qsizetype offsetOfLineColumn(QStringView text, qsizetype line, qsizetype column)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < line; ++i) {
        const qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            break;
        start = end + 1;
    }
    qsizetype end = text.indexOf(u'\n', start);
    if (end < 0)
        end = text.size();
    return start + qBound(qsizetype(0), column, end - start);
}

} // namespace files
