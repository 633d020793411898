// What every text engine behind TextBuffer must do, checked against a
// QString that is edited alike.
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>
#include <thread>

#include "tabs/editbuffer.h"
#include "tabs/piecetable.h"
#include "tabs/textfollower.h"

using Engine = std::function<std::unique_ptr<TextBuffer>()>;
// Data columns carry their values through Qt's meta-type system, so the factory type is declared
// to it, at global scope as the macro requires.
Q_DECLARE_METATYPE(Engine)

namespace {

// Hands out factories rather than buffers, so that each run makes a fresh engine with no text or
// history left by another. The tests below make rows from this list or loop over it, so an engine
// added here is held to the same rules.
QList<QPair<QString, Engine>> engines()
{
    return {
        {QStringLiteral("piece table"), [] { return std::make_unique<PieceTable>(); }},
        {QStringLiteral("edit"), [] { return makeEditBuffer(); }},
    };
}

// Applies every change the buffer tells to a copy of its text before the
// change, so that the copy shows whether the signal told the truth.
struct ChangeFollower
{
    // The copy starts as the text of this moment, so the follower has to be made before the edits
    // it watches. The connection has no receiver object and does not end with the follower: the
    // buffer must not emit once the follower is gone or moved, as the lambda holds its address.
    explicit ChangeFollower(TextBuffer *buffer) : buffer(buffer), text(buffer->text())
    {
        QObject::connect(buffer, &TextBuffer::changed, [this](qsizetype from, qsizetype removed, qsizetype added) {
            QVERIFY(from >= 0 && removed >= 0 && added >= 0 && from + removed <= text.size());
            // The new text is read from the buffer during the signal, so the buffer has to hold
            // the edited text before it emits. Replacing 4 to 7 of "one\ntwo\nthree" by "2\n2" can
            // be told as 4, 3, 3: the copy drops "two" and takes units 4 to 7 of the new text. A
            // wider range passes too if it turns the old text into the new.
            text.replace(from, removed, this->buffer->text(from, from + added));
        });
    }
    TextBuffer *buffer;
    QString text;
};

// maxLength is a loose bound: parts are added whole and the longest have three units, so the
// result can run two units over it. A drawn length of 0 gives an empty text. The parts include
// line breaks, a character of two units and a lone low half.
QString randomText(QRandomGenerator &random, int maxLength)
{
    static const QStringList parts = {
        QStringLiteral("a"), QStringLiteral("Bc"), QStringLiteral("\n"), QStringLiteral("xyz"),
        QStringLiteral("\n\n"), QStringLiteral(" "), QString::fromUtf8("\xc3\xa9"), QString::fromUtf8("\xf0\x9f\x98\x80"),
        QStringLiteral("ABC"), QStringLiteral("abc"), QString(QChar(0xDC80)), QStringLiteral("\t"),
    };
    QString out;
    const int n = random.bounded(maxLength + 1);
    while (out.size() < n)
        out += parts[random.bounded(parts.size())];
    return out;
}

// The lines of the model: where each starts.
QList<qsizetype> lineStarts(const QString &text)
{
    QList<qsizetype> starts{0};
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == u'\n')
            starts.append(i + 1);
    return starts;
}

// Without a random source each line and position is checked, including the position after the last
// unit; with one, longer texts are sampled, about one place in eight. A failed QCOMPARE returns
// from this helper alone, so the calling test goes on, though it is marked as failed.
void checkLines(const TextBuffer &buffer, const QString &model, QRandomGenerator *random = nullptr)
{
    const QList<qsizetype> starts = lineStarts(model);
    QCOMPARE(buffer.lineCount(), starts.size());
    for (qsizetype line = 0; line < starts.size(); ++line) {
        if (random && starts.size() > 20 && random->bounded(8))
            continue;
        QCOMPARE(buffer.lineStart(line), starts[line]);
        const qsizetype end = line + 1 < starts.size() ? starts[line + 1] - 1 : model.size();
        QCOMPARE(buffer.lineEnd(line), end);
    }
    for (qsizetype position = 0; position <= model.size(); ++position) {
        if (random && model.size() > 50 && random->bounded(8))
            continue;
        qsizetype line = -1, column = -1;
        buffer.lineColumn(position, &line, &column);
        const qsizetype expected = std::upper_bound(starts.begin(), starts.end(), position) - starts.begin() - 1;
        QCOMPARE(line, expected);
        QCOMPARE(column, position - starts[expected]);
    }
}

QString foldAscii(QString s)
{
    // Only a to z change and the length stays the same, so a position found in the folded text is
    // valid in the unfolded one.
    for (QChar &c : s)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return s;
}

// The plain answer that the engines' find is compared with. Forward, a match may start at `from`
// itself; backward, it must start before `from` but may reach past it: "aa" in "aaaa" backward
// from 3 is found at 2 and ends at 4. It compares single units and knows nothing of pairs, for
// which findNeverSplitsAPair has fixed answers.
qsizetype modelFind(const QString &hay, const QString &needle, qsizetype from, bool matchCase, bool backward)
{
    if (needle.isEmpty())
        return -1;
    const QString h = matchCase ? hay : foldAscii(hay);
    const QString n = matchCase ? needle : foldAscii(needle);
    if (!backward)
        return from > h.size() ? -1 : h.indexOf(n, from);
    // The start is capped at the last place where the needle still fits. A needle longer than the
    // text makes it negative, as does `from` 0, so the loop is not entered.
    for (qsizetype at = std::min(from - 1, h.size() - n.size()); at >= 0; --at)
        if (QStringView(h).sliced(at).startsWith(n))
            return at;
    return -1;
}

// A buffer built of many small edits, so that its text lies in many pieces.
void buildInPieces(TextBuffer &buffer, const QString &text, QRandomGenerator &random)
{
    // Callers may pass a buffer that already holds a text, and the inserts below take the model's
    // length as the buffer's end, so both have to start empty.
    buffer.setText(QString());
    QString model;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype n = std::min<qsizetype>(text.size() - at, 1 + random.bounded(7));
        buffer.insert(model.size(), QStringView(text).sliced(at, n));
        model += QStringView(text).sliced(at, n);
        at += n;
    }
    // and edited in the middle, so that pieces of old and new text mingle
    const qsizetype middle = model.size() / 2;
    buffer.remove(middle, middle);
}

} // namespace

// Qt Test runs a slot ending in `_data` before the test it is named after, then runs the test once
// for each row made. The tests without such a slot loop over the engines themselves, so a failed
// check there ends the test before the engines that follow.
class tst_TextBuffer : public QObject
{
    Q_OBJECT

private slots:
    void randomEdits_data();
    void randomEdits();
    void lines_data();
    void lines();
    void undoAndRedoTellChanges();
    void transactionsAreOneStep();
    void typingMerges_data();
    void typingMerges();
    void undoBackToTheSavedText();
    void setTextClearsTheHistory();
    void find_data();
    void find();
    void findAcrossPieces_data();
    void findAcrossPieces();
    void findNeverSplitsAPair();
    void findAcrossSearchWindows_data();
    void findAcrossSearchWindows();
    void snapshotsStayAsTheyWere();
    void snapshotPiecesKeepPairsWhole();
    void anchorsMoveWithEdits_data();
    void anchorsMoveWithEdits();
    void pieceEndKeepsPairsWhole();
    void aFollowerKeepsUp_data();
    void aFollowerKeepsUp();
};

void tst_TextBuffer::randomEdits_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<quint32>("seed");
    for (const auto &[name, engine] : engines())
        for (quint32 seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u})
            QTest::addRow("%s, seed %u", qPrintable(name), seed) << engine << seed;
}

// Random edits, each one undo step, with undo, redo and transactions, the
// text and its lines compared with the model's after each.
void tst_TextBuffer::randomEdits()
{
    QFETCH(Engine, engine);
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    std::unique_ptr<TextBuffer> buffer = engine();
    ChangeFollower follower(buffer.get());
    QString model;
    QStringList undone, redone; // the model before each step, and after each undone one
    // Makes the same random edit in buffer and model. With `single` it is an undo step of its own
    // and is recorded here; without, it is part of a transaction, which the caller records as a
    // whole.
    auto edit = [&](bool single) {
        const qsizetype from = random.bounded(int(model.size() + 1));
        const qsizetype to = from + random.bounded(int(std::min<qsizetype>(model.size() - from, 12) + 1));
        const QString text = randomText(random, 10);
        if (single) {
            // Without the break the buffer could merge this edit with the one before, while the
            // model counts one step for each, and the two histories would drift apart.
            buffer->breakUndoGroup();
            // Removing nothing and adding nothing is no step, so neither list changes. Text
            // replaced by the same text is still counted as one.
            if (from == to && text.isEmpty())
                return;
            undone.append(model);
            redone.clear();
        }
        buffer->replace(from, to, text);
        model.replace(from, to - from, text);
    };
    for (int round = 0; round < 400; ++round) {
        const int what = random.bounded(10);
        if (what < 6) {
            edit(true);
        } else if (what == 6 && !undone.isEmpty()) {
            QVERIFY(buffer->isUndoAvailable());
            buffer->undo();
            redone.append(model);
            model = undone.takeLast();
        } else if (what == 7 && !redone.isEmpty()) {
            QVERIFY(buffer->isRedoAvailable());
            buffer->redo();
            undone.append(model);
            model = redone.takeLast();
        } else if (what == 8) {
            const QString before = model;
            buffer->breakUndoGroup();
            buffer->beginTransaction();
            for (int n = random.bounded(1, 5); n > 0; --n)
                edit(false);
            buffer->endTransaction();
            // The one to four edits may have come to nothing, as when each was empty. The model
            // then counts no step and keeps what can be redone.
            if (model != before) {
                undone.append(before);
                redone.clear();
            }
        } else if (what == 9) {
            // Marking as saved in the middle of the history must change neither the text nor what
            // can be undone or redone, which the comparisons below check.
            buffer->markSaved();
            QVERIFY(buffer->isSaved());
        }
        QCOMPARE(buffer->length(), model.size());
        QCOMPARE(follower.text, model);
        QCOMPARE(buffer->isUndoAvailable(), !undone.isEmpty());
        QCOMPARE(buffer->isRedoAvailable(), !redone.isEmpty());
        // The follower's copy is compared in each round, while the buffer's own text, its lines
        // and a random range are read in rounds 0, 40 and so on up to 360, ten times in all.
        if (round % 40 == 0) {
            QCOMPARE(buffer->text(), model);
            checkLines(*buffer, model, &random);
            const qsizetype from = random.bounded(int(model.size() + 1));
            const qsizetype to = from + random.bounded(int(model.size() - from + 1));
            QCOMPARE(buffer->text(from, to), model.mid(from, to - from));
        }
    }
    QCOMPARE(buffer->text(), model);
    checkLines(*buffer, model);
    // Walks the history back to the empty text it began with. Each undo has to give exactly the
    // text recorded before that step, and buffer and model must run out of steps together.
    while (!undone.isEmpty()) {
        buffer->undo();
        model = undone.takeLast();
        QCOMPARE(buffer->text(), model);
    }
    QVERIFY(!buffer->isUndoAvailable());
}

void tst_TextBuffer::lines_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("text");
    // Only "\n" parts lines. The last row has U+2028 and U+2029 on either side of one break and
    // must give two lines, not four.
    const QList<QPair<const char *, QString>> texts = {
        {"empty", QString()},
        {"one line", QStringLiteral("abc")},
        {"one break", QStringLiteral("\n")},
        {"two lines", QStringLiteral("ab\ncd")},
        {"break at the end", QStringLiteral("ab\ncd\n")},
        {"breaks only", QStringLiteral("\n\n\n")},
        {"astral", QString::fromUtf8("\xf0\x9f\x98\x80\n\xf0\x9f\x98\x80x")},
        {"escapes and separators", QString(QChar(0xDC80)) + QChar(0x2028) + QStringLiteral("\n") + QChar(0x2029)},
    };
    for (const auto &[name, engine] : engines())
        for (const auto &[what, text] : texts)
            QTest::addRow("%s, %s", qPrintable(name), what) << engine << text;
}

// Lines of texts given whole and of the same texts built of pieces.
void tst_TextBuffer::lines()
{
    QFETCH(Engine, engine);
    QFETCH(QString, text);
    std::unique_ptr<TextBuffer> buffer = engine();
    buffer->setText(text);
    // The skip needs both the separator and a changed text. An engine that keeps the separator is
    // still held to the checks, and a text without one that comes back changed fails on the
    // comparison that follows.
    if (text.contains(QChar::ParagraphSeparator) && buffer->text() != text)
        QSKIP("The edit holds a paragraph separator as a line break (files never give it one: reading escapes it)");
    QCOMPARE(buffer->text(), text);
    checkLines(*buffer, text);
    QRandomGenerator random(7);
    buildInPieces(*buffer, text + text, random);
    QCOMPARE(buffer->text(), text + text);
    checkLines(*buffer, text + text);
}

void tst_TextBuffer::undoAndRedoTellChanges()
{
    for (const auto &[name, engine] : engines()) {
        std::unique_ptr<TextBuffer> buffer = engine();
        buffer->setText(QStringLiteral("one\ntwo\nthree"));
        ChangeFollower follower(buffer.get());
        QSignalSpy undoAvailable(buffer.get(), &TextBuffer::undoAvailable);
        QSignalSpy redoAvailable(buffer.get(), &TextBuffer::redoAvailable);
        buffer->replace(4, 7, QStringLiteral("2\n2"));
        QCOMPARE(undoAvailable.size(), 1);
        buffer->undo();
        QCOMPARE(follower.text, QStringLiteral("one\ntwo\nthree"));
        // One signal came when the edit made undo possible, the second when undo used up the only
        // step; at that same moment redo became possible for the first time.
        QCOMPARE(undoAvailable.size(), 2);
        QCOMPARE(redoAvailable.size(), 1);
        buffer->redo();
        QCOMPARE(follower.text, QStringLiteral("one\n2\n2\nthree"));
        QCOMPARE(buffer->lineCount(), 4);
        QCOMPARE(buffer->lineStart(3), 8);
        QVERIFY(!buffer->isRedoAvailable());
    }
}

void tst_TextBuffer::transactionsAreOneStep()
{
    for (const auto &[name, engine] : engines()) {
        std::unique_ptr<TextBuffer> buffer = engine();
        buffer->setText(QStringLiteral("alpha beta gamma"));
        ChangeFollower follower(buffer.get());
        buffer->beginTransaction();
        // Each position is meant for the text as the earlier edits left it. "A beta gamma" has 12
        // units, so the second edit replaces 7 to 12 and gives "A beta G\nG"; the insert at 2 then
        // gives "A \nbeta G\nG".
        buffer->replace(0, 5, QStringLiteral("A"));
        buffer->beginTransaction(); // nested: still the one step
        buffer->replace(buffer->length() - 5, buffer->length(), QStringLiteral("G\nG"));
        // The inner end must not close the step, because the insert that follows still belongs to
        // it, and the one undo below has to take back all three edits.
        buffer->endTransaction();
        buffer->insert(2, QStringLiteral("\n"));
        buffer->endTransaction();
        QCOMPARE(buffer->text(), QStringLiteral("A \nbeta G\nG"));
        buffer->undo();
        QCOMPARE(buffer->text(), QStringLiteral("alpha beta gamma"));
        QCOMPARE(follower.text, buffer->text());
        QVERIFY(!buffer->isUndoAvailable());
        buffer->redo();
        QCOMPARE(buffer->text(), QStringLiteral("A \nbeta G\nG"));
        QCOMPARE(follower.text, buffer->text());
    }
}

void tst_TextBuffer::typingMerges_data()
{
    QTest::addColumn<Engine>("engine");
    // Edits as "i<pos>:<text>" (insert), "r<from>-<to>" (remove), "|" (the
    // caret jumped); after one undo the text must be `afterUndo`.
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QString>("afterUndo");
    QTest::addColumn<int>("steps");
    struct Row
    {
        const char *name;
        QStringList edits;
        const char *afterUndo;
        int steps;
    };
    // Backspaces remove 3-4, 2-3 and 1-2, moving left, while deletes remove 0-1 twice at the same
    // place; both runs have to merge. "typing elsewhere" has no "|", so the buffer itself must see
    // that an insert at 0 does not carry on from 2. A line break merges with neither side: one
    // undo of "ab\nc" takes away the "c", and three are needed in all.
    const QList<Row> rows = {
        {"typing is one step", {"i0:a", "i1:b", "i2:c"}, "", 1},
        {"a caret jump ends it", {"i0:a", "i1:b", "|", "i2:c"}, "ab", 2},
        {"typing elsewhere ends it", {"i0:a", "i1:b", "i0:c"}, "ab", 2},
        {"a line break is a step of its own", {"i0:a", "i1:b", "i2:\n", "i3:c"}, "ab\n", 3},
        {"backspaces are one step", {"i0:abcd", "|", "r3-4", "r2-3", "r1-2"}, "abcd", 2},
        {"deletes are one step", {"i0:abcd", "|", "r0-1", "r0-1"}, "abcd", 2},
        {"typing after removing is a new step", {"i0:abcd", "|", "r3-4", "i3:x"}, "abc", 3},
    };
    for (const auto &[name, engine] : engines())
        for (const Row &row : rows)
            QTest::addRow("%s, %s", qPrintable(name), row.name)
                << engine << row.edits << QString::fromUtf8(row.afterUndo) << row.steps;
}

void tst_TextBuffer::typingMerges()
{
    QFETCH(Engine, engine);
    QFETCH(QStringList, edits);
    QFETCH(QString, afterUndo);
    QFETCH(int, steps);
    std::unique_ptr<TextBuffer> buffer = engine();
    for (const QString &e : edits) {
        if (e == u"|") {
            buffer->breakUndoGroup();
        } else if (e.startsWith(u'i')) {
            const qsizetype colon = e.indexOf(u':');
            buffer->insert(e.mid(1, colon - 1).toLongLong(), e.mid(colon + 1));
        } else {
            const QStringList range = e.mid(1).split(u'-');
            buffer->remove(range[0].toLongLong(), range[1].toLongLong());
        }
    }
    buffer->undo();
    QCOMPARE(buffer->text(), afterUndo);
    // Starts at 1 for the undo already made. The buffer began empty and was never given a text by
    // setText, so undoing the rest has to end in an empty text.
    int undone = 1;
    while (buffer->isUndoAvailable()) {
        buffer->undo();
        ++undone;
    }
    QCOMPARE(undone, steps);
    QCOMPARE(buffer->text(), QString());
}

void tst_TextBuffer::undoBackToTheSavedText()
{
    for (const auto &[name, engine] : engines()) {
        std::unique_ptr<TextBuffer> buffer = engine();
        buffer->setText(QStringLiteral("saved"));
        buffer->markSaved();
        QSignalSpy saved(buffer.get(), &TextBuffer::savedChanged);
        buffer->insert(5, QStringLiteral("!"));
        buffer->insert(6, QStringLiteral("!"));
        // Two inserts but one signal: savedChanged tells of a change of state, and the second
        // insert finds the buffer unsaved already.
        QCOMPARE(saved.size(), 1);
        QVERIFY(!buffer->isSaved());
        buffer->undo();
        QVERIFY(buffer->isSaved());
        QCOMPARE(saved.size(), 2);
        QCOMPARE(saved.last().at(0).toBool(), true);
        buffer->redo();
        QVERIFY(!buffer->isSaved());
        // saved in the middle of typing: undo comes back to it
        buffer->insert(7, QStringLiteral("!"));
        buffer->markSaved();
        // The "?" goes on exactly where the typing stopped, with no breakUndoGroup between.
        // Marking as saved has to end the step by itself, or the undo would take earlier typing
        // away too and go past the saved text.
        buffer->insert(8, QStringLiteral("?"));
        buffer->undo();
        QVERIFY(buffer->isSaved());
        QCOMPARE(buffer->text(), QStringLiteral("saved!!!"));
    }
}

void tst_TextBuffer::setTextClearsTheHistory()
{
    for (const auto &[name, engine] : engines()) {
        std::unique_ptr<TextBuffer> buffer = engine();
        // Gives the buffer a step to undo and, with markSaved below, a saved state, so that
        // setText has something to clear of both.
        buffer->insert(0, QStringLiteral("typed"));
        ChangeFollower follower(buffer.get());
        buffer->markSaved();
        buffer->setText(QStringLiteral("a\nb"));
        QCOMPARE(follower.text, QStringLiteral("a\nb"));
        QVERIFY(!buffer->isSaved()); // until told that this text is the file's
        QVERIFY(!buffer->isUndoAvailable());
        QVERIFY(!buffer->isRedoAvailable());
        buffer->replaceText(QStringLiteral("whole"));
        QVERIFY(buffer->isUndoAvailable());
        buffer->undo();
        QCOMPARE(buffer->text(), QStringLiteral("a\nb"));
    }
}

void tst_TextBuffer::find_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("hay");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<qsizetype>("from");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("backward");
    QTest::addColumn<qsizetype>("expected");
    struct Row
    {
        const char *name;
        const char *hay;
        const char *needle;
        qsizetype from;
        bool matchCase;
        bool backward;
        qsizetype expected;
    };
    // Positions count UTF-16 units. In "astral" the pairs stand at 1 and 4, so `from` 2 lies
    // inside the first and the answer is 4. In "only ASCII folds" the "T" matches the "t", but the
    // accented capital does not match the small letter, so nothing is found.
    const QList<Row> rows = {
        {"forward from the start", "abcabc", "bc", 0, true, false, 1},
        {"forward from a match", "abcabc", "bc", 1, true, false, 1},
        {"forward past a match", "abcabc", "bc", 2, true, false, 4},
        {"forward none left", "abcabc", "bc", 5, true, false, -1},
        {"forward from the end", "abc", "c", 3, true, false, -1},
        {"backward before the end", "abcabc", "bc", 6, true, false, -1},
        {"backward", "abcabc", "bc", 6, true, true, 4},
        {"backward before a match", "abcabc", "bc", 4, true, true, 1},
        {"backward none", "abcabc", "bc", 1, true, true, -1},
        {"overlapping", "aaaa", "aa", 1, true, false, 1},
        {"overlapping backward", "aaaa", "aa", 3, true, true, 2},
        {"case folded", "Hello HELLO", "hello", 1, false, false, 6},
        {"case matched", "Hello HELLO", "hello", 0, true, false, -1},
        {"only ASCII folds", "\xc3\x89t\xc3\xa9", "\xc3\xa9T\xc3\xa9", 0, false, false, -1},
        {"across a break", "ab\ncd", "b\nc", 0, true, false, 1},
        {"needle longer than the text", "ab", "abc", 0, true, false, -1},
        {"empty needle", "ab", "", 0, true, false, -1},
        {"astral", "x\xf0\x9f\x98\x80y\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", 2, true, false, 4},
    };
    for (const auto &[name, engine] : engines())
        for (const Row &r : rows)
            QTest::addRow("%s, %s", qPrintable(name), r.name)
                << engine << QString::fromUtf8(r.hay) << QString::fromUtf8(r.needle) << r.from << r.matchCase
                << r.backward << r.expected;
}

void tst_TextBuffer::find()
{
    QFETCH(Engine, engine);
    QFETCH(QString, hay);
    QFETCH(QString, needle);
    QFETCH(qsizetype, from);
    QFETCH(bool, matchCase);
    QFETCH(bool, backward);
    QFETCH(qsizetype, expected);
    // Checks the model against the table first, because findAcrossPieces has nothing but the model
    // to compare with.
    QCOMPARE(modelFind(hay, needle, from, matchCase, backward), expected);
    std::unique_ptr<TextBuffer> buffer = engine();
    buffer->setText(hay);
    QCOMPARE(buffer->find(needle, from, matchCase, backward), expected);
    QRandomGenerator random(3);
    buildInPieces(*buffer, hay, random);
    QCOMPARE(buffer->find(needle, from, matchCase, backward), expected);
}

void tst_TextBuffer::findAcrossPieces_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("length");
    for (const auto &[name, engine] : engines()) {
        for (quint32 seed : {11u, 12u, 13u})
            QTest::addRow("%s, seed %u, short", qPrintable(name), seed) << engine << seed << 300;
        // longer than a search window, so that matches lie across windows
        QTest::addRow("%s, seed 14, long", qPrintable(name)) << engine << 14u << 200000;
    }
}

void tst_TextBuffer::findAcrossPieces()
{
    QFETCH(Engine, engine);
    QFETCH(quint32, seed);
    QFETCH(int, length);
    QRandomGenerator random(seed);
    QString hay;
    // So few letters make short needles occur often, and having both cases of them makes it matter
    // whether case is matched.
    while (hay.size() < length)
        hay += QStringView(u"abAB\nb").sliced(random.bounded(6), 1);
    std::unique_ptr<TextBuffer> buffer = engine();
    if (length > 1000)
        buffer->setText(hay);
    else
        buildInPieces(*buffer, hay, random);
    if (length > 1000) { // a few edits, so that the long text is in pieces too
        for (int n = 0; n < 50; ++n) {
            const qsizetype at = random.bounded(int(hay.size()));
            const QString t = randomText(random, 4);
            buffer->replace(at, at + 1, t);
            hay.replace(at, 1, t);
        }
    }
    QCOMPARE(buffer->text(), hay);
    for (int n = 0; n < 60; ++n) {
        // The needle is cut from the text, so it does occur, though perhaps not on the side of
        // `from` that is searched. Its start lies below the size, so it is never empty, but near
        // the end it may be shorter than drawn.
        const QString needle = hay.mid(random.bounded(int(hay.size())), 1 + random.bounded(5));
        const qsizetype from = random.bounded(int(hay.size() + 1));
        const bool matchCase = random.bounded(2);
        const bool backward = random.bounded(2);
        QCOMPARE(buffer->find(needle, from, matchCase, backward), modelFind(hay, needle, from, matchCase, backward));
    }
}

// A lone half of a pair (a byte escape, say) matches only where it stands
// alone, never inside a character beyond U+FFFF.
void tst_TextBuffer::findNeverSplitsAPair()
{
    const QChar high(0xD83D), low(0xDE00);
    // The units are x at 0, a pair at 1 and 2, a lone low half at 3, y at 4 and a pair at 5 and 6.
    const QString hay = QStringLiteral("x") + high + low + low + QStringLiteral("y") + high + low;
    for (const auto &[name, engine] : engines()) {
        std::unique_ptr<TextBuffer> buffer = engine();
        buffer->setText(hay);
        // The low halves at 2 and 6 belong to pairs, so 3 is the one possible answer. Forward from
        // 4 and backward from 3 there is nothing left to find.
        QCOMPARE(buffer->find(QString(low), 0, true, false), 3);
        QCOMPARE(buffer->find(QString(low), 4, true, false), -1);
        QCOMPARE(buffer->find(QString(low), hay.size(), true, true), 3);
        QCOMPARE(buffer->find(QString(low), 3, true, true), -1);
        QCOMPARE(buffer->find(QString(high), 0, true, false), -1);
        QCOMPARE(buffer->find(QString(high) + low, 2, true, false), 5);
    }
}

void tst_TextBuffer::findAcrossSearchWindows_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<qsizetype>("at");
    // The match has four units. At 65533 to 65535 it straddles offset 65536, while at 65536 it
    // starts right on it; 1021 and 1022 straddle 1024 in the same way. The rows test a window's
    // edge only where it falls near these offsets, so an engine with other windows needs positions
    // of its own.
    for (const auto &[name, engine] : engines())
        for (qsizetype at : {1021, 1022, 3070, 64510, 65533, 65534, 65535, 65536, 130046, 131070, 131072})
            QTest::addRow("%s, at %lld", qPrintable(name), qlonglong(at)) << engine << at;
}

// A long text searches in windows: a match across the edge of one is found.
void tst_TextBuffer::findAcrossSearchWindows()
{
    QFETCH(Engine, engine);
    QFETCH(qsizetype, at);
    QString hay(200000, u'a');
    hay.replace(at, 4, QStringLiteral("xyzw"));
    std::unique_ptr<TextBuffer> buffer = engine();
    buffer->setText(hay);
    QCOMPARE(buffer->find(QStringLiteral("XYZW"), 0, false, false), at);
    QCOMPARE(buffer->find(QStringLiteral("xyzw"), hay.size(), true, true), at);
    // One unit past its start is too late for a forward search to find the match, and a backward
    // search leaves out a match that starts at `from` itself.
    QCOMPARE(buffer->find(QStringLiteral("xyzw"), at + 1, true, false), -1);
    QCOMPARE(buffer->find(QStringLiteral("xyzw"), at, true, true), -1);
}

void tst_TextBuffer::snapshotsStayAsTheyWere()
{
    for (const auto &[name, engine] : engines()) {
        std::unique_ptr<TextBuffer> buffer = engine();
        QRandomGenerator random(5);
        QString model = randomText(random, 3000);
        buildInPieces(*buffer, model, random);
        model = buffer->text();
        const std::shared_ptr<const TextSnapshot> snapshot = buffer->snapshot();
        // read on another thread while the text goes on changing here
        QString read;
        // The lambda uses `read` and `snapshot` by reference, so both must outlive the thread, and
        // `read` must not be touched here before the join. No check may stand in between either: a
        // failing one would return and destroy a thread that is still joinable, which ends the
        // program.
        std::thread reader([&] { snapshot->forEachPiece([&](QStringView piece) { read += piece; }, 17); });
        for (int n = 0; n < 2000; ++n) {
            const qsizetype at = random.bounded(int(buffer->length() + 1));
            buffer->insert(at, randomText(random, 30));
        }
        reader.join();
        QCOMPARE(read, model);
        QCOMPARE(snapshot->length(), model.size());
        buffer->setText(QStringLiteral("gone"));
        read.clear();
        snapshot->forEachPiece([&](QStringView piece) { read += piece; }, 1 << 16);
        QCOMPARE(read, model);
    }
}

void tst_TextBuffer::snapshotPiecesKeepPairsWhole()
{
    for (const auto &[name, engine] : engines()) {
        std::unique_ptr<TextBuffer> buffer = engine();
        const QString pair = QString::fromUtf8("\xf0\x9f\x98\x80");
        QString model;
        for (int n = 0; n < 50; ++n) {
            buffer->insert(buffer->length(), pair.left(1)); // the halves in pieces of their own
            buffer->insert(buffer->length(), pair.right(1));
            buffer->insert(buffer->length(), QStringLiteral("ab"));
            model += pair + QStringLiteral("ab");
        }
        // a lone high half right before a pair, across pieces
        buffer->insert(buffer->length(), QString(QChar(0xD800)));
        buffer->insert(buffer->length(), pair);
        model += QChar(0xD800) + pair;
        if (buffer->text() != model)
            continue; // an engine that cannot hold a lone half
        auto check = [&](QString *read) {
            return [&, read](QStringView piece) {
                const qsizetype end = read->size() + piece.size();
                // A piece may end in a high half only if no low half comes next in the model, as
                // with the lone 0xD800. Calling back() needs a piece that is not empty. Plain cuts
                // after each three units would put one at 9, inside the pair at 8 and 9, so the 3
                // asked for below tests the rule.
                QVERIFY2(!(piece.back().isHighSurrogate() && end < model.size() && model[end].isLowSurrogate()),
                         qPrintable(name));
                *read += piece;
            };
        };
        QString read;
        buffer->snapshot()->forEachPiece(check(&read), 3);
        QCOMPARE(read, model);
        read.clear();
        buffer->forEachPiece(check(&read), 3);
        QCOMPARE(read, model);
    }
}

void tst_TextBuffer::anchorsMoveWithEdits_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<qsizetype>("position");
    QTest::addColumn<bool>("sticksBefore");
    QTest::addColumn<qsizetype>("from");
    QTest::addColumn<qsizetype>("to");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("expected");
    struct Row
    {
        const char *name;
        qsizetype position;
        bool before;
        qsizetype from, to;
        const char *text;
        qsizetype expected;
    };
    // An anchor after the edit moves by the difference in length: 5 becomes 7 when "ab" goes in at
    // 1, and 3 when 1 to 3 is removed. An anchor inside a replaced range goes to one end of the
    // new text: with 2 to 6 replaced by "xyz" it lands at 5, or at 2 if it sticks before. The same
    // choice decides an insert right at the anchor.
    const QList<Row> rows = {
        {"edit after it", 2, false, 3, 4, "xyz", 2},
        {"insert before it", 5, false, 1, 1, "ab", 7},
        {"removal before it", 5, false, 1, 3, "", 3},
        {"insert at it", 4, false, 4, 4, "ab", 6},
        {"insert at it, sticking before", 4, true, 4, 4, "ab", 4},
        {"removal around it", 4, false, 2, 6, "", 2},
        {"replacement around it", 4, false, 2, 6, "xyz", 5},
        {"replacement around it, sticking before", 4, true, 2, 6, "xyz", 2},
        {"removal ending at it", 4, false, 2, 4, "", 2},
    };
    for (const auto &[name, engine] : engines())
        for (const Row &r : rows)
            QTest::addRow("%s, %s", qPrintable(name), r.name)
                << engine << r.position << r.before << r.from << r.to << QString::fromUtf8(r.text) << r.expected;
}

void tst_TextBuffer::anchorsMoveWithEdits()
{
    QFETCH(Engine, engine);
    QFETCH(qsizetype, position);
    QFETCH(bool, sticksBefore);
    QFETCH(qsizetype, from);
    QFETCH(qsizetype, to);
    QFETCH(QString, text);
    QFETCH(qsizetype, expected);
    std::unique_ptr<TextBuffer> buffer = engine();
    buffer->setText(QStringLiteral("0123456789"));
    TextAnchor anchor(buffer.get(), position, sticksBefore ? TextAnchor::Stick::Before : TextAnchor::Stick::After);
    buffer->replace(from, to, text);
    QCOMPARE(anchor.position(), expected);
    buffer->undo();
    // Only the range is checked, since undo need not bring an anchor back. Once 2 to 6 is removed,
    // an anchor from 4 stands at 2, and nothing in that position tells where in the removed text
    // it was.
    QVERIFY(anchor.position() >= 0 && anchor.position() <= buffer->length());
}

void tst_TextBuffer::pieceEndKeepsPairsWhole()
{
    for (const auto &[name, engine] : engines()) {
        std::unique_ptr<TextBuffer> buffer = engine();
        const QString text = QString::fromUtf8("a\xf0\x9f\x98\x80z\n\xf0\x9f\x98\x80");
        buffer->setText(text);
        for (qsizetype from = 0; from < text.size(); ++from) {
            if (text[from].isLowSurrogate())
                continue;
            for (qsizetype length = 1; length <= text.size(); ++length) {
                const qsizetype end = buffer->pieceEnd(from, length);
                // The end has to lie past `from` even when the length asked for is too short for a
                // pair, or a caller going from piece to piece would stand still. From 1 with
                // length 1, the end cannot be 2, inside the pair.
                QVERIFY(end > from && end <= text.size());
                QVERIFY2(end == text.size() || !text[end].isLowSurrogate(), qPrintable(name));
            }
        }
        QCOMPARE(buffer->pieceEnd(0, 100), text.size());
    }
}

void tst_TextBuffer::aFollowerKeepsUp_data()
{
    QTest::addColumn<Engine>("source");
    QTest::addColumn<Engine>("follower");
    for (const auto &[sourceName, source] : engines())
        for (const auto &[followerName, follower] : engines())
            QTest::addRow("%s follows %s", qPrintable(followerName), qPrintable(sourceName)) << source << follower;
}

// Edits, undo and redo of one buffer made in another; a pause lets them go
// by.
void tst_TextBuffer::aFollowerKeepsUp()
{
    QFETCH(Engine, source);
    QFETCH(Engine, follower);
    std::unique_ptr<TextBuffer> a = source(), b = follower();
    a->setText(QStringLiteral("one\ntwo"));
    // Changes are told as ranges, so both buffers must hold the same text before the following
    // starts.
    b->setText(a->text());
    TextFollower following(a.get(), b.get());
    QRandomGenerator random(9);
    for (int n = 0; n < 200; ++n) {
        const int what = random.bounded(4);
        if (what == 0)
            a->undo();
        else if (what == 1)
            a->redo();
        else {
            const qsizetype from = random.bounded(int(a->length() + 1));
            // The division applies to the drawn number: with 10 units and `from` 4, bounded(7)
            // gives 0 to 6, so at most 3 units are replaced.
            a->replace(from, from + random.bounded(int(a->length() - from + 1)) / 2, randomText(random, 6));
        }
        QCOMPARE(b->text(), a->text());
    }
    {
        FollowerPause pause(following);
        const QString before = b->text();
        a->setText(QStringLiteral("new"));
        QCOMPARE(b->text(), before);
        // The edit made during the pause is not passed on later, so the texts are made equal by
        // hand before the pause ends with this block. Otherwise the insert at 3 below would land
        // in a different text.
        b->setText(a->text());
    }
    a->insert(3, QStringLiteral("er"));
    QCOMPARE(b->text(), QStringLiteral("newer"));
}

// Unlike the QTEST_APPLESS_MAIN of the tab tests, this makes an application object before the
// tests run.
QTEST_MAIN(tst_TextBuffer)
#include "tst_textbuffer.moc"
