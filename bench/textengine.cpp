// The text engines side by side: the piece table (tabs/piecetable.h) and
// today's engine, a QTextDocument filled the way a tab's edit is filled
// (tabs/tabfill.cpp), on the same generated files, each measurement in a
// fresh process. Run by hand (see README, "The text engine"); never a test.
//   textengine [--runs N] [--peer QUILLET] [--peer-runs M] [--no-gigabyte] DIR
//   textengine --generate DIR
//   textengine --one new|today FILE EDITS     one measurement, key=value lines
//   textengine --check FILE                   the piece table's round trip
#include "files/fileread.h"
#include "files/loadchunks.h"
#include "files/textbytes.h"
#include "files/textcodec.h"
#include "search/textsearch.h"
#include "tabs/piecetable.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QPlainTextDocumentLayout>
#include <QProcess>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <unistd.h>

namespace {

// ---------------------------------------------------------------- inputs

struct Input
{
    // File name inside DIR. It is also the file part of a sample's key and the name under which
    // the peer results are looked up.
    const char *name;
    const char *label;
    // Smallest size in bytes. The generated file runs over it by less than one line, and the
    // table's "x the file" figures divide by this number, not by the size on disk.
    qint64 bytes;
    bool todayToo; // today's engine is measured on it as well
};
// The order here is the order of the columns in the printed table.
constexpr Input kInputs[] = {
    {"fifty.txt", "50 MB", 50'000'000, true},
    {"twohundred.txt", "200 MB", 200'000'000, true},
    {"gigabyte.txt", "1 GB", 1'000'000'000, false},
};

// Lines of mixed length (a few empty, most 10-120 characters, one in 200
// of 500-4000: all below the length at which the edit cuts a line into
// display pieces, so today's engine takes its usual path), words with some
// non-ASCII letters and now and then a character beyond U+FFFF, CR LF
// breaks with an LF every 997th line.
bool generate(const QString &path, qint64 size)
{
    static const char *const plain[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "while",
                                        "editor", "keeps", "every", "byte", "of", "a", "file", "as", "it", "was",
                                        "read", "line", "break", "piece", "table", "text"};
    // The last one lies beyond U+FFFF: two UTF-16 units and four UTF-8 bytes, so random edit
    // positions can fall between its halves.
    static const char *const other[] = {"Größe", "café", "naïve", "Жук", "κόσμος", "日本語", "—", "😀"};
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Seeded with the size, so the same size gives the same bytes each time and a file left from
    // an earlier run can be used again.
    std::mt19937_64 rng(size);
    QByteArray out;
    out.reserve(qsizetype(8) << 20);
    qint64 written = 0;
    // Counts what is written plus what still waits in the buffer, and is tested between lines, so
    // the file ends with a complete line.
    for (qint64 line = 1; written + out.size() < size; ++line) {
        const unsigned r = unsigned(rng() % 1000);
        // Of 1000 values, 0-4 give a long line of 500-3999 units, 5-59 an empty one and the other
        // 940 a line of 10-119. The last word may carry a line a little past its target.
        const int target = r < 5 ? 500 + int(rng() % 3500) : r < 60 ? 0 : 10 + int(rng() % 110);
        int units = 0;
        while (units < target) {
            const bool ascii = rng() % 8 != 0;
            const QByteArray word = ascii ? QByteArray(plain[rng() % std::size(plain)])
                                          : QByteArray(other[rng() % std::size(other)]);
            // Line length is counted in UTF-16 units, as the editor counts it, and not in bytes:
            // the emoji with its space adds 3 here but 5 bytes to the file.
            units += int(QString::fromUtf8(word).size()) + 1;
            out += word;
            out += ' ';
        }
        out += line % 997 == 0 ? "\n" : "\r\n";
        if (out.size() >= (qsizetype(4) << 20)) {
            // A short write, as on a full disk, counts as failure; a truncated file would
            // otherwise be measured as if complete.
            if (file.write(out) != out.size())
                return false;
            written += out.size();
            out.clear();
        }
    }
    // Writes the rest that stayed below the 4 MiB limit. The explicit flush brings a late write
    // error into the result, which closing the file in the destructor could not report.
    return file.write(out) == out.size() && file.flush();
}

// ---------------------------------------------------------------- measuring

qint64 residentBytes()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    // The second field of statm is the resident size in pages: 250 pages of 4096 bytes are
    // 1,024,000 bytes. An unreadable file gives 0.
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// The high-water mark of the whole process, which does not go down when memory is freed. This is
// why each measurement needs a process of its own.
qint64 peakBytes()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // The value follows a label of six characters and ends in " kB", in units of 1024: "VmHWM:
    // 2048 kB" becomes 2,097,152 bytes.
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).chopped(3).trimmed().toLongLong() * 1024;
    return 0;
}

void releaseFreedMemory()
{
#ifdef __GLIBC__
    // Hands free heap pages back to the kernel, so that the resident size read next reflects what
    // the engine holds rather than what the allocator keeps for reuse. With another C library this
    // does nothing.
    malloc_trim(0);
#endif
}

void put(const char *key, double value)
{
    // runAll() splits this line at the first '='. Whole numbers such as the checksums pass through
    // the double unharmed, since they stay far below 2^53.
    std::printf("%s=%.6f\n", key, value);
}

double msSince(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// One engine behind the operations measured, so both take the same edits.
class Engine
{
public:
    // measureOne() deletes the engine through a pointer to this base.
    virtual ~Engine() = default;
    // In UTF-16 units, with each line break counted as one, so a position means the same place in
    // both engines.
    virtual qsizetype length() const = 0;
    // `at` must be below length(); notInPair() checks that before it asks.
    virtual bool lowSurrogateAt(qsizetype at) const = 0;
    // The caret jumps to `from` and the user types `text` over [from, to).
    virtual void edit(qsizetype from, qsizetype to, const QString &text) = 0;
    virtual qsizetype lineCount() const = 0;
    // Reads a line's text; its length.
    virtual qsizetype readLine(qsizetype line) const = 0;
    // Tells whether the needle occurs. Not const, because an engine may record findCopyMs on the
    // way.
    virtual bool find(const QString &needle, bool matchCase) = 0;
    // What the session's cache file holds: UTF-8, CR LF.
    virtual QByteArray storeBytes() const = 0;
    // What a save writes in the file's form.
    virtual QByteArray saveBytes() const = 0;
    // The part of the last find spent copying the text, if any.
    double findCopyMs = 0;
};

// Moves a position that would split a surrogate pair to just behind the pair. In "a😀b" the halves
// are units 1 and 2, so 2 becomes 3 while 1 stays. The start and the end of the text are returned
// without a look at any character, as there is none to look at behind the end.
qsizetype notInPair(const Engine &engine, qsizetype at)
{
    return at > 0 && at < engine.length() && engine.lowSurrogateAt(at) ? at + 1 : at;
}

// Reads and decodes the file the way the loader does, a piece at a time,
// handing each piece to `take`; the times of the read and of the decoding.
files::FileForm loadPieces(const QString &path, double *readMs, double *decodeMs,
                           const std::function<void(files::DecodedPiece &, bool restart)> &take)
{
    QElapsedTimer timer;
    timer.start();
    QByteArray bytes;
    QString error;
    // Ends the process at once with code 1; for a child started by runAll() that is how the failed
    // run is noticed.
    if (!files::readWholeFile(path, &bytes, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        std::exit(1);
    }
    *readMs = msSince(timer);
    *decodeMs = 0;
    files::PieceDecoder decoder(std::move(bytes));
    while (!decoder.atEnd()) {
        // Restarted for each step and read before `take` runs, so the engine's own work does not
        // count as decoding. The engines time that work themselves.
        timer.start();
        // A position that is smaller after the step means the decoder has gone back, and what it
        // delivered before no longer counts.
        const qsizetype before = decoder.position();
        decoder.decodeNext();
        QList<files::DecodedPiece> pieces = decoder.takeDecoded();
        *decodeMs += msSince(timer);
        bool restart = decoder.position() < before;
        // One step can yield several pieces. The restart flag goes with the first alone; on a
        // later one it would throw away the pieces just delivered.
        for (files::DecodedPiece &piece : pieces) {
            take(piece, restart);
            restart = false;
        }
    }
    // Asked for after the last piece, when the whole file has been seen.
    return decoder.form();
}

// Collects the decoded pieces as content parts and gives them to the table in one call at the end,
// where TodayEngine puts each piece into its document as it comes.
class NewEngine : public Engine
{
public:
    // Times: read, decode, the rest (TextContent and setContent).
    NewEngine(const QString &path, double *readMs, double *decodeMs, double *restMs)
    {
        std::vector<pieces::TextContent> parts;
        QElapsedTimer timer;
        // A sum over all callbacks, because the timer starts anew for each piece.
        double contentMs = 0;
        m_form = loadPieces(path, readMs, decodeMs, [&](files::DecodedPiece &piece, bool restart) {
            timer.start();
            // The parts so far came from a decoding that was given up; kept, they would stand in
            // the table twice.
            if (restart)
                parts.clear();
            parts.push_back(pieces::TextContent::of(std::move(piece.text), std::move(piece.kinds)));
            contentMs += msSince(timer);
        });
        timer.start();
        m_table.setContent(std::move(parts));
        *restMs = contentMs + msSince(timer);
    }
    qsizetype length() const override { return m_table.length(); }
    // Fetches a text of one unit, so `at` must lie before the end, or at(0) would have nothing to
    // read.
    bool lowSurrogateAt(qsizetype at) const override { return m_table.text(at, at + 1).at(0).isLowSurrogate(); }
    void edit(qsizetype from, qsizetype to, const QString &text) override
    {
        // An edit stands for a caret jump followed by typing, so it must not join the undo step of
        // the edit before it.
        m_table.breakUndoGroup();
        m_table.replace(from, to, text);
    }
    qsizetype lineCount() const override { return m_table.lineCount(); }
    qsizetype readLine(qsizetype line) const override
    {
        // The text is really fetched, though the two positions would give its length, because the
        // fetching is what is measured.
        return m_table.text(m_table.lineStart(line), m_table.lineEnd(line)).size();
    }
    bool find(const QString &needle, bool matchCase) override
    {
        // 0 is a hit at the very start of the text, hence the comparison with >= 0.
        return m_table.find(needle, 0, matchCase, false) >= 0;
    }
    QByteArray storeBytes() const override
    {
        const std::shared_ptr<const TextSnapshot> snapshot = m_table.snapshot();
        files::TextEncoder encoder(files::Encoding::Utf8, files::LineBreak::CrLf, snapshot->length());
        // The encoder takes the snapshot's pieces one after another, so the text is not first
        // joined into one string.
        snapshot->forEachPiece([&encoder](QStringView piece) { encoder.add(piece); });
        return encoder.take();
    }
    QByteArray saveBytes() const override { return files::encodeDocument(m_table, m_form); }

private:
    PieceTable m_table;
    // Set while loading; saveBytes() needs it to write the file in the form it was read in.
    files::FileForm m_form;
};

// Today's: the first piece by setPlainText, the others appended with a
// cursor in an edit block, undo off until the end, as TabFill does; the
// text taken out as the tab's TextBuffer takes it.
class TodayEngine : public Engine
{
public:
    TodayEngine(const QString &path, double *readMs, double *decodeMs, double *restMs)
    {
        // The layout that QPlainTextEdit demands of its document. It is set before the text goes
        // in, so the fill pays the same costs as in the editor.
        m_document.setDocumentLayout(new QPlainTextDocumentLayout(&m_document));
        QElapsedTimer timer;
        double fillMs = 0;
        bool filled = false;
        m_form = loadPieces(path, readMs, decodeMs, [&](files::DecodedPiece &piece, bool restart) {
            timer.start();
            if (!filled) {
                // Without this the document would record each appended piece for undo, which would
                // cost time and memory and let the user undo the opening of the file.
                m_document.setUndoRedoEnabled(false);
                m_document.setPlainText(piece.text);
            } else {
                QTextCursor cursor(&m_document);
                // With the whole document selected, insertText() replaces it, which drops the
                // pieces of the abandoned decoding. Otherwise the piece goes to the end.
                if (restart)
                    cursor.select(QTextCursor::Document);
                else
                    cursor.movePosition(QTextCursor::End);
                // Groups the insertion, with the removal of a selection if there is one, into one
                // change for the layout.
                cursor.beginEditBlock();
                cursor.insertText(piece.text, QTextCharFormat());
                cursor.endEditBlock();
            }
            filled = true;
            // Lets go of the decoded characters now that the document has them, so that they do
            // not add to the peak. The release falls within the timed part.
            piece.text = QString();
            fillMs += msSince(timer);
        });
        timer.start();
        // From here on edits are recorded, so the edits measured later include the cost of undo.
        m_document.setUndoRedoEnabled(true);
        m_document.setModified(false);
        *restMs = fillMs + msSince(timer);
    }
    // The document counts a final paragraph separator that is not part of the text: an empty
    // document has a characterCount() of 1 and a length of 0.
    qsizetype length() const override { return m_document.characterCount() - 1; }
    bool lowSurrogateAt(qsizetype at) const override { return m_document.characterAt(int(at)).isLowSurrogate(); }
    void edit(qsizetype from, qsizetype to, const QString &text) override
    {
        QTextCursor cursor(&m_document);
        cursor.setPosition(int(from));
        // The second call keeps the anchor at `from` and so selects the range. insertText()
        // replaces the selection, and with an empty text it just deletes it.
        if (to > from)
            cursor.setPosition(int(to), QTextCursor::KeepAnchor);
        cursor.insertText(text);
    }
    qsizetype lineCount() const override { return m_document.blockCount(); }
    qsizetype readLine(qsizetype line) const override { return m_document.findBlockByNumber(int(line)).text().size(); }
    // The first Find after a change: the searched copy of the text is
    // taken (folded unless the case must match), then searched.
    bool find(const QString &needle, bool matchCase) override
    {
        QElapsedTimer timer;
        timer.start();
        QString hay = wholeText();
        QString folded = needle;
        // The needle has to be folded in the same way as the text, or its capitals would match
        // nothing.
        if (!matchCase) {
            search::foldAsciiInPlace(hay);
            search::foldAsciiInPlace(folded);
        }
        // Includes the folding as well as the copy; the table shows it next to the time of the
        // whole search.
        findCopyMs = msSince(timer);
        return search::findPrepared(hay, folded, 0, true) > 0;
    }
    // The store gets a copy of the whole text, taken on the window's thread.
    QByteArray storeBytes() const override { return files::encodeCache(wholeText()); }
    QByteArray saveBytes() const override
    {
        files::TextEncoder encoder(m_form, length());
        const qsizetype end = length();
        // Encodes piece by piece instead of from one copy of the whole text. The loop relies on
        // pieceEnd() returning more than `from`, or it would not end.
        for (qsizetype from = 0; from < end;) {
            const qsizetype to = pieceEnd(from, qsizetype(1) << 16);
            encoder.add(textOf(int(from), int(to)));
            from = to;
        }
        return encoder.take();
    }

private:
    QString wholeText() const
    {
        // Qt separates blocks with U+2029 in the raw text. Each is exchanged for one LF, so the
        // length and all positions stay the same.
        QString text = m_document.toRawText();
        char16_t *c = reinterpret_cast<char16_t *>(text.data());
        for (char16_t *const end = c + text.size(); c != end; ++c)
            *c = *c == QChar::ParagraphSeparator ? u'\n' : *c;
        return text;
    }
    // The text of [from, to), with an LF for each block boundary inside it. With "abcde" at 0 and
    // "fgh" at 6, the range 3 to 8 gives "de", the separator at 5 and "fg": five units, as asked.
    QString textOf(int from, int to) const
    {
        QString text;
        text.reserve(qMax(0, to - from));
        QTextBlock block = m_document.findBlock(from);
        // `start` is the position of the current block, carried along by hand. The first block may
        // begin before `from`, so its text is clipped.
        for (int start = block.position(); block.isValid() && start <= to; block = block.next()) {
            const QString chars = block.text();
            // Clips the range to this block and makes it relative to the block's start. An empty
            // block, or one outside the range, gives last <= first and adds no characters.
            const int first = qMax(from, start) - start;
            const int last = qMin<int>(to, start + int(chars.size())) - start;
            if (last > first)
                text.append(QStringView(chars).sliced(first, last - first));
            const int separator = start + int(chars.size());
            // The last block has a separator position too, but no line break belongs to it in the
            // text.
            if (block.next().isValid() && separator >= from && separator < to)
                text.append(u'\n');
            start = separator + 1;
        }
        return text;
    }
    // Picks a piece of about `length` units that ends where a block starts, so that neither a line
    // nor a surrogate pair is divided between two pieces. With from 0, length 65536 and a block
    // that starts at 65500 around that position, the piece ends at 65500.
    qsizetype pieceEnd(qsizetype from, qsizetype length) const
    {
        const qsizetype end = this->length();
        if (end - from <= length)
            return end;
        const QTextBlock block = m_document.findBlock(int(from + length));
        if (block.position() > from)
            return block.position();
        // One line fills the whole piece: take it to its end, even if that is longer than
        // `length`. The result still lies beyond `from`.
        return block.next().isValid() ? block.next().position() : end;
    }

    QTextDocument m_document;
    files::FileForm m_form;
};

// One measurement; prints key=value lines.
int measureOne(const QString &engineName, const QString &path, int edits)
{
    const qint64 fileBytes = QFileInfo(path).size();
    // Taken before the file is loaded but after main() has made the application object, so Qt's
    // own memory is not charged to the engine.
    const qint64 base = residentBytes();
    double readMs = 0, decodeMs = 0, restMs = 0;
    QElapsedTimer total;
    total.start();
    std::unique_ptr<Engine> engine;
    // Any name but "new" gets today's engine.
    if (engineName == u"new")
        engine = std::make_unique<NewEngine>(path, &readMs, &decodeMs, &restMs);
    else
        engine = std::make_unique<TodayEngine>(path, &readMs, &decodeMs, &restMs);
    // Read before the trimming below, which is not part of opening a file.
    const double readyMs = msSince(total);
    releaseFreedMemory();
    put("file_mb", fileBytes / 1e6);
    put("ready_ms", readyMs);
    // Printed beside ready_ms so that runAll() can check that the separately timed parts account
    // for the whole.
    put("parts_ms", readMs + decodeMs + restMs);
    put("read_ms", readMs);
    put("decode_ms", decodeMs);
    put("engine_ms", restMs);
    put("held_mb", (residentBytes() - base) / 1e6);
    // The mark is raised by whatever came before, so it is printed here, ahead of the edits, the
    // searches and the encodings, which could push it up.
    put("peak_mb", (peakBytes() - base) / 1e6);
    put("lines", engine->lineCount());

    // Scattered edits: mostly a word typed, now and then a few characters
    // taken away or a line broken, each after a caret jump.
    std::mt19937_64 rng(20'261'218);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < edits; ++i) {
        // The + 1 lets an edit fall at the very end of the text, and keeps the divisor above zero
        // for an empty one.
        const qsizetype at = notInPair(*engine, qsizetype(rng() % quint64(engine->length() + 1)));
        const unsigned kind = unsigned(rng() % 10);
        if (kind == 0) {
            // Takes away one to four units, cut off at the end of the text: from 10 with a
            // remainder of 2 it reaches 13, or 14 if 13 would split a pair. At the very end the
            // range is empty.
            const qsizetype to = notInPair(*engine, std::min(engine->length(), at + 1 + qsizetype(rng() % 4)));
            engine->edit(at, to, QString());
        } else {
            // Kind 1, one edit in ten, breaks a line; kinds 2 to 9 type a word.
            engine->edit(at, at, kind == 1 ? QStringLiteral("\n") : QStringLiteral("edité "));
        }
    }
    put("edits_ms", msSince(timer));
    // The edits leave freed blocks behind; they are given back before the memory is read, as after
    // opening.
    releaseFreedMemory();
    put("held_edited_mb", (residentBytes() - base) / 1e6);

    // Collects results and is printed at the end, so that the compiler cannot drop the measured
    // calls as unused.
    qint64 sink = 0;
    timer.start();
    for (int i = 0; i < 1000; ++i)
        sink += engine->readLine(qsizetype(rng() % quint64(engine->lineCount())));
    put("lines1000_ms", msSince(timer));

    // Worked out before the timer starts, so that just the keystroke is timed.
    const qsizetype middle = notInPair(*engine, engine->length() / 2);
    timer.start();
    engine->edit(middle, middle, QStringLiteral("k"));
    // Inside the timed part, because an editor needs the line count again after a keystroke; work
    // an engine puts off until then is counted too.
    sink += engine->lineCount();
    put("keystroke_ms", msSince(timer));

    // None of the generated words or typed texts contains it, so each search has to go through the
    // whole text.
    const QString missing = QStringLiteral("Quillet-needle-ÿ-never-there");
    for (const bool matchCase : {true, false}) {
        timer.start();
        const bool found = engine->find(missing, matchCase);
        put(matchCase ? "find_case_ms" : "find_nocase_ms", msSince(timer));
        // Stays 0 for the new engine, which does not set it.
        put(matchCase ? "find_case_copy_ms" : "find_nocase_copy_ms", engine->findCopyMs);
        if (found)
            std::fprintf(stderr, "the missing string was found\n");
    }

    timer.start();
    QByteArray bytes = engine->storeBytes();
    put("store_ms", msSince(timer));
    put("store_mb", bytes.size() / 1e6);
    // Cut to below about 1e9 so that it survives printing as a double exactly. qHash() is called
    // without a seed, so equal bytes give equal sums in the two engines' processes.
    put("store_sum", qHash(bytes) % 1'000'000'007);
    // Frees the store's copy before the timer starts; otherwise both encodings would be in memory
    // at once and the release would count towards the save.
    bytes = QByteArray();
    timer.start();
    bytes = engine->saveBytes();
    put("save_ms", msSince(timer));
    put("save_mb", bytes.size() / 1e6);
    put("save_sum", qHash(bytes) % 1'000'000'007);
    put("sink", double(sink));
    return 0;
}

// The piece table, unedited, writes the file back byte for byte; its
// store copy has a CR LF for every break.
int check(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray original = f.readAll();
    double readMs, decodeMs, restMs;
    NewEngine engine(path, &readMs, &decodeMs, &restMs);
    const bool sameSave = engine.saveBytes() == original;
    QByteArray crLf = original;
    // Two steps, since turning LF into CR LF directly would make CR CR LF of the breaks that are
    // already right. "a\r\nb\n" becomes "a\nb\n" and then "a\r\nb\r\n".
    crLf.replace("\r\n", "\n").replace("\n", "\r\n");
    const bool sameStore = engine.storeBytes() == crLf;
    std::printf("save byte for byte: %s\nstore all CR LF: %s\nlines: %lld, LF breaks: %lld\n", sameSave ? "yes" : "NO",
                sameStore ? "yes" : "NO", qlonglong(engine.lineCount()),
                qlonglong(original.count('\n') - original.count("\r\n")));
    // The exit code tells a script the result: 0 if both comparisons hold, 1 if one fails, 2 from
    // above if the file cannot be opened.
    return sameSave && sameStore ? 0 : 1;
}

// ---------------------------------------------------------------- the run

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    // Keeps the averages over 1, 5 and 15 minutes: "0.52 0.58 0.59 1/467 12345" becomes "0.52 0.58
    // 0.59".
    return QString::fromLatin1(f.readAll()).section(u' ', 0, 2);
}

// The kernel's estimate of what can be used without swapping. If it cannot be read the result is
// 0, and runAll() then leaves the gigabyte file out.
qint64 availableBytes()
{
    QFile f(QStringLiteral("/proc/meminfo"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("MemAvailable:"))
            return line.mid(13).chopped(3).trimmed().toLongLong() * 1024;
    return 0;
}

// The lowest and highest one-minute load average seen.
QString loadRange(const QStringList &loads)
{
    QList<double> minute;
    for (const QString &load : loads)
        minute.append(load.section(u' ', 0, 0).toDouble());
    std::sort(minute.begin(), minute.end());
    return minute.isEmpty() ? QString() : QString::number(minute.front()) + u'-' + QString::number(minute.back());
}

using Samples = QMap<QString, QList<double>>; // key "engine|file|edits|metric"

// Gives, for example, "new|fifty.txt|1|ready_ms". The edit count is part of the key because the
// state after one edit and after 10,000 is reported in separate rows.
QString keyOf(const QString &engine, const QString &file, int edits, const QString &metric)
{
    return engine + u'|' + file + u'|' + QString::number(edits) + u'|' + metric;
}

// Takes the list by value, so the caller's samples stay in the order of the runs.
QList<double> sorted(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

double medianOf(const QList<double> &v)
{
    const QList<double> s = sorted(v);
    // The middle value, or the mean of the two middle ones: 4, 1, 3 give 3, and 4, 1, 3, 2 give
    // 2.5. No samples give NaN, which duration() prints as "-".
    return s.isEmpty() ? qQNaN() : s.size() % 2 ? s[s.size() / 2] : (s[s.size() / 2 - 1] + s[s.size() / 2]) / 2;
}

// Picks the unit and the decimals so that about three digits show: 12345 gives "12.3 s", 1234
// "1.23 s", 250 "250 ms", 1.234 "1.23 ms" and 0.5 "500 µs".
QString duration(double ms)
{
    if (qIsNaN(ms))
        return QStringLiteral("-");
    if (ms >= 1000)
        return QString::number(ms / 1000, 'f', ms >= 10000 ? 1 : 2) + QStringLiteral(" s");
    if (ms >= 1)
        return QString::number(ms, 'f', ms >= 100 ? 0 : ms >= 10 ? 1 : 2) + QStringLiteral(" ms");
    return QString::number(ms * 1000, 'f', ms >= 0.1 ? 0 : 1) + QStringLiteral(" µs");
}

QString spread(const QList<double> &v, const std::function<QString(double)> &shown)
{
    if (v.isEmpty())
        return QStringLiteral("-");
    const QList<double> s = sorted(v);
    // With one or two samples a range says little, so just the median is shown; from three on, the
    // lowest and highest follow in brackets.
    if (s.size() < 3)
        return shown(medianOf(s));
    return shown(medianOf(s)) + QStringLiteral(" (") + shown(s.front()) + QStringLiteral("-") + shown(s.back()) +
           u')';
}

struct Peer
{
    // NaN means that the script's output had no row for this editor and file; the table then
    // prints "-".
    double kwriteMs = qQNaN(), quilletMs = qQNaN();
    QString kwrite, quillet;
};

// Runs bench/open_ready.sh with KWrite on the files; its output is printed.
QMap<QString, Peer> runPeer(const QString &quillet, int runs, const QStringList &files)
{
    QMap<QString, Peer> peers;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM")); // the editors show real windows on the script's Xvfb
    environment.insert(QStringLiteral("EDITORS"), QStringLiteral("kwrite"));
    // A LIMIT set by the caller is left as it is.
    if (!environment.contains(QStringLiteral("LIMIT")))
        environment.insert(QStringLiteral("LIMIT"), QStringLiteral("120"));
    process.setProcessEnvironment(environment);
    // The script's errors go straight to the terminal, while its standard output is kept for
    // parsing.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("bash"), QStringList{QStringLiteral(QUILLET_SOURCE_DIR "/bench/open_ready.sh"),
                                                      quillet, QString::number(runs)} + files);
    // -1 waits without a time limit.
    process.waitForFinished(-1);
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    std::printf("\nbench/open_ready.sh (EDITORS=kwrite):\n%s\n", qPrintable(out));
    // Captures the editor, two times and, after skipping one column, the figure shown as MB held.
    // Both times may be in ms or s.
    static const QRegularExpression row(QStringLiteral(R"(^(Quillet|KWrite)\s+([\d.]+ m?s) \(([\d.]+ m?s)\)\s+\S+\s+(\S+))"));
    QString file;
    for (const QString &line : out.split(u'\n')) {
        // A heading line such as "fifty.txt (… bytes)" names the file to which the rows after it
        // belong.
        if (line.contains(QStringLiteral(" bytes)")))
            file = line.section(u' ', 0, 0);
        const QRegularExpressionMatch m = row.match(line);
        if (!m.hasMatch())
            continue;
        // Both units come out as milliseconds: "850 ms" gives 850 and "1.52 s" gives 1520.
        auto ms = [](const QString &t) { return t.endsWith(QStringLiteral(" ms")) ? t.chopped(3).toDouble() : t.chopped(2).toDouble() * 1000; };
        const QString shown = m.captured(2) + QStringLiteral(" (") + m.captured(3) + QStringLiteral("); ") +
                              m.captured(4) + QStringLiteral(" MB held");
        if (m.captured(1) == u"KWrite") {
            peers[file].kwriteMs = ms(m.captured(2));
            peers[file].kwrite = shown;
        } else {
            peers[file].quilletMs = ms(m.captured(2));
            peers[file].quillet = shown;
        }
    }
    return peers;
}

int runAll(const QString &dir, int runs, bool gigabyte, const QString &quillet, int peerRuns)
{
    QDir().mkpath(dir);
    QList<Input> inputs;
    for (const Input &input : kInputs) {
        const QString path = dir + u'/' + QLatin1String(input.name);
        // Concerns just the files that today's engine skips. Such a file needs six times its size
        // in available memory, so 6 GB for the 1 GB file.
        if (!input.todayToo && (!gigabyte || availableBytes() < 6 * input.bytes)) {
            std::printf("%s left out (%s; %lld MB available)\n", input.label, gigabyte ? "memory" : "--no-gigabyte",
                        availableBytes() / 1'000'000);
            continue;
        }
        // A file from an earlier run is kept if it is large enough. A missing one has size 0 and
        // is generated.
        if (QFileInfo(path).size() < input.bytes) {
            std::printf("generating %s\n", qPrintable(path));
            // Shows the line at once even when the output goes to a pipe or a file, since the work
            // that follows can take long.
            std::fflush(stdout);
            if (!generate(path, input.bytes))
                return 2;
        }
        inputs.append(input);
    }
    const QString self = QCoreApplication::applicationFilePath();
    const QString loadBefore = loadAverage();
    Samples samples;
    QStringList loads{loadBefore};
    int mismatches = 0;
    // The runs are the outermost loop, so a slow change in the machine's load spreads over all
    // files and engines instead of hitting one of them.
    for (int run = 0; run < runs; ++run) {
        for (const Input &input : inputs) {
            const QString path = dir + u'/' + QLatin1String(input.name);
            for (const int edits : {1, 10'000}) {
                QStringList engines{QStringLiteral("new")};
                // Alternates which engine goes first: index 0 puts today's in front in the first
                // run, index 1 behind the new one in the second. Neither gains each time from a
                // file cache that the other has warmed.
                if (input.todayToo)
                    engines.insert(run % 2, QStringLiteral("today"));
                QMap<QString, double> storeSums;
                for (const QString &engine : engines) {
                    QProcess child;
                    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
                    child.start(self, {QStringLiteral("--one"), engine, path, QString::number(edits)});
                    child.waitForFinished(-1);
                    // A failed child adds no samples, and without its checksum the comparison of
                    // the two engines is skipped for this round.
                    if (child.exitCode() != 0) {
                        std::printf("run %d %s %s failed\n", run + 1, qPrintable(engine), input.name);
                        continue;
                    }
                    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
                        // Splits at the first '='. The blank piece after the last line break has
                        // none and is passed over.
                        const qsizetype eq = line.indexOf('=');
                        if (eq > 0)
                            samples[keyOf(engine, QLatin1String(input.name), edits, QString::fromLatin1(line.left(eq)))]
                                .append(line.mid(eq + 1).toDouble());
                    }
                    // The parts, timed one by one, must add up to the whole.
                    const QString name = QLatin1String(input.name);
                    // The last sample is the one this child has just added.
                    const double ready = samples[keyOf(engine, name, edits, QStringLiteral("ready_ms"))].last();
                    const double parts = samples[keyOf(engine, name, edits, QStringLiteral("parts_ms"))].last();
                    // Allows 5% and 5 ms more: of 1000 ms the parts may miss 55. The fixed share
                    // keeps small files from failing over timer noise.
                    if (std::abs(ready - parts) > 0.05 * ready + 5) {
                        ++mismatches;
                        std::printf("the parts of index ready add up to %.0f ms of %.0f ms\n", parts, ready);
                    }
                    storeSums[engine] =
                        samples[keyOf(engine, QLatin1String(input.name), edits, QStringLiteral("store_sum"))].last();
                    loads.append(loadAverage());
                    std::printf("run %d: %s %s, %d edits done (load %s)\n", run + 1, qPrintable(engine), input.name,
                                edits, qPrintable(loads.last()));
                    std::fflush(stdout);
                }
                // Both engines took the same edits: the same text.
                if (storeSums.size() == 2 && storeSums.first() != storeSums.last()) {
                    ++mismatches;
                    std::printf("the engines hold different texts: %s, %d edits\n", input.name, edits);
                }
            }
        }
    }
    QMap<QString, Peer> peers;
    if (!quillet.isEmpty()) {
        QStringList files;
        // The script is given the same files on which today's engine is measured.
        for (const Input &input : inputs)
            if (input.todayToo)
                files.append(QFileInfo(dir + u'/' + QLatin1String(input.name)).absoluteFilePath());
        peers = runPeer(quillet, peerRuns, files);
        loads.append(loadAverage());
    }

    // The table: per file the new engine, today's and their ratio.
    auto cell = [&](const QString &engine, const Input &input, const QList<int> &edits, const QString &metric) {
        // Joins the samples of all the given edit counts. value() returns an empty list for a key
        // that is not there and, unlike operator[], does not add it.
        QList<double> v;
        for (int e : edits)
            v += samples.value(keyOf(engine, QLatin1String(input.name), e, metric));
        return v;
    };
    auto megabytes = [](double mb) { return QString::number(mb, 'f', 0) + QStringLiteral(" MB"); };
    QString header = QStringLiteral("| |");
    QString rule = QStringLiteral("|---|");
    // One column for the new engine and two more where today's is measured. Each row printed below
    // has to follow the same pattern or the table falls apart.
    for (const Input &input : inputs) {
        header += QStringLiteral(" %1 new |").arg(QLatin1String(input.label));
        rule += QStringLiteral("---|");
        if (input.todayToo) {
            header += QStringLiteral(" %1 today | new/today |").arg(QLatin1String(input.label));
            rule += QStringLiteral("---|---|");
        }
    }
    std::printf("\n%s\n%s\n", qPrintable(header), qPrintable(rule));
    auto row = [&](const QString &title, const QList<int> &edits, const QString &metric, bool memory = false,
                   const QString &todayMetric = QString()) {
        QString line = QStringLiteral("| ") + title + QStringLiteral(" |");
        for (const Input &input : inputs) {
            // The lambda and the function have different types, so both are wrapped in
            // std::function to let the conditional choose between them.
            const std::function<QString(double)> shown = memory ? std::function<QString(double)>(megabytes)
                                                                 : std::function<QString(double)>(duration);
            const QList<double> n = cell(QStringLiteral("new"), input, edits, metric);
            // Memory is shown as the median with its multiple of the file size, times as the
            // median with their range.
            line += u' ' + (memory ? shown(medianOf(n)) : spread(n, shown));
            if (memory && !n.isEmpty())
                line += QStringLiteral(" (%1x)").arg(medianOf(n) / (input.bytes / 1e6), 0, 'f', 2);
            line += QStringLiteral(" |");
            if (!input.todayToo)
                continue;
            const QList<double> t = cell(QStringLiteral("today"), input, edits, metric);
            line += u' ' + (memory ? shown(medianOf(t)) : spread(t, shown));
            if (memory && !t.isEmpty())
                line += QStringLiteral(" (%1x)").arg(medianOf(t) / (input.bytes / 1e6), 0, 'f', 2);
            if (!todayMetric.isEmpty() && !t.isEmpty())
                line += QStringLiteral("; copy ") + duration(medianOf(cell(QStringLiteral("today"), input, edits, todayMetric)));
            // Below 1 the new engine needs less. If either side has no samples the result is NaN
            // and shows as "-".
            const double ratio = medianOf(n) / medianOf(t);
            line += QStringLiteral(" | %1 |").arg(qIsNaN(ratio) ? QStringLiteral("-") : QString::number(ratio, 'g', 2));
        }
        std::printf("%s\n", qPrintable(line));
    };
    // Opening ends before the first edit, so its rows can use the samples of both edit counts,
    // which doubles their number.
    const QList<int> both{1, 10'000}, one{1}, many{10'000};
    row(QStringLiteral("index ready: read + decode + engine"), both, QStringLiteral("ready_ms"));
    row(QStringLiteral("of it: read"), both, QStringLiteral("read_ms"));
    row(QStringLiteral("of it: decode"), both, QStringLiteral("decode_ms"));
    row(QStringLiteral("of it: TextContent + setContent / filling the document"), both, QStringLiteral("engine_ms"));
    row(QStringLiteral("memory held after it (x the file)"), both, QStringLiteral("held_mb"), true);
    row(QStringLiteral("peak memory while opening"), both, QStringLiteral("peak_mb"), true);
    row(QStringLiteral("10 000 scattered edits"), many, QStringLiteral("edits_ms"));
    row(QStringLiteral("memory held after them"), many, QStringLiteral("held_edited_mb"), true);
    for (const auto &[edits, label] : {std::pair{one, QStringLiteral("1 edit")}, std::pair{many, QStringLiteral("10 000 edits")}}) {
        row(QStringLiteral("1 000 random line reads, ") + label, edits, QStringLiteral("lines1000_ms"));
        row(QStringLiteral("keystroke in the middle + lineCount(), ") + label, edits, QStringLiteral("keystroke_ms"));
        row(QStringLiteral("find a missing string, match case, ") + label, edits, QStringLiteral("find_case_ms"), false,
            QStringLiteral("find_case_copy_ms"));
        row(QStringLiteral("find a missing string, any case, ") + label, edits, QStringLiteral("find_nocase_ms"), false,
            QStringLiteral("find_nocase_copy_ms"));
        row(QStringLiteral("encoding for the store (UTF-8, CR LF), ") + label, edits, QStringLiteral("store_ms"));
        row(QStringLiteral("save encoding, kept breaks, ") + label, edits, QStringLiteral("save_ms"));
    }
    if (!peers.isEmpty()) {
        QString line = QStringLiteral("| open until a typed key shows (`open_ready.sh`, Xvfb): KWrite; Quillet today |");
        for (const Input &input : inputs) {
            const Peer peer = peers.value(QLatin1String(input.name));
            // No KWrite time for this file: fill as many cells as the header has for it, three or
            // one, to keep the columns in line.
            if (qIsNaN(peer.kwriteMs)) {
                line += input.todayToo ? QStringLiteral(" - | - | - |") : QStringLiteral(" - |");
                continue;
            }
            // In milliseconds like kwriteMs, so the quotient has no unit.
            const double ready = medianOf(cell(QStringLiteral("new"), input, both, QStringLiteral("ready_ms")));
            line += QStringLiteral(" index ready / KWrite: %1 |").arg(ready / peer.kwriteMs, 0, 'f', 2);
            if (input.todayToo)
                line += QStringLiteral(" KWrite %1; Quillet %2 | Quillet / KWrite: %3 |")
                            .arg(peer.kwrite, peer.quillet)
                            .arg(peer.quilletMs / peer.kwriteMs, 0, 'f', 2);
        }
        std::printf("%s\n", qPrintable(line));
    }
    // The range "during" also contains the value from before the start, since the list of loads
    // begins with it.
    std::printf("\n%d runs, each a fresh process (index ready and memory from both edit counts: %d samples); "
                "load average before %s, during %s, after %s; %d mismatches (texts between the engines, parts of a time)\n",
                runs, 2 * runs, qPrintable(loadBefore), qPrintable(loadRange(loads)), qPrintable(loadAverage()),
                mismatches);
    // Lets a script notice that the engines held different texts or that a time did not add up.
    return mismatches ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Lets the program run without a display. The child processes inherit it; runPeer() takes it
    // out again for the real editors.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStringList args;
    // Copied before an application object exists, because Qt removes the options it knows from
    // argc and argv.
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    if (args.size() == 4 && args[0] == u"--one") {
        // A QTextDocument with a layout needs fonts and so a GUI application. The piece table does
        // without and gets the plain core one.
        if (args[1] == u"today") {
            QApplication app(argc, argv);
            return measureOne(args[1], args[2], args[3].toInt());
        }
        QCoreApplication app(argc, argv);
        return measureOne(args[1], args[2], args[3].toInt());
    }
    QCoreApplication app(argc, argv);
    if (args.size() == 2 && args[0] == u"--check")
        return check(args[1]);
    if (args.size() == 2 && args[0] == u"--generate") {
        // Writes all the inputs anew, the gigabyte included, whether or not they are there.
        QDir().mkpath(args[1]);
        for (const Input &input : kInputs)
            if (!generate(args[1] + u'/' + QLatin1String(input.name), input.bytes))
                return 2;
        return 0;
    }
    int runs = 5, peerRuns = 3;
    bool gigabyte = true;
    QString quillet;
    QString dir;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == u"--runs" && i + 1 < args.size())
            runs = args[++i].toInt();
        else if (args[i] == u"--peer" && i + 1 < args.size())
            quillet = QFileInfo(args[++i]).absoluteFilePath();
        else if (args[i] == u"--peer-runs" && i + 1 < args.size())
            peerRuns = args[++i].toInt();
        else if (args[i] == u"--no-gigabyte")
            gigabyte = false;
        else
            dir = args[i];
    }
    // toInt() returns 0 for something that is not a number, so a bad --runs value ends here too.
    if (dir.isEmpty() || runs < 1) {
        std::fprintf(stderr, "usage: textengine [--runs N] [--peer QUILLET] [--peer-runs M] [--no-gigabyte] DIR\n");
        return 2;
    }
    return runAll(dir, runs, gigabyte, quillet, peerRuns);
}
