#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

#include "platform/checksum.h"
#include "tabs/textbuffer.h"
#include "session/sessionmodel.h"

// The session store on disk: session.ini, its backup, one cache file per tab
// whose text lives only here, and session.sums, which records for each
// session.ini written the length and checksum of every cache file it names.
// It needs no window: the window hands in what its tabs hold and gets back
// what a restore found.
namespace session {

// One editor tab as a save sees it. `id` tells tabs apart for the life of the
// process, `revision` changes with every edit of its text.
struct TabSnapshot
{
    quint64 id = 0;
    quint64 revision = 0;
    TabEntry entry;
    // The text as it was when asked to save, read here in pieces; needed
    // only where needsText() says so.
    std::shared_ptr<const TextSnapshot> text;
    bool hasText = false;
};

struct SaveRequest
{
    QList<TabSnapshot> tabs;
    int active = 0;
    QString fontName;
    // By tab: what an unsaved tab of a file knows of that file
    // (files/diskstate.h), so a change made while the program does not run
    // is noticed at the next start.
    QMap<int, QByteArray> fileStamps;
    WindowState window;
};

enum class CacheText {
    None,       // no text comes back for this entry
    Own,        // the text written for this very entry
    Foreign,    // readable, but not provably this entry's text
    Unreadable, // the file is there and cannot be read
};

struct RestoredEntry
{
    TabEntry entry;
    CacheText cache = CacheText::None;
    QString file; // the cache file it was read from
    QByteArray bytes;
    QString error;
    QByteArray fileStamp; // as the tab gave it; empty when none was kept
};

struct RestoredSession
{
    bool found = false; // a session file (or its backup) was read
    int active = 0;
    QString fontName;
    WindowState window;
    QList<RestoredEntry> entries;
    // Texts of cache files no trusted record claims, each to come back as an
    // unsaved untitled tab bound to no file.
    QList<QByteArray> unmatched;
    // The names of entries whose recorded text was not found in the store.
    QStringList missing;
};

class SessionStore
{
public:
    explicit SessionStore(const QString &dir) : m_dir(dir) {}

    // Whether a save must be given the text of the tab that is n-th now.
    bool needsText(quint64 id, quint64 revision, int n) const;

    // Writes the tabs as the new session, or, when a cache file cannot be
    // written, leaves the last one as it is and returns false with the error.
    // A save that finds the store changed behind this process fails when a
    // tab's text was not given; needsText() then asks for all of it.
    // With `keepWhatFits` it still commits every tab that fits; a tab that
    // does not keeps its last saved state, or is left out when it never had
    // one (false is returned all the same).
    bool save(const SaveRequest &request, bool keepWhatFits, QString *error);

    RestoredSession restore(const QString &currentFont);
    // The tab `id` holds the text restored for entry n, unchanged (or stands
    // for its unreadable file, which a save then keeps, wherever the tab is).
    void adopt(quint64 id, quint64 revision, int n, const TabEntry &entry);

    struct CacheSum
    {
        quint64 generation = 0; // the one it was written in
        qint64 length = -1;     // -1: unknown (the file could not be read)
        QByteArray sum;
    };
    struct Record
    {
        QByteArray iniSum;
        quint64 generation = 0;
        QMap<int, CacheSum> caches;
        QMap<int, QByteArray> fileStamps; // by entry, for unsaved tabs of files
        bool ended = false; // its closing line was read: no cache line is missing
    };

private:
    struct Stamp
    {
        quint64 revision = 0;
        int n = -1;
        TabEntry entry;
        bool unreadable = false; // the tab stands for a cache file it could not show
    };

    QString path(const QString &name) const { return m_dir + name; }
    QString cachePath(int n, quint64 generation) const;
    QStringList cacheFiles() const;
    bool fileMatches(const QString &name, const CacheSum &sum) const;
    bool accountedFor(const QString &name, const Record &record, bool complete) const;
    bool keepUnaccounted(const Record *committed, bool complete, const Record &previous, QString *error);
    bool isOtherThanAFile(const QString &name) const;
    void setAside(const QString &name);
    void forgetBroughtBack();
    bool sweep(const Record *committed, QString *error);
    void settle(const Record &record);
    QByteArray readIfThere(const QString &name, bool *ok) const;

    QString m_dir;
    Record m_last; // of session.ini as this process last wrote or restored it
    QHash<quint64, Stamp> m_stamps;
    QSet<int> m_unreadable; // entries of the restored session whose file could not be read
    // Cache files whose text the restore put into tabs, by name, until a save
    // commits the tabs holding it.
    QHash<QString, CacheSum> m_broughtBack;
};

// A record that lists every cache file of its session: it was read to its
// closing line, or (written before records had one) names a cache file for
// every entry whose text lives in one.
bool isComplete(const SessionStore::Record &record, const SessionState &state);

// The checksum session.sums keeps of a file's bytes.
using platform::checksum;

// session.sums as text, and back; unknown lines are skipped.
QByteArray sumsToBytes(const QList<SessionStore::Record> &records);
QList<SessionStore::Record> sumsFromBytes(const QByteArray &bytes);

} // namespace session
