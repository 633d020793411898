// The edit's text engine behind the TextBuffer interface, checked against a
// plain QString model: random edits, typing runs, transactions, undo and
// redo, the saved state, finds, line queries, anchors, snapshots and the
// change signal. Each row is one seed; a failure names it and the step.
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include "tabs/displaybreaks.h"
#include "tabs/editbuffer.h"
#include "tabs/editortab.h"

namespace {

// The length that long-line runs are measured against: randomText() makes them from kLimit up to 2
// * kLimit - 1 letters, before a line break may be put in.
constexpr qsizetype kLimit = tabs::kDisplayLineLength;

// Both ends of the text count as whole positions, and testing them first keeps text[at - 1] and
// text[at] inside the string.
bool splitsPair(const QString &text, qsizetype at)
{
    return at > 0 && at < text.size() && text[at].isLowSurrogate() && text[at - 1].isHighSurrogate();
}

// Folds the letters A to Z and nothing else, so 'A' (65) becomes 'a' (97) while other characters
// must match exactly, even when case is ignored.
char16_t folded(QChar c)
{
    const char16_t u = c.unicode();
    return u >= 'A' && u <= 'Z' ? char16_t(u + 32) : u;
}

// Where a needle occurs, found the slow way: every start compared.
qsizetype modelFind(const QString &hay, const QString &needle, qsizetype from, bool matchCase, bool backward)
{
    // An empty needle is found nowhere; without this it would match at every whole position.
    if (needle.isEmpty())
        return -1;
    // A match may neither start nor end between the halves of a pair. A needle that is a lone
    // half, which check() can cut from the text, is therefore not found inside a whole character.
    auto occursAt = [&](qsizetype at) {
        if (at < 0 || at + needle.size() > hay.size() || splitsPair(hay, at) || splitsPair(hay, at + needle.size()))
            return false;
        for (qsizetype i = 0; i < needle.size(); ++i)
            if (matchCase ? hay[at + i] != needle[i] : folded(hay[at + i]) != folded(needle[i]))
                return false;
        return true;
    };
    if (backward) {
        // Backward, a match has to start before `from`: with 5 the first start tried is 4, and
        // with 0 or -1 the loop does not run at all.
        for (qsizetype at = qMin(from - 1, hay.size()); at >= 0; --at)
            if (occursAt(at))
                return at;
        return -1;
    }
    // Forward, a match may start at `from` itself, and -1 counts as 0.
    for (qsizetype at = qMax<qsizetype>(0, from); at <= hay.size(); ++at)
        if (occursAt(at))
            return at;
    return -1;
}

// Where an anchor should be after [from, to) was replaced by `added`
// characters: the removal brings an anchor in or at the end of it to
// `from`, where the insertion goes before it or (Before) behind it.
qsizetype movedAnchor(qsizetype position, TextAnchor::Stick stick, qsizetype from, qsizetype to, qsizetype added)
{
    // Replacing [2, 5) by 4 characters leaves an anchor at 1 alone and moves one at 7 to 7 - 3 + 4
    // = 8. Anchors at 2 to 5, both ends included, go to 6 with After and to 2 with Before.
    if (position < from)
        return position;
    if (position > to)
        return position - (to - from) + added;
    return stick == TextAnchor::Stick::After ? from + added : from;
}

// The model's side: the texts of the undo history and where it stands.
struct History
{
    // The history starts with the empty text as its one state, which is also the saved one, as
    // expected of a new buffer.
    QStringList states{QString()};
    qsizetype at = 0;
    qsizetype saved = 0; // -1: the saved state is no longer in the history
    const QString &text() const { return states[at]; }
    void push(const QString &text)
    {
        // A new edit drops the states that could still be redone. If the saved one was among them,
        // say saved 3 while standing at 1, it becomes -1, which equals no `at`, so the text stays
        // unsaved until it is marked again.
        states.resize(at + 1);
        if (saved > at)
            saved = -1;
        states.append(text);
        ++at;
    }
};

// Drives one buffer and its model side by side. An operation changes both, collecting its text in
// m_model and pushing it to m_history once for each undo step it should make; check() then
// compares everything the buffer reports with the model. m_told is a third copy, built from the
// change signals alone.
class Driver
{
public:
    Driver(quint32 seed, bool longLines) : m_random(seed), m_longLines(longLines)
    {
        m_buffer = makeEditBuffer();
        // Connected before any text is set, so m_told and the buffer both start out empty. The new
        // characters are read back from the buffer, which must therefore already hold them when it
        // signals.
        QObject::connect(m_buffer.get(), &TextBuffer::changed, [this](qsizetype from, qsizetype removed, qsizetype added) {
            // The text told of: what the listener knew, changed as told.
            if (from < 0 || removed < 0 || from + removed > m_told.size()) {
                // A range outside the known text is not applied but remembered, and check() fails
                // on it after the step.
                m_badChange = true;
                return;
            }
            m_told.replace(from, removed, m_buffer->text(from, from + added));
        });
        QObject::connect(m_buffer.get(), &TextBuffer::undoAvailable, [this](bool available) { m_undoTold = available; });
        QObject::connect(m_buffer.get(), &TextBuffer::redoAvailable, [this](bool available) { m_redoTold = available; });
        QObject::connect(m_buffer.get(), &TextBuffer::savedChanged, [this](bool saved) { m_savedTold = saved; });
        for (int i = 0; i < 6; ++i) {
            // Three anchors of each kind, so that insertions exactly at an anchor are tried with
            // both rules.
            const auto stick = i % 2 ? TextAnchor::Stick::Before : TextAnchor::Stick::After;
            m_anchors.push_back({std::make_unique<TextAnchor>(m_buffer.get(), 0, stick), stick, 0});
        }
    }

    TextBuffer &buffer() { return *m_buffer; }
    QString step; // what the current step does, for the failure message

    void run(int steps)
    {
        // Of a hundred draws, about 65 change the text by edits, 20 undo or redo, and the rest
        // mark it saved, replace the whole text or place the anchors.
        for (int n = 0; n < steps; ++n) {
            const int op = bounded(100);
            if (op < 30)
                edit();
            else if (op < 45)
                typingRun();
            else if (op < 55)
                deletionRun();
            else if (op < 65)
                transaction();
            else if (op < 77)
                undo();
            else if (op < 85)
                redo();
            else if (op < 90)
                markSaved();
            else if (op < 95)
                setText();
            else
                placeAnchors();
            // Done after the operation, because operations assign `step` anew when they start.
            step.prepend(QStringLiteral("step %1: ").arg(n));
            check();
            // A failed QVERIFY2 returns just from the function it stands in, so the loop has to
            // ask for itself whether to stop.
            if (QTest::currentTestFailed())
                return;
        }
    }

private:
    int bounded(int n) { return int(m_random.bounded(quint32(n))); }
    // From 0 to the length, both included, and possibly between the halves of a pair. It measures
    // the last pushed text, not m_model.
    qsizetype position() { return bounded(int(m_history.text().size()) + 1); }

    // Short runs of letters of both cases, line breaks and a character
    // beyond U+FFFF; now and then a run longer than a block holds.
    QString randomText(int most)
    {
        QString text;
        if (m_longLines && bounded(6) == 0) {
            text = QString(kLimit + bounded(int(kLimit)), u'x');
            if (bounded(2))
                text.insert(bounded(int(text.size())), u'\n');
            return text;
        }
        // The length may be 0, which turns a replacement into a plain removal. A pair adds two
        // units at once, so the text can end up one unit longer than asked for.
        const int length = bounded(most + 1);
        while (text.size() < length) {
            const int kind = bounded(20);
            if (kind == 0)
                text += u'\n';
            else if (kind == 1)
                text += QStringLiteral("\U0001F600");
            else if (kind == 2)
                text += u' ';
            else
                text += QChar(u"aAbBcC"[bounded(6)]);
        }
        return text;
    }

    // A position not between the halves of a surrogate pair.
    qsizetype wholePosition()
    {
        qsizetype at = position();
        if (splitsPair(m_history.text(), at))
            --at;
        return at;
    }

    void replace(qsizetype from, qsizetype to, const QString &text)
    {
        step += QStringLiteral(" replace(%1, %2, %3 chars)").arg(from).arg(to).arg(text.size());
        // Created right before the call, so it counts the signals of this replacement and no
        // others.
        QSignalSpy changes(m_buffer.get(), &TextBuffer::changed);
        m_buffer->replace(from, to, text);
        // Told as it was made: a wider change would move anchors beside it.
        QVERIFY2(changes.size() == 1 && changes[0] == QVariantList({from, to - from, qsizetype(text.size())}),
                 qPrintable(step + QStringLiteral(": told %1 changes, the first (%2)")
                                       .arg(changes.size())
                                       .arg(changes.isEmpty() ? QString()
                                                              : QStringLiteral("%1, %2, %3")
                                                                    .arg(changes[0][0].toLongLong())
                                                                    .arg(changes[0][1].toLongLong())
                                                                    .arg(changes[0][2].toLongLong()))));
        // Anchors and model move on with every single replacement, so inside a transaction the
        // next one starts from the right text.
        for (Anchor &a : m_anchors)
            a.expected = movedAnchor(a.expected, a.stick, from, to, text.size());
        m_model.replace(from, to - from, text);
    }

    void edit()
    {
        // Keeps this edit from joining the undo step of the typing or deleting before it; the
        // model counts it as a state of its own.
        m_buffer->breakUndoGroup();
        step = QStringLiteral("edit");
        m_model = m_history.text();
        qsizetype from = wholePosition();
        qsizetype to = wholePosition();
        if (from > to)
            std::swap(from, to);
        const QString text = randomText(12);
        // Nothing would change, so there is no signal to expect and no state to push.
        if (from == to && text.isEmpty())
            return;
        replace(from, to, text);
        m_history.push(m_model);
    }

    // Letters typed one after another: one undo step, or two when the text
    // is saved in between.
    void typingRun()
    {
        m_buffer->breakUndoGroup();
        step = QStringLiteral("typing");
        m_model = m_history.text();
        qsizetype at = wholePosition();
        const int count = 1 + bounded(6);
        // About one run in four draws a save point. A drawn 0 has no effect, as nothing has been
        // typed by then and the extra state would equal the one before it.
        const int savedAfter = bounded(4) == 0 ? bounded(count) : -1;
        for (int i = 0; i < count; ++i) {
            if (i > 0 && i == savedAfter) {
                step += QStringLiteral(" saved");
                m_buffer->markSaved();
                // Saving ends the undo step. With four characters and a save after two, the model
                // gets one state after the second, which is the saved one, and another after the
                // fourth. As savedAfter is below count, something is always typed after the save.
                m_history.push(m_model);
                m_history.saved = m_history.at;
            }
            const QString typed = bounded(8) ? QString(QChar(u"xyXY "[bounded(5)])) : QStringLiteral("\U0001F601");
            replace(at, at, typed);
            // The next character goes directly behind this one, two units on after a pair; a gap
            // would break the run.
            at += typed.size();
        }
        m_history.push(m_model);
    }

    // Backspace or Delete held down: one undo step, as long as no line
    // break goes.
    void deletionRun()
    {
        m_buffer->breakUndoGroup();
        step = QStringLiteral("deleting");
        m_model = m_history.text();
        const bool backspace = bounded(2);
        qsizetype at = wholePosition();
        bool any = false;
        for (int i = 0; i < 5; ++i) {
            const qsizetype from = backspace ? at - 1 : at;
            // Stops at either end of the text, at a line break, and at a pair, since removing one
            // unit would leave half a character.
            if (from < 0 || from + 1 > m_model.size() || m_model[from] == u'\n' || m_model[from].isSurrogate())
                break;
            replace(from, from + 1, QString());
            // From 4, Backspace removes [3, 4) and then [2, 3), while Delete removes [4, 5) again
            // and again because the following text moves up.
            at = from;
            any = true;
        }
        if (any)
            m_history.push(m_model);
    }

    // Nested transactions of several edits, line breaks and all: one step.
    void transaction()
    {
        m_buffer->breakUndoGroup();
        step = QStringLiteral("transaction");
        m_model = m_history.text();
        m_buffer->beginTransaction();
        bool any = false;
        const int count = 2 + bounded(4);
        for (int i = 0; i < count; ++i) {
            // The inner transaction opens before the second edit and closes after the last. With a
            // count of 2 to 5 it is always opened, so begins and ends balance.
            if (i == 1)
                m_buffer->beginTransaction();
            // Measured on m_model, because m_history does not see the edits of this transaction
            // until it is over; position() and wholePosition() would use the old length.
            qsizetype from = bounded(int(m_model.size()) + 1);
            qsizetype to = bounded(int(m_model.size()) + 1);
            if (from > to)
                std::swap(from, to);
            // The range grows to take in whole pairs. If both ends fall inside the same pair, the
            // whole pair is replaced.
            if (splitsPair(m_model, from))
                --from;
            if (splitsPair(m_model, to))
                ++to;
            const QString text = randomText(8);
            if (from < to || !text.isEmpty()) {
                replace(from, to, text);
                any = true;
            }
            if (i == count - 1)
                m_buffer->endTransaction();
        }
        m_buffer->endTransaction();
        // A transaction without any change must not leave an undo step.
        if (any)
            m_history.push(m_model);
    }

    void undo()
    {
        step = QStringLiteral("undo");
        m_buffer->breakUndoGroup();
        // At the oldest state the buffer must offer no undo, and it is not called.
        if (m_history.at == 0) {
            QVERIFY2(!m_buffer->isUndoAvailable(), qPrintable(step));
            return;
        }
        m_buffer->undo();
        --m_history.at;
        followWhole(m_history.text());
    }

    void redo()
    {
        step = QStringLiteral("redo");
        m_buffer->breakUndoGroup();
        // With three states and standing at 2 there is nothing to redo.
        if (m_history.at + 1 >= m_history.states.size()) {
            QVERIFY2(!m_buffer->isRedoAvailable(), qPrintable(step));
            return;
        }
        m_buffer->redo();
        ++m_history.at;
        followWhole(m_history.text());
    }

    void markSaved()
    {
        step = QStringLiteral("mark saved");
        m_buffer->markSaved();
        m_history.saved = m_history.at;
    }

    // A new text with no history.
    void setText()
    {
        step = QStringLiteral("set text");
        const QString text = randomText(40);
        m_buffer->setText(text);
        // A fresh History makes its first state the saved one, so both the text and the saved mark
        // have to be set after this.
        m_history = History();
        m_history.states[0] = text;
        m_history.saved = -1; // the file's text only once told so
        m_model = text;
        // The model does not predict where anchors go when the whole text is replaced, so they are
        // placed at the start again.
        for (Anchor &a : m_anchors)
            a.anchor->setPosition(a.expected = 0);
    }

    void placeAnchors()
    {
        step = QStringLiteral("anchors placed");
        // Any offset will do, even one inside a pair.
        for (Anchor &a : m_anchors)
            a.anchor->setPosition(a.expected = position());
    }

    // After an undo or redo the anchors are only known to be in the text.
    void followWhole(const QString &now)
    {
        m_model = now;
        // -1 switches off the exact comparison. It lasts through later edits, as movedAnchor()
        // returns a position below `from` unchanged, until the anchors are placed again.
        for (Anchor &a : m_anchors)
            a.expected = -1;
    }

    void check()
    {
        const QString &model = m_history.text();
        // Checks the model itself: an operation that changed m_model without pushing it, or the
        // reverse, is caught here before the buffer is blamed.
        QCOMPARE(m_model, model);
        QVERIFY2(m_buffer->text() == model, qPrintable(step + QStringLiteral(": text differs")));
        QVERIFY2(m_buffer->length() == model.size(), qPrintable(step + QStringLiteral(": length")));
        QVERIFY2(!m_badChange, qPrintable(step + QStringLiteral(": a change outside the text")));
        QVERIFY2(m_told == model, qPrintable(step + QStringLiteral(": the changes told do not make the text")));

        QVERIFY2(m_buffer->isUndoAvailable() == (m_history.at > 0), qPrintable(step + QStringLiteral(": undo")));
        QVERIFY2(m_buffer->isRedoAvailable() == (m_history.at + 1 < m_history.states.size()),
                 qPrintable(step + QStringLiteral(": redo")));
        QVERIFY2(m_buffer->isSaved() == (m_history.saved == m_history.at), qPrintable(step + QStringLiteral(": saved")));
        // The signals have to agree with the getters, so a change of state that is not announced
        // fails here.
        QVERIFY2(m_undoTold == m_buffer->isUndoAvailable(), qPrintable(step + QStringLiteral(": undo told")));
        QVERIFY2(m_redoTold == m_buffer->isRedoAvailable(), qPrintable(step + QStringLiteral(": redo told")));
        QVERIFY2(m_savedTold == m_buffer->isSaved(), qPrintable(step + QStringLiteral(": saved told")));

        for (const Anchor &a : m_anchors) {
            const qsizetype at = a.anchor->position();
            if (a.expected >= 0)
                QVERIFY2(at == a.expected, qPrintable(step + QStringLiteral(": anchor at %1, not %2").arg(at).arg(a.expected)));
            QVERIFY2(at >= 0 && at <= model.size(), qPrintable(step + QStringLiteral(": anchor outside the text")));
        }

        // An empty text has one line, and a break at the very end opens another, empty one.
        QVERIFY2(m_buffer->lineCount() == model.count(u'\n') + 1, qPrintable(step + QStringLiteral(": line count")));
        for (int i = 0; i < 4; ++i) {
            const qsizetype at = position();
            const qsizetype lineStart = at == 0 ? 0 : model.lastIndexOf(u'\n', at - 1) + 1;
            const qsizetype line = QStringView(model).left(at).count(u'\n');
            qsizetype gotLine = -1;
            qsizetype gotColumn = -1;
            m_buffer->lineColumn(at, &gotLine, &gotColumn);
            QVERIFY2(gotLine == line && gotColumn == at - lineStart,
                     qPrintable(step + QStringLiteral(": line and column of %1: %2:%3, not %4:%5")
                                           .arg(at).arg(gotLine).arg(gotColumn).arg(line).arg(at - lineStart)));
            QVERIFY2(m_buffer->lineStart(line) == lineStart, qPrintable(step + QStringLiteral(": line start")));
            // The search starts at the position itself, since a position on a break belongs to the
            // line that break ends. The line's end leaves the break out.
            qsizetype lineEnd = model.indexOf(u'\n', at);
            if (lineEnd < 0)
                lineEnd = model.size();
            QVERIFY2(m_buffer->lineEnd(line) == lineEnd, qPrintable(step + QStringLiteral(": line end")));
        }

        for (int i = 0; i < 3; ++i) {
            QString needle;
            if (!model.isEmpty()) {
                // The remainder turns a position at the very end into 0, so the needle has at
                // least one character.
                const qsizetype from = position() % model.size();
                needle = model.mid(from, 1 + bounded(3));
                // Half of the needles get their case changed, so searches that match case also
                // have something to miss.
                if (bounded(2))
                    needle = bounded(2) ? needle.toUpper() : needle.toLower();
            }
            // Ranges from -1 to the length, to cover both limits of the search.
            const qsizetype from = bounded(int(model.size()) + 2) - 1;
            const bool matchCase = bounded(2);
            const bool backward = bounded(2);
            const qsizetype want = modelFind(model, needle, from, matchCase, backward);
            const qsizetype got = m_buffer->find(needle, from, matchCase, backward);
            QVERIFY2(got == want, qPrintable(step + QStringLiteral(": find \"%1\" from %2%3%4: %5, not %6")
                                                        .arg(needle).arg(from)
                                                        .arg(matchCase ? QStringLiteral(" matching case") : QString())
                                                        .arg(backward ? QStringLiteral(" backward") : QString())
                                                        .arg(got).arg(want)));
        }

        const qsizetype pieceLength = 1 + bounded(9);
        QString pieces;
        bool splits = false;
        m_buffer->forEachPiece([&](QStringView piece) {
            pieces += piece;
            // The length collected so far is where this piece ends in the model. Even with a piece
            // length of 1, a two-unit character must not be cut.
            splits = splits || splitsPair(model, pieces.size());
        }, pieceLength);
        QVERIFY2(pieces == model, qPrintable(step + QStringLiteral(": pieces")));
        QVERIFY2(!splits, qPrintable(step + QStringLiteral(": a piece ends inside a pair")));
    }

    // Steps and checks draw from the same generator, so adding or removing a single draw anywhere
    // changes everything a seed does afterwards.
    QRandomGenerator m_random;
    bool m_longLines;
    std::unique_ptr<TextBuffer> m_buffer;
    History m_history;
    QString m_model; // the text as the step so far made it
    QString m_told;
    bool m_badChange = false;
    // These start at what a new buffer should report, since nothing is signalled before the first
    // change.
    bool m_undoTold = false;
    bool m_redoTold = false;
    bool m_savedTold = true;
    struct Anchor
    {
        std::unique_ptr<TextAnchor> anchor;
        TextAnchor::Stick stick;
        qsizetype expected;
    };
    // Declared after m_buffer, so the anchors are destroyed before the buffer they were made for.
    std::vector<Anchor> m_anchors;
};

} // namespace

class TestEditBuffer : public QObject
{
    Q_OBJECT
private slots:
    // Random steps against the model; with long lines the text is held in
    // pieces joined by display breaks, which must never show.
    void randomEdits_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<bool>("longLines");
        // Every third seed uses long lines: 8 of the 24 rows.
        for (quint32 seed = 1; seed <= 24; ++seed)
            QTest::addRow("seed %u%s", seed, seed % 3 == 0 ? " long lines" : "") << seed << (seed % 3 == 0);
    }
    void randomEdits()
    {
        QFETCH(quint32, seed);
        QFETCH(bool, longLines);
        Driver driver(seed, longLines);
        driver.run(longLines ? 80 : 250);
        // A check that fails inside an operation reports before run() has put the step number in
        // front, so the complete step is printed here.
        if (QTest::currentTestFailed())
            qWarning("%s", qPrintable(driver.step));
    }

    // A document made without a widget owns its text; a tab made for it
    // shows that text, the keys typed there reach it, and it stays when the
    // tab goes.
    void aDocumentKeepsItsTextWithOrWithoutATab()
    {
        // Declared before the tab, so the document outlives it even if a check returns early.
        Document document;
        document.buffer()->setText(QStringLiteral("kept"));
        auto tab = std::make_unique<TEditorTab>(&document);
        QCOMPARE(tab->editBuffer()->text(), QStringLiteral("kept"));
        // The very same buffer object, not a copy with equal text.
        QCOMPARE(tab->buffer(), document.buffer());
        QTest::keyClicks(tab->Memo, QStringLiteral("ab"));
        // The keys arrive at the start of the text, where the caret of the new tab stands.
        QCOMPARE(document.buffer()->text(), QStringLiteral("abkept"));
        QVERIFY(document.revision() > 0);
        tab.reset();
        QCOMPARE(document.buffer()->text(), QStringLiteral("abkept"));
    }
};

QTEST_MAIN(TestEditBuffer)
#include "tst_editbuffer.moc"
