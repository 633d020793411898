#pragma once
#include <QByteArray>
#include <QString>
#include <QStringView>

#include <functional>

// What a tab knows of its file on disk, to tell when another program has
// changed it.
namespace files {

// A file's identity and state at one moment. `sum` is the checksum of the
// bytes the tab read or wrote: it tells a file that was only touched (or
// rewritten with the same bytes) from one that changed.
struct FileStamp
{
    bool known = false;   // false: nothing recorded yet
    bool exists = false;  // a regular file stood at the path
    bool regular = true;  // false: something else stands there (a folder, a pipe)
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 mtimeNs = 0;   // modification time, nanoseconds since the epoch
    qint64 ctimeNs = 0;   // status change time, moved by every write, even one that sets mtime back; 0: unknown
    QByteArray sum;       // empty: not known
    // A stamp of our own write: another program may have written in the
    // same tick of the file system's clock, so the first comparison reads
    // the bytes even when the state agrees.
    bool verify = false;

    // The same file in the same state, as far as the file system tells.
    bool sameState(const FileStamp &other) const
    {
        return exists == other.exists && regular == other.regular && device == other.device
               && inode == other.inode && size == other.size && mtimeNs == other.mtimeNs
               && (ctimeNs == other.ctimeNs || ctimeNs == 0 || other.ctimeNs == 0);
    }
};

// The file at `path` now, without its checksum; a symbolic link is followed.
FileStamp stampOf(const QString &path);

#ifndef Q_OS_WIN
// The file open at descriptor `fd`, whatever name it has now; `known`
// false when it cannot be asked.
FileStamp stampOfOpenFile(int fd);
#endif

// The checksum a stamp keeps of the bytes.
QByteArray contentSum(const QByteArray &bytes);

enum class DiskChange {
    None,    // as recorded
    Touched, // other identity or time, the same bytes: the record just follows it
    Changed, // other content (or the file came back after it was gone)
    Gone,    // no regular file at the path any more (nothing, a folder, a pipe, a device)
};

// How the file `now` differs from the `recorded` one. `sumNow` reads the
// file and gives its checksum (empty when it cannot be read); it is called
// only when the size and the recorded checksum leave the question open.
DiskChange compareStamps(const FileStamp &recorded, const FileStamp &now, const std::function<QByteArray()> &sumNow);

// A file another program keeps changing (a log being written) is asked
// about once, when it has stayed as it is for kSettleMs, not at every
// change. Times are the caller's clock, in milliseconds.
class ChangeBurst
{
public:
    static constexpr qint64 kSettleMs = 1000;

    // The file is seen in `state` at `nowMs`: whether it has stayed so long
    // enough. A state not seen before starts the wait again.
    bool settled(const FileStamp &state, qint64 nowMs)
    {
        if (m_since < 0 || !m_last.sameState(state)) {
            m_last = state;
            m_since = nowMs;
        }
        return nowMs - m_since >= kSettleMs;
    }
    // How long from `nowMs` until the state last seen can have settled.
    qint64 waitMs(qint64 nowMs) const { return m_since < 0 ? 0 : qMax<qint64>(0, m_since + kSettleMs - nowMs); }

private:
    FileStamp m_last;
    qint64 m_since = -1;
};

// A stamp as one line of text and back; an unreadable line gives an
// unknown stamp.
QByteArray stampToText(const FileStamp &stamp);
FileStamp stampFromText(const QByteArray &text);

// Where a caret at `line` and `column` (both from 0) stands in `text` ('\n'
// between lines): on the last line when there are fewer, at the line's end
// when it is shorter.
qsizetype offsetOfLineColumn(QStringView text, qsizetype line, qsizetype column);

} // namespace files
