// Why an interrupted save never mixes two sessions up:
// A save writes changed cache files under new names tagged with a fresh
// generation ("tab3.g7.txt"), leaving the files the current session.ini
// names untouched. It then records the new session.ini's checksum with the
// length and checksum of every cache file that session names in
// session.sums (keeping the record of the current session.ini too), and only
// then replaces session.ini: that rename is the one commit point. Until it
// happens, the old session.ini, its record and its files are all intact;
// from then on the new ones are. Afterwards the tagged files are renamed to
// their plain names ("settling"); a restore or the next save finishes an
// interrupted settle, because the record names each file's generation, and
// removes files of generations no session names. At restore every cache
// file is checked against the record of the session.ini actually read, so
// text that is not provably an entry's own (a backup paired with newer
// files, a hand edit) comes back as an untitled tab bound to no file.
#include "session/sessionstore.h"

#include "files/fileread.h"
#include "files/safewrite.h"
#include "files/textcodec.h"
#include "platform/datafolder.h"

#include <QtEndian>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace session {

// A file layer's report ("Cannot create file "NAME". Reason") without the
// file's name: its reason.
static QString withoutFileName(const QString &error)
{
    const qsizetype end = error.lastIndexOf(QStringLiteral("\". "));
    return end < 0 ? error : error.mid(end + 3);
}

namespace {

const QString kIni = QStringLiteral("session.ini");
const QString kBackup = QStringLiteral("session.ini.bak");
const QString kSums = QStringLiteral("session.sums");
// Text a save found in the store that no session claims, kept under a name
// no save reuses until a restore has brought it back.
const QString kUnmatched = QStringLiteral("unmatched");

SessionStore::CacheSum sumOf(const QByteArray &bytes, quint64 generation)
{
    return {generation, bytes.size(), checksum(bytes)};
}

// A save whose session.ini comes out as before (only text changed) adds a
// second record for the same checksum after the first: the last one is the
// newest, and it is complete, since its files are written before it.
const SessionStore::Record *findRecord(const QList<SessionStore::Record> &records, const QByteArray &iniSum)
{
    for (auto it = records.crbegin(); it != records.crend(); ++it)
        if (it->iniSum == iniSum)
            return &*it;
    return nullptr;
}

bool matches(const SessionStore::CacheSum &sum, const QByteArray &bytes)
{
    return sum.length < 0 || (sum.length == bytes.size() && sum.sum == checksum(bytes));
}

} // namespace

QByteArray sumsToBytes(const QList<SessionStore::Record> &records)
{
    QByteArray out = "QuilletSums 1\n";
    for (const SessionStore::Record &r : records) {
        out += "Session " + r.iniSum + ' ' + QByteArray::number(r.generation) + '\n';
        for (auto it = r.caches.cbegin(); it != r.caches.cend(); ++it)
            out += "Cache " + QByteArray::number(it.key()) + ' ' + QByteArray::number(it->generation) + ' '
                   + QByteArray::number(it->length) + ' ' + (it->sum.isEmpty() ? QByteArray("-") : it->sum) + '\n';
        for (auto it = r.fileStamps.cbegin(); it != r.fileStamps.cend(); ++it)
            out += "File " + QByteArray::number(it.key()) + ' ' + it.value() + '\n';
        out += "End\n";
    }
    return out;
}

QList<SessionStore::Record> sumsFromBytes(const QByteArray &bytes)
{
    QList<SessionStore::Record> records;
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.value(0) != "QuilletSums 1")
        return records;
    bool inRecord = false; // cache lines after a header that cannot be read belong to no record
    for (const QByteArray &line : lines) {
        const QList<QByteArray> f = line.split(' ');
        bool ok1 = false, ok2 = false, ok3 = false;
        if (f.value(0) == "Session") {
            const quint64 generation = f.size() == 3 ? f[2].toULongLong(&ok1) : 0;
            inRecord = ok1;
            if (ok1)
                records.append({f[1], generation, {}, {}});
        } else if (line == "End" && inRecord) {
            records.last().ended = true;
            inRecord = false;
        } else if (f.size() == 5 && f[0] == "Cache" && inRecord) {
            const int n = f[1].toInt(&ok1);
            const quint64 generation = f[2].toULongLong(&ok2);
            const qint64 length = f[3].toLongLong(&ok3);
            if (ok1 && ok2 && ok3 && n >= 0)
                records.last().caches.insert(n, {generation, length, f[4] == "-" ? QByteArray() : f[4]});
        } else if (f.size() > 2 && f[0] == "File" && inRecord) {
            const int n = f[1].toInt(&ok1);
            if (ok1 && n >= 0)
                records.last().fileStamps.insert(n, line.mid(f[0].size() + f[1].size() + 2));
        }
    }
    return records;
}

QString SessionStore::cachePath(int n, quint64 generation) const
{
    if (generation == 0)
        return path(cacheFileName(n));
    return path(QStringLiteral("tab%1.g%2.txt").arg(n).arg(generation));
}

bool isComplete(const SessionStore::Record &record, const SessionState &state)
{
    if (record.ended)
        return true;
    for (int n = 0; n < state.tabs.size(); ++n)
        if (state.tabs[n].usesCache() && !record.caches.contains(n))
            return false;
    return true;
}

// Plain and tagged cache files, and kept unmatched ones, in the order of
// their numbers.
QStringList SessionStore::cacheFiles() const
{
    static const QRegularExpression name(QStringLiteral("^(?:tab\\d+(?:\\.g\\d+)?|%1\\d+)\\.txt$").arg(kUnmatched));
    QStringList names = QDir(m_dir).entryList(QDir::Files | QDir::Hidden | QDir::System).filter(name);
    static const QRegularExpression number(QStringLiteral("\\d+"));
    const auto key = [](const QString &name) {
        QList<quint64> numbers{name.startsWith(kUnmatched)};
        for (auto it = number.globalMatch(name); it.hasNext();)
            numbers.append(it.next().captured().toULongLong());
        return numbers;
    };
    std::sort(names.begin(), names.end(), [&](const QString &a, const QString &b) { return key(a) < key(b); });
    return names;
}

bool SessionStore::fileMatches(const QString &name, const CacheSum &sum) const
{
    if (sum.length < 0)
        return true;
    if (QFileInfo(path(name)).size() != sum.length)
        return false;
    bool ok = false;
    const QByteArray bytes = readIfThere(path(name), &ok);
    return ok && matches(sum, bytes);
}

// The file is the record's own text, or (the record being complete) one the
// record's session does not name: left by an earlier session or by a save
// that never committed.
bool SessionStore::accountedFor(const QString &name, const Record &record, bool complete) const
{
    static const QRegularExpression cache(QStringLiteral("^tab(\\d+)(?:\\.g(\\d+))?\\.txt$"));
    const QRegularExpressionMatch m = cache.match(name);
    if (!m.hasMatch())
        return false;
    const int n = m.captured(1).toInt();
    const quint64 generation = m.captured(2).toULongLong();
    const auto sum = record.caches.constFind(n);
    if (sum == record.caches.cend() || (generation != 0 && generation != sum->generation))
        return complete;
    if (generation == 0 && sum->generation != 0 && QFileInfo::exists(cachePath(n, sum->generation)))
        return complete; // the record's text is still under its tagged name
    return fileMatches(name, *sum);
}

// Before a save replaces or removes cache files of a session it cannot
// vouch for, any file whose text would be lost moves to a name no save
// touches, and comes back at the next start.
bool SessionStore::keepUnaccounted(const Record *committed, bool complete, const Record &previous, QString *error)
{
    for (const QString &name : cacheFiles()) {
        if (name.startsWith(kUnmatched) || QFileInfo(path(name)).size() == 0)
            continue;
        const auto back = m_broughtBack.constFind(name);
        if (back != m_broughtBack.cend() && fileMatches(name, *back))
            continue;
        if (committed && accountedFor(name, *committed, complete))
            continue;
        if (!previous.iniSum.isEmpty() && accountedFor(name, previous, true))
            continue;
        QString to;
        for (int k = 1; to.isEmpty() || QFileInfo::exists(path(to)); ++k)
            to = QStringLiteral("%1%2.txt").arg(kUnmatched).arg(k);
        if (!files::renameFile(path(name), path(to), error))
            return false;
    }
    return true;
}

// The session just committed holds every text the restore brought back
// that the user kept: files kept only for that are done with.
void SessionStore::forgetBroughtBack()
{
    for (auto it = m_broughtBack.cbegin(); it != m_broughtBack.cend(); ++it)
        if (it.key().startsWith(kUnmatched) && fileMatches(it.key(), *it)) {
            QString ignored; // found again, it only comes back once more
            files::removeFile(path(it.key()), &ignored);
        }
    m_broughtBack.clear();
}

// Something there that is not a regular file (a folder, a pipe, a link to
// one) can never be read or replaced as the store's file.
bool SessionStore::isOtherThanAFile(const QString &name) const
{
    const QFileInfo info(path(name));
    return (info.exists() || info.isSymLink()) && !(info.isFile() && !info.isSymLink());
}

// A damaged file of the store goes under a name of its own, never replaced.
void SessionStore::setAside(const QString &name)
{
    QString to = name + QStringLiteral(".damaged");
    for (int k = 2; QFileInfo::exists(path(to)); ++k)
        to = name + QStringLiteral(".damaged%1").arg(k);
    QString ignored; // left in place, it is still never read as sound
    if (files::renameFile(path(name), path(to), &ignored))
        files::flushFolder(m_dir, &ignored);
}

QByteArray SessionStore::readIfThere(const QString &name, bool *ok) const
{
    QByteArray bytes;
    QString error;
    *ok = QFileInfo::exists(name) && files::readWholeFile(name, &bytes, &error);
    return bytes;
}

bool SessionStore::needsText(quint64 id, quint64 revision, int n) const
{
    const auto it = m_stamps.constFind(id);
    return m_last.iniSum.isEmpty() || it == m_stamps.cend() || it->revision != revision || it->n != n;
}

// Tagged files of the committed session go to their plain names; every other
// tagged file, and temporary files left by a crash, are removed.
bool SessionStore::sweep(const Record *committed, QString *error)
{
    static const QRegularExpression tagged(QStringLiteral("^tab(\\d+)\\.g(\\d+)\\.txt$"));
    const QStringList names = QDir(m_dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (name.startsWith(u'.') && name.endsWith(QStringLiteral(".tmp"))) {
            QString ignored;
            files::removeFile(path(name), &ignored);
            continue;
        }
        const QRegularExpressionMatch m = tagged.match(name);
        if (!m.hasMatch())
            continue;
        const int n = m.captured(1).toInt();
        const quint64 generation = m.captured(2).toULongLong();
        if (committed && committed->caches.value(n).generation == generation)
            continue;
        if (!files::removeFile(path(name), error))
            return false;
    }
    if (committed)
        settle(*committed);
    return true;
}

void SessionStore::settle(const Record &record)
{
    bool renamed = false;
    for (auto it = record.caches.cbegin(); it != record.caches.cend(); ++it) {
        const QString tagged = cachePath(it.key(), it->generation);
        if (it->generation == 0 || !QFileInfo::exists(tagged))
            continue;
        QString ignored; // a file left tagged is still found by its record
        renamed = files::renameFile(tagged, cachePath(it.key(), 0), &ignored) || renamed;
    }
    QString ignored; // a name not yet durable is found by its record as well
    if (renamed)
        files::flushFolder(m_dir, &ignored);
}

bool SessionStore::save(const SaveRequest &request, bool keepWhatFits, QString *error)
{
    platform::makeOwnerOnlyFolder(m_dir);
    // Checked at every save: a folder above that others may write lets them
    // put a folder of their own in its place meanwhile.
    if (!platform::claimOwnFolder(m_dir, error))
        return false;
    QFile::setPermissions(m_dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const QString &name : {kIni, kSums, kBackup})
        if (isOtherThanAFile(name))
            setAside(name);

    bool hadOld = false;
    const QByteArray old = readIfThere(path(kIni), &hadOld);
    const platform::IniFile oldIni = platform::IniFile::parse(old);
    const bool oldIntact = hadOld && isIntact(oldIni);
    bool hadSums = false;
    const QList<Record> records = sumsFromBytes(readIfThere(path(kSums), &hadSums));
    // Stamps describe the session this process committed or restored; trust
    // them only while that is still the session on disk.
    const QByteArray oldSum = hadOld ? checksum(old) : QByteArray();
    const bool trusted = hadOld && !m_last.iniSum.isEmpty() && oldSum == m_last.iniSum;
    const Record *committed = trusted ? &m_last : oldIntact ? findRecord(records, oldSum) : nullptr;
    if (!trusted) { // the store changed behind this process: every tab's text is needed again
        if (hadOld && !oldIntact)
            setAside(kIni);
        const Record previous = m_last;
        const bool complete = committed && isComplete(*committed, readSession(oldIni, {}));
        if (!keepUnaccounted(committed, complete, previous, error))
            return false;
        m_last = Record{};
        m_stamps.clear();
    }
    if (!sweep(committed, error))
        return false;

    // A fresh generation: no file named by any record can be overwritten.
    Record next;
    QList<Record> named = records;
    if (committed)
        named.append(*committed);
    QSet<quint64> taken{0}; // 0 stands for the plain names
    for (const Record &r : named) {
        taken.insert(r.generation);
        for (const CacheSum &c : r.caches)
            taken.insert(c.generation);
    }
    next.generation = *std::max_element(taken.cbegin(), taken.cend()) + 1;
    while (taken.contains(next.generation)) // past the largest number (a hand-edited record)
        ++next.generation;

    SessionState state;
    state.active = request.active;
    state.fontName = request.fontName;
    state.window = request.window;
    QHash<quint64, Stamp> stamps;
    QList<int> written;
    bool commitable = true;
    QString firstError;
    next.fileStamps = request.fileStamps;
    for (int n = 0; n < request.tabs.size(); ++n) {
        const TabSnapshot &tab = request.tabs[n];
        state.tabs.append(tab.entry);
        if (!tab.entry.usesCache())
            continue;
        const auto stamp = m_stamps.constFind(tab.id);
        const bool known = stamp != m_stamps.cend();
        const bool inPlace = trusted && known && stamp->n == n && committed->caches.contains(n);
        if (inPlace && stamp->revision == tab.revision) {
            next.caches.insert(n, committed->caches.value(n));
            stamps.insert(tab.id, {stamp->revision, n, tab.entry, stamp->unreadable});
            continue;
        }
        QString writeError = QStringLiteral("The text of \"%1\" was not at hand.").arg(tab.entry.baseName);
        if (trusted && known && stamp->unreadable && stamp->revision == tab.revision
            && committed->caches.contains(stamp->n)) {
            // Its file goes along under a second name; the old name stays
            // for the session committed now.
            const CacheSum sum = committed->caches.value(stamp->n);
            QString from = cachePath(stamp->n, sum.generation);
            if (!QFileInfo::exists(from))
                from = cachePath(stamp->n, 0);
            QString linkError;
            if (files::linkFile(from, cachePath(n, next.generation), &linkError)) {
                next.caches.insert(n, {next.generation, sum.length, sum.sum});
                stamps.insert(tab.id, {stamp->revision, n, tab.entry, true});
                written.append(n);
                continue;
            }
        }
        QByteArray bytes;
        QString fileError;
        bool encoded = tab.hasText && tab.text;
        try {
            if (encoded)
                bytes = files::encodeCache(*tab.text);
        } catch (const std::bad_alloc &) {
            encoded = false;
            writeError = QStringLiteral("There is not enough memory to keep the text of \"%1\".").arg(tab.entry.baseName);
        }
        if (encoded && files::writeNewFile(cachePath(n, next.generation), bytes, &fileError)) {
            next.caches.insert(n, sumOf(bytes, next.generation));
            stamps.insert(tab.id, {tab.revision, n, tab.entry});
            written.append(n);
            continue;
        }
        if (tab.hasText) // said of the tab: the store's own file names mean nothing to the user
            writeError = QStringLiteral("The text of \"%1\" could not be written: %2")
                             .arg(tab.entry.baseName, withoutFileName(fileError));
        if (firstError.isEmpty())
            firstError = writeError;
        if (inPlace) { // keeps its last saved state
            state.tabs[n] = stamp->entry;
            next.caches.insert(n, committed->caches.value(n));
            next.fileStamps.remove(n);
            if (committed->fileStamps.contains(n))
                next.fileStamps.insert(n, committed->fileStamps.value(n));
            stamps.insert(tab.id, *stamp);
        } else if (known || !trusted) {
            commitable = false; // its last saved text sits under another entry
        }
        // A tab never saved before is left out: its entry names no cache file.
    }
    if (!commitable || (!firstError.isEmpty() && !keepWhatFits)) {
        *error = firstError;
        return false;
    }

    platform::IniFile ini = oldIntact ? oldIni : platform::IniFile();
    writeSession(ini, state);
    const QByteArray bytes = ini.toBytes();
    if (hadOld && bytes == old && written.isEmpty() && trusted && next.fileStamps == committed->fileStamps) {
        m_stamps = stamps;
        *error = firstError;
        return firstError.isEmpty();
    }
    next.iniSum = checksum(bytes);

    bool hadBackup = false;
    const QByteArray backup = readIfThere(path(kBackup), &hadBackup);
    const QByteArray backupSum = hadBackup ? checksum(backup) : QByteArray();
    QList<Record> keep;
    if (const Record *r = hadBackup ? findRecord(records, backupSum) : nullptr)
        keep.append(*r);
    if (committed && !(hadBackup && committed->iniSum == backupSum))
        keep.append(*committed);
    keep.append(next);
    // The new files' names, before anything names them.
    if (!written.isEmpty() && !files::flushFolder(m_dir, error))
        return false;
    if (!files::replaceFileContent(path(kSums), sumsToBytes(keep), files::FileAccess::OwnerOnly, error))
        return false;
    if (oldIntact && !(hadBackup && backup == old)) {
        QString ignored; // a missing backup must not cost the session itself
        files::replaceFileContent(path(kBackup), old, files::FileAccess::OwnerOnly, &ignored);
    }
    if (!files::replaceFileContent(path(kIni), bytes, files::FileAccess::OwnerOnly, error))
        return false;
    m_last = next;
    m_stamps = stamps;
    settle(next);
    if (firstError.isEmpty())
        forgetBroughtBack();
    *error = firstError;
    return firstError.isEmpty();
}

RestoredSession SessionStore::restore(const QString &currentFont)
{
    RestoredSession result;
    result.fontName = currentFont;
    m_unreadable.clear();
    m_broughtBack.clear();
    bool ok = false;
    QByteArray bytes = readIfThere(path(kIni), &ok);
    bool found = ok && isIntact(platform::IniFile::parse(bytes));
    bool fromBackup = false;
    if (!found) {
        if (QFileInfo(path(kIni)).isFile() || isOtherThanAFile(kIni))
            setAside(kIni); // damaged: kept for a look, and out of the next save's way
        bytes = readIfThere(path(kBackup), &ok);
        found = fromBackup = ok && isIntact(platform::IniFile::parse(bytes));
    }
    const SessionState state = found ? readSession(platform::IniFile::parse(bytes), currentFont) : SessionState{};
    result.found = found;
    if (found) {
        result.active = state.active;
        result.fontName = state.fontName;
        result.window = state.window;
    }

    bool hadSums = false;
    const bool sumsDamaged = isOtherThanAFile(kSums);
    const QList<Record> records = sumsFromBytes(readIfThere(path(kSums), &hadSums));
    const Record *record = found ? findRecord(records, checksum(bytes)) : nullptr;
    if (sumsDamaged)
        setAside(kSums);
    // Without any record (a store of a version before checksums, or one
    // whose record was deleted) only an untitled entry's text is taken by
    // its file's name: a text bound to a file by its name alone could be
    // another tab's.
    const bool beforeChecksums = found && !fromBackup && !hadSums && !sumsDamaged;
    // Whether every cache file is known: the committed session's own, or
    // left by an earlier session or a save that never committed.
    const bool vouched = beforeChecksums || (record && !fromBackup && isComplete(*record, state));
    if (hadSums && !(record && isComplete(*record, state)))
        setAside(kSums);
    if (vouched && record)
        settle(*record);
    QSet<QByteArray> texts; // of the tabs coming back, to bring back each text once
    for (int n = 0; n < state.tabs.size(); ++n) {
        RestoredEntry e;
        e.entry = state.tabs[n];
        // The program stores full paths only; a relative one (a hand edit)
        // would name a file in whatever folder this start was made from.
        if (QDir::isRelativePath(e.entry.filePath))
            e.entry.filePath.clear();
        const bool listed = record && record->caches.contains(n);
        // An entry a complete record leaves out never had its text written.
        if (e.entry.usesCache() && (listed || !vouched || beforeChecksums)) {
            const CacheSum sum = listed ? record->caches.value(n) : CacheSum();
            // The tagged name first (a rename that did not happen), then the plain one.
            QStringList candidates{cachePath(n, 0)};
            if (sum.generation != 0)
                candidates.prepend(cachePath(n, sum.generation));
            for (const QString &file : candidates) {
                if (!QFileInfo::exists(file))
                    continue;
                RestoredEntry found = e;
                found.file = file;
                if (!files::readWholeFile(file, &found.bytes, &found.error))
                    found.cache = CacheText::Unreadable;
                else if (listed ? matches(sum, found.bytes) : beforeChecksums && e.entry.filePath.isEmpty())
                    found.cache = CacheText::Own; // a store written before checksums: taken as it is
                else
                    found.cache = CacheText::Foreign;
                if (e.cache == CacheText::None || found.cache == CacheText::Own)
                    e = found;
                if (e.cache == CacheText::Own)
                    break;
            }
        }
        // Recorded with text, and the text is gone: said, not dropped unseen.
        if (e.cache == CacheText::None && listed && record->caches.value(n).length != 0)
            result.missing.append(e.entry.baseName.isEmpty() ? QFileInfo(e.entry.filePath).fileName()
                                                             : e.entry.baseName);
        if (e.cache == CacheText::Unreadable)
            m_unreadable.insert(n);
        if (e.cache == CacheText::Own || e.cache == CacheText::Foreign) {
            m_broughtBack.insert(QFileInfo(e.file).fileName(), sumOf(e.bytes, 0));
            texts.insert(checksum(e.bytes) + ' ' + QByteArray::number(e.bytes.size()));
        }
        if (record && e.cache == CacheText::Own)
            e.fileStamp = record->fileStamps.value(n);
        result.entries.append(e);
    }
    // Text no trusted record claims comes back; an empty or unreadable file
    // is left where it is.
    for (const QString &name : cacheFiles()) {
        if (m_broughtBack.contains(name) || (vouched && !name.startsWith(kUnmatched)))
            continue;
        QByteArray text;
        QString error;
        if (!files::readWholeFile(path(name), &text, &error) || text.isEmpty())
            continue;
        m_broughtBack.insert(name, sumOf(text, 0));
        const QByteArray key = checksum(text) + ' ' + QByteArray::number(text.size());
        if (!texts.contains(key))
            result.unmatched.append(text);
        texts.insert(key);
    }
    if (!vouched)
        return result; // nothing here is known to be the committed session
    m_last = record ? *record : Record{checksum(bytes), 0, {}, {}, true};
    if (!record) // a store written before checksums: its files are what it holds
        for (int n = 0; n < result.entries.size(); ++n) {
            const RestoredEntry &e = result.entries[n];
            if (e.cache == CacheText::Own)
                m_last.caches.insert(n, sumOf(e.bytes, 0));
            else if (e.cache == CacheText::Unreadable)
                m_last.caches.insert(n, CacheSum());
        }
    return result;
}

void SessionStore::adopt(quint64 id, quint64 revision, int n, const TabEntry &entry)
{
    m_stamps.insert(id, {revision, n, entry, m_unreadable.contains(n)});
}

} // namespace session
