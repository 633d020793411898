// Checks and measures the prototype text engine of piecetable.h.
//
//   piecetable_proto --check [rounds]          compare with a plain QString model
//   piecetable_proto --generate DIR            write the benchmark inputs
//   piecetable_proto --bench [--runs N] FILE... measure, each run a fresh process
//   piecetable_proto --measure MODE FILE       one measurement (used by --bench)
#include "piecetable.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStringList>
#include <QTextStream>

#include <random>

using namespace piecetable;

namespace {

// ---------------------------------------------------------------- check

// The same document as one QString.
struct Model {
    QString text;

    // A line ends at LF, at CR LF taken as one break, or at a CR on its own. The CR of a CR LF is
    // passed over and its LF adds the entry, so "a\r\nb\rc" gives 0, 3, 5. An empty text has one
    // line, and a text that ends in a break has an empty last line starting at text.size().
    std::vector<qsizetype> lineStarts() const
    {
        std::vector<qsizetype> starts{0};
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] == u'\n' || (text[i] == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n')))
                starts.push_back(i + 1);
        }
        return starts;
    }
    // True where an edit may begin or end: inside the text or at its end, but not between CR and
    // LF nor between the two halves of a surrogate pair.
    bool valid(qsizetype p) const
    {
        if (p < 0 || p > text.size())
            return false;
        if (p > 0 && p < text.size() && text[p - 1] == u'\r' && text[p] == u'\n')
            return false;
        return !(p < text.size() && text[p].isLowSurrogate());
    }
};

QString randomText(std::mt19937 &rng, int maxLength)
{
    // The pieces take one, two, three and four bytes in UTF-8, and the four-byte one is two
    // QChars. CR and LF also come singly, so neighbours can join into one CR LF, in the start text
    // or through a later edit.
    static const QStringList pieces = {u"a"_qs, u"b"_qs, u" "_qs, u"é"_qs, u"€"_qs, QString::fromUtf8("\xF0\x9F\x98\x80"),
                                       u"\r"_qs, u"\n"_qs, u"\r\n"_qs, u"xyz"_qs, u"line"_qs};
    QString s;
    // maxLength counts pieces, not characters, and 0 gives an empty string.
    const int n = int(rng() % (maxLength + 1));
    for (int i = 0; i < n; ++i)
        s += pieces[rng() % pieces.size()];
    return s;
}

// Draws until a position is valid. This ends because 0 is valid in these texts: edits keep
// surrogate pairs whole, so none starts with a low surrogate.
qsizetype validPosition(std::mt19937 &rng, const Model &m)
{
    for (;;) {
        const qsizetype p = qsizetype(rng() % (m.text.size() + 1));
        if (m.valid(p))
            return p;
    }
}

// Tests the whole text first, then each line, then 20 random positions and searches. It draws from
// the caller's generator, so its draws are part of the round's repeatable sequence. *why is set
// only when the result is false.
bool compare(const PieceTable &t, const Model &m, std::mt19937 &rng, QString *why)
{
    if (t.bytes() != m.text.toUtf8()) {
        *why = u"text differs"_qs;
        return false;
    }
    const auto starts = m.lineStarts();
    // The line counts must agree before the loops below, which ask the table for lines by the
    // model's numbering.
    if (t.lineCount() != qsizetype(starts.size()) || t.length() != m.text.size()) {
        *why = QString(u"lines %1 / %2, length %3 / %4"_qs)
                   .arg(t.lineCount()).arg(starts.size()).arg(t.length()).arg(m.text.size());
        return false;
    }
    for (qsizetype l = 0; l < qsizetype(starts.size()); ++l) {
        const qsizetype end = l + 1 < qsizetype(starts.size()) ? starts[l + 1] : m.text.size();
        QString expected = m.text.mid(starts[l], end - starts[l]);
        // lineText() is expected without its line break, which is two characters for CR LF and
        // otherwise one. The last line has none to cut.
        if (l + 1 < qsizetype(starts.size()))
            expected.chop(expected.endsWith(u"\r\n"_qs) ? 2 : 1);
        if (t.lineText(l) != expected) {
            *why = QString(u"line %1"_qs).arg(l);
            return false;
        }
        if (t.position(l, 0) != starts[l]) {
            *why = QString(u"position of line %1"_qs).arg(l);
            return false;
        }
    }
    for (int k = 0; k < 20; ++k) {
        const qsizetype p = validPosition(rng, m);
        // This finds the first line start after p, and the line before it holds p. With starts 0,
        // 3, 5 and p = 3 it points at index 2, so the line is 1 and the column 0. The first start
        // is 0, so the result is never -1.
        auto it = std::upper_bound(starts.begin(), starts.end(), p);
        const qsizetype line = qsizetype(it - starts.begin()) - 1;
        const auto [tl, tc] = t.lineColumn(p);
        if (tl != line || tc != p - starts[line] || t.position(tl, tc) != p) {
            *why = QString(u"line and column of %1: %2:%3, expected %4:%5"_qs)
                       .arg(p).arg(tl).arg(tc).arg(line).arg(p - starts[line]);
            return false;
        }
        const qsizetype q = validPosition(rng, m);
        // The cap of 6 can move the end into a CR LF or a surrogate pair although p and q are both
        // valid, so the end is tested again below.
        const qsizetype from = std::min(p, q), len = std::min<qsizetype>(std::abs(p - q), 6);
        const QString needle = m.text.mid(from, len);
        if (needle.isEmpty() || !m.valid(from + len))
            continue;
        const qsizetype start = validPosition(rng, m);
        // Both sides give -1 when the needle lies only before start, so that case is compared too.
        if (t.find(needle, start) != m.text.indexOf(needle, start)) {
            *why = QString(u"find at %1"_qs).arg(start);
            return false;
        }
    }
    qsizetype rows = 0;
    for (qsizetype l = 0; l < qsizetype(starts.size()); ++l) {
        const qsizetype end = l + 1 < qsizetype(starts.size()) ? starts[l + 1] : m.text.size();
        // A row holds 3 bytes of UTF-8, rounded up, and the bytes of the line break count as well:
        // "é€\r\n" is 2 + 3 + 2 = 7 bytes, so 3 rows. An empty last line still takes one row.
        rows += std::max<qsizetype>(1, (m.text.mid(starts[l], end - starts[l]).toUtf8().size() + 2) / 3);
    }
    if (t.estimatedRows(3) != rows) {
        *why = QString(u"rows %1, expected %2"_qs).arg(t.estimatedRows(3)).arg(rows);
        return false;
    }
    // No piece of randomText() contains "!", so this needle can't turn up by chance.
    if (t.find(u"absent!"_qs) != -1) {
        *why = u"found an absent text"_qs;
        return false;
    }
    return true;
}

// Returns 0 when all rounds agree, 1 at the first difference and 2 when the temporary file can't
// be written or opened.
int check(int rounds)
{
    // These are globals of the engine, so they are set before the first table is opened. The small
    // values suit test texts of at most 400 pieces.
    g_block = 16;
    g_readStep = 3 * g_block;
    QTextStream out(stdout);
    const QString path = QDir::temp().filePath(u"piecetable_check.txt"_qs);
    for (int round = 0; round < rounds; ++round) {
        // The round number is the seed, so a reported round makes the same text and edits when it
        // is run again.
        std::mt19937 rng(round);
        Model m{randomText(rng, round % 5 == 0 ? 0 : 400)};
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 2;
        f.write(m.text.toUtf8());
        f.close();
        PieceTable t;
        // The source alternates and the third argument of open() runs from 1 to 5, so ten rounds
        // in a row cover every pair of the two.
        const auto source = round % 2 ? PieceTable::Source::Map : PieceTable::Source::Read;
        if (!t.open(path, source, 1 + round % 5))
            return 2;
        QString why;
        for (int op = 0; op <= 200; ++op) {
            // Comparing before the edit means that pass 0 tests the file as opened, with no edit
            // made yet.
            if (!compare(t, m, rng, &why)) {
                out << "round " << round << " after " << op << " edits: " << why << "\n";
                return 1;
            }
            const qsizetype p = validPosition(rng, m);
            // Two passes in three insert, so the text tends to grow. Each edit must go to the
            // table and the model alike, or the next comparison fails.
            if (rng() % 3) {
                const QString s = randomText(rng, 6);
                t.insert(p, s);
                m.text.insert(p, s);
            } else {
                const qsizetype q = validPosition(rng, m);
                const qsizetype from = std::min(p, q), len = std::min<qsizetype>(std::abs(p - q), 30);
                // Cutting the length to 30 can put the end at an invalid position, and such a
                // removal is skipped on both sides.
                if (!m.valid(from + len))
                    continue;
                t.remove(from, len);
                m.text.remove(from, len);
            }
        }
    }
    QFile::remove(path);
    out << "check: " << rounds << " rounds of 200 random edits agree with the QString model\n";
    return 0;
}

// ---------------------------------------------------------------- measure

QMap<QString, qint64> memory()
{
    QMap<QString, qint64> kb;
    // Linux only: where this file can't be opened the map stays empty, and value() then gives 0
    // for each key.
    QFile f(u"/proc/self/status"_qs);
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : f.readAll().split('\n')) {
            const int colon = line.indexOf(':');
            // A line such as "VmRSS:    1234 kB" is stored as VmRSS = 1234. Lines without a size
            // in kB are skipped.
            if (colon > 0 && line.endsWith(" kB"))
                kb[QString::fromLatin1(line.left(colon))] = line.mid(colon + 1).chopped(3).trimmed().toLongLong();
        }
    }
    return kb;
}

int generate(const QString &dir)
{
    QDir().mkpath(dir);
    // 78 characters and CR LF; some letters are not ASCII, and each line has
    // its number so no two lines in a row are alike.
    const QString words = u"The quick brown fox jumps over the lazy dog; naïve café, Grüße, Ærøskøbing "_qs;
    auto lines = [&](const QString &name, qint64 bytes) {
        QFile f(dir + u'/' + name);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        QByteArray chunk;
        qint64 written = 0;
        for (qint64 n = 0; written < bytes; ++n) {
            const QString line = (QString::number(n) + u' ' + words).leftJustified(78, u'.', true) + u"\r\n"_qs;
            chunk += line.toUtf8();
            if (chunk.size() > (1 << 20) || written + chunk.size() >= bytes) {
                // The last chunk is cut so that the file has exactly the wanted size, usually in
                // the middle of a line: 50,000,000 bytes are 574,712 lines of 87 bytes and 56
                // bytes of the next.
                chunk.truncate(std::min<qint64>(chunk.size(), bytes - written));
                written += f.write(chunk);
                chunk.clear();
            }
        }
        return true;
    };
    std::mt19937 rng(1);
    const char alnum[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // Five million letters and digits without a break, so the file is a single line. The loop
    // fills every byte, so the array needs no initial value.
    QByteArray longLine(5'000'000, Qt::Uninitialized);
    for (char &c : longLine)
        c = alnum[rng() % 36];
    QFile single(dir + u"/longline.txt"_qs);
    if (!lines(u"fifty.txt"_qs, 50'000'000) || !lines(u"twohundred.txt"_qs, 200'000'000)
        || !single.open(QIODevice::WriteOnly | QIODevice::Truncate) || single.write(longLine) != longLine.size())
        return 2;
    return 0;
}

// Taken from nanoseconds to keep fractions of a millisecond, since several of the timed steps can
// be shorter than one.
double msSince(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e6; }

// One measurement in this (fresh) process, printed as key=value lines.
int measure(const QString &mode, const QString &path)
{
    QTextStream out(stdout);
    // The baseline is read before the document is loaded, and printMemory() prints the growth
    // since then. The kernel's kB are 1024 bytes and the output is in units of 1e6 bytes: 100000
    // kB print as 102.4.
    const auto before = memory();
    auto printMemory = [&](const QString &prefix) {
        const auto now = memory();
        for (const char *key : {"VmRSS", "VmHWM", "RssAnon", "RssFile"})
            out << prefix << key << '=' << (now.value(QLatin1String(key)) - before.value(QLatin1String(key))) * 1024 / 1e6 << "\n";
    };
    // This does not occur in the files of --generate, so a search there has to go through the
    // whole text.
    const QString absent = u"zebra quagga"_qs;
    QElapsedTimer timer;
    if (mode == u"qstring") {
        timer.start();
        QString text;
        {
            // The inner block closes the file, and the bytes read are freed once converted, so the
            // resident size below is that of the QString. The peak, VmHWM, still includes both.
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                return 2;
            text = QString::fromUtf8(f.readAll());
        }
        out << "open_ms=" << msSince(timer) << "\n";
        printMemory(u"open_"_qs);
        timer.start();
        const qsizetype at = text.indexOf(absent);
        out << "find_ms=" << msSince(timer) << "\nfound=" << at << "\n";
        return 0;
    }
    const auto source = mode == u"map" ? PieceTable::Source::Map
                        : mode == u"read4k" ? PieceTable::Source::ReadSmallPages : PieceTable::Source::Read;
    PieceTable t;
    timer.start();
    if (!t.open(path, source, defaultChunks()))
        return 2;
    out << "open_ms=" << msSince(timer) << "\nlines=" << t.lineCount() << "\n";
    printMemory(u"open_"_qs);

    timer.start();
    out << "rows100=" << t.estimatedRows(100) << "\n";
    out << "rows_estimate_ms=" << msSince(timer) << "\n";

    // A fixed seed makes each run ask for the same lines and edit at the same places in a given
    // file.
    std::mt19937 rng(7);
    const qsizetype lines = t.lineCount();
    // Adds up results of the timed calls and is printed at the end, so that their work counts as
    // used and can't be optimized away.
    qint64 sink = 0;
    timer.start();
    for (int i = 0; i < 1000; ++i)
        sink += t.lineText(qsizetype(rng() % lines)).size();
    out << "random1000_ms=" << msSince(timer) << "\n";

    timer.start();
    for (int i = 0; i < 1000; ++i) {
        const qint64 p = qint64(rng() % quint64(t.length() + 1));
        const auto [l, c] = t.lineColumn(p);
        sink += t.position(l, c) == p;
    }
    out << "poscol1000_ms=" << msSince(timer) << "\n";

    timer.start();
    sink += t.lineText(std::max<qsizetype>(0, lines - 2)).size();
    out << "line_end_ms=" << msSince(timer) << "\n";

    timer.start();
    const qint64 end = t.length();
    t.insert(end, u"\r\nappended line with ä"_qs);
    // The inserted CR LF opens a new last line, so the count has to be asked for again after the
    // insertion.
    sink += t.lineText(t.lineCount() - 1).size();
    out << "insert_end_query_ms=" << msSince(timer) << "\n";

    timer.start();
    out << "found=" << t.find(absent) << "\n";
    out << "find_ms=" << msSince(timer) << "\n";

    timer.start();
    t.insert(t.length() / 2, u"k"_qs);
    sink += t.lineCount();
    out << "keystroke_mid_ms=" << msSince(timer) << "\n";

    timer.start();
    t.insert(t.length() / 3, u"\r\n"_qs);
    sink += t.lineCount();
    // lines is the count from before the edits. It is still a valid base here because text has
    // only been added.
    sink += t.lineText(lines / 3).size();
    out << "enter_third_query_ms=" << msSince(timer) << "\n";

    // A thousand scattered keystrokes, then the same queries again.
    for (int i = 0; i < 1000; ++i)
        t.insert(qint64(rng() % quint64(t.length())), u"x"_qs);
    timer.start();
    for (int i = 0; i < 1000; ++i)
        sink += t.lineText(qsizetype(rng() % t.lineCount())).size();
    out << "pieces=" << t.pieceCount() << "\nrandom1000_after_edits_ms=" << msSince(timer) << "\n";
    timer.start();
    t.insert(t.length() / 2, u"k"_qs);
    sink += t.lineCount();
    out << "keystroke_after_edits_ms=" << msSince(timer) << "\n";
    printMemory(u"edited_"_qs);
    out << "sink=" << sink << "\n";
    return 0;
}

// ---------------------------------------------------------------- bench

struct Samples {
    // In the order of the runs, which text() relies on to tell the first run from the later ones.
    QList<double> values;
    QString text(int decimals) const
    {
        if (values.isEmpty())
            return u"-"_qs;
        QList<double> later = values.mid(1);
        QString first = QString::number(values.first(), 'f', decimals);
        if (later.isEmpty())
            return first;
        std::sort(later.begin(), later.end());
        // The middle value is the lower of two when their number is even. Values 9, 3, 5, 4, 8
        // without decimals give "4 (3-8), first 9": sorted, the later ones are 3, 4, 5, 8, and
        // index (4 - 1) / 2 = 1 is 4.
        return QString(u"%1 (%2-%3), first %4"_qs)
            .arg(later[(later.size() - 1) / 2], 0, 'f', decimals)
            .arg(later.first(), 0, 'f', decimals).arg(later.last(), 0, 'f', decimals).arg(first);
    }
};

int bench(QStringList args)
{
    int runs = 5;
    if (args.size() >= 2 && args[0] == u"--runs") {
        runs = args[1].toInt();
        args = args.mid(2);
    }
    QTextStream out(stdout);
    const QString self = QCoreApplication::applicationFilePath();
    // An optional helper, looked for beside this program. Without it the textdocument modes are
    // left out.
    const QString docFill = QFileInfo(self).dir().filePath(u"textdocument_fill"_qs);
    const bool withDoc = QFileInfo(docFill).isExecutable();
    // file -> mode -> key -> samples
    QMap<QString, QMap<QString, QMap<QString, Samples>>> results;
    // The runs are the outer loop, so repeats of one file and mode are spread over the whole
    // benchmark rather than made back to back.
    for (int run = 0; run < runs; ++run) {
        for (const QString &file : args) {
            // "+thp": the process runs with glibc's malloc asking for
            // transparent huge pages for its large blocks.
            QStringList modes{u"map"_qs, u"read"_qs, u"read4k"_qs, u"qstring"_qs, u"qstring+thp"_qs};
            if (withDoc && QFileInfo(file).size() <= 60'000'000)
                modes << u"textdocument"_qs << u"textdocument+thp"_qs;
            for (const QString &mode : modes) {
                QProcess p;
                if (mode.endsWith(u"+thp"_qs)) {
                    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                    // glibc reads this variable when a process starts, so it must be in the
                    // child's environment.
                    env.insert(u"GLIBC_TUNABLES"_qs, u"glibc.malloc.hugetlb=1"_qs);
                    p.setProcessEnvironment(env);
                }
                if (mode.startsWith(u"textdocument"_qs))
                    p.start(docFill, {file});
                else
                    p.start(self, {u"--measure"_qs, QString(mode).remove(u"+thp"_qs), file});
                // -1 turns off the default limit of 30 seconds, which a slow measurement could
                // exceed.
                p.waitForFinished(-1);
                if (p.exitCode() != 0) {
                    out << mode << ' ' << file << " failed: " << p.readAllStandardError() << "\n";
                    continue;
                }
                for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
                    const int eq = line.indexOf('=');
                    // Only key=value lines count, so the empty piece after the last newline is
                    // dropped. The maps create their entries on first use.
                    if (eq > 0)
                        results[file][mode][QString::fromUtf8(line.left(eq))].values << line.mid(eq + 1).toDouble();
                }
            }
        }
    }
    out << "median (range) of runs 2.." << runs << ", then the first run\n";
    // QMap iterates in key order, so files, modes and keys are printed sorted, not in the order
    // they were run.
    for (auto f = results.cbegin(); f != results.cend(); ++f) {
        out << "\n" << QFileInfo(f.key()).fileName() << " (" << QFileInfo(f.key()).size() / 1e6 << " MB)\n";
        for (auto m = f->cbegin(); m != f->cend(); ++m) {
            for (auto k = m->cbegin(); k != m->cend(); ++k) {
                if (k.key() == u"sink" || k.key() == u"found")
                    continue;
                // The names carry a prefix, as in open_VmRSS, so they are searched for inside the
                // key.
                const bool megabytes = k.key().contains(u"Vm"_qs) || k.key().contains(u"Rss"_qs);
                // Memory is shown in whole MB, times with three decimals if the first run took
                // under 1 ms, and the rest with one. values is never empty here, because a key is
                // created together with its first value.
                out << "  " << m.key().leftJustified(17) << k.key().leftJustified(30)
                    << k->text(megabytes ? 0 : (k.key().endsWith(u"_ms"_qs) && k->values.first() < 1 ? 3 : 1))
                    << (megabytes ? " MB" : "") << "\n";
            }
        }
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // value() gives an empty string when there are no arguments, which matches no command and
    // leads to the usage text.
    const QString command = args.value(0);
    if (command == u"--check")
        return check(args.size() > 1 ? args[1].toInt() : 300);
    if (command == u"--generate" && args.size() == 2)
        return generate(args[1]);
    if (command == u"--measure" && args.size() == 3)
        return measure(args[1], args[2]);
    if (command == u"--bench" && args.size() > 1)
        return bench(args.mid(1));
    QTextStream(stderr) << "usage: piecetable_proto --check [rounds] | --generate DIR | --bench [--runs N] FILE...\n";
    return 2;
}
