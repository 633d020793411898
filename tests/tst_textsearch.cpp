/*
 * Qt Test suite for text search and replacement, checked on two levels: calls that act on an
 * editor tab through its selection, and plain functions that work on strings. The table-driven
 * tests come in pairs, where a slot ending in _data fills the rows and its namesake fetches one
 * row per run. Tests on the editor build their own document and tab, load a text, set a selection,
 * run the search, then compare text and selection, so no state passes between rows. Whole-text
 * replacement is also compared with a slow reference loop, on fixed rows and on random strings.
 */
#include "platform/asciicase.h"
#include "platform/textlines.h"
#include "search/editsearch.h"
#include "search/textsearch.h"
#include "tabs/editortab.h"

#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

using namespace search;

// The anchor goes to start and the caret to start + length, so a length of 0 leaves a bare caret.
// The cursor is a copy; nothing changes in the editor until setTextCursor hands it back.
static void select(QPlainTextEdit *edit, int start, int length)
{
    QTextCursor c(edit->document());
    c.setPosition(start);
    c.setPosition(start + length, QTextCursor::KeepAnchor);
    edit->setTextCursor(c);
}

// Gives start and length whichever end the caret is on. Without a selection this is the caret
// position and 0, the same form the test rows use.
static QPair<int, int> selection(const QPlainTextEdit *edit)
{
    const QTextCursor c = edit->textCursor();
    return {c.selectionStart(), c.selectionEnd() - c.selectionStart()};
}

// Replace All exactly as the window's loop is described: remove, insert,
// search again behind the insertion, on the whole string each time.
static ReplaceResult referenceReplaceAll(QString hay, const QString &find, const QString &repl, bool matchCase)
{
    ReplaceResult r;
    // h is the text that is searched, hay the text that is returned. Both get the same edits at
    // the same offsets, which works only because ASCII folding keeps the length.
    QString h = matchCase ? hay : platform::foldAscii(hay);
    const QString n = matchCase ? find : platform::foldAscii(find);
    // find must not be empty: an empty needle matches at every position, and the loop would never
    // end. indexOf also compares single UTF-16 units and would match inside a surrogate pair, so
    // texts with pairs can't be checked against this loop.
    qsizetype pos = h.indexOf(n);
    while (pos >= 0) {
        hay.remove(pos, find.size());
        hay.insert(pos, repl);
        h.remove(pos, find.size());
        h.insert(pos, matchCase ? repl : platform::foldAscii(repl));
        ++r.count;
        // Going on behind the insertion keeps replaced text from being matched again. With "aabb",
        // "ab" and an empty replacement, the match at 1 is removed, the rest "ab" is searched from
        // 1, and the newly joined "ab" at 0 stays: count 1.
        pos = h.indexOf(n, pos + repl.size());
    }
    r.text = hay;
    return r;
}

// Each private slot is run as a test. Inside the class the slots findNext, replace and replaceAll
// hide the functions of the same name in spite of the using directive, so those calls need the
// search:: prefix.
class TestTextSearch : public QObject
{
    Q_OBJECT
private slots:
    // Where a search starts and where it goes: the selection before, the
    // selection after (start -1: nothing found, the selection stays).
    void findNext_data()
    {
        // Column names and types must match the QFETCH lines in findNext(). Positions are 0-based
        // and count UTF-16 units.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selLength");
        QTest::addColumn<QString>("find");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<int>("foundAt");
        QTest::newRow("forward from 0") << "abcabc" << 0 << 0 << "abc" << true << true << 0;
        QTest::newRow("forward after a selection") << "abcabc" << 0 << 3 << "abc" << true << true << 3;
        QTest::newRow("forward wraps") << "abcabc" << 3 << 3 << "abc" << true << true << 0;
        QTest::newRow("forward from the end wraps") << "abcabc" << 6 << 0 << "abc" << true << true << 0;
        // The caret stands at 1, inside the first "abc". The search starts right there, so the
        // match at 0 is passed over and the one at 3 is found.
        QTest::newRow("forward inside match skips it") << "abcabc" << 1 << 0 << "abc" << true << true << 3;
        // Forward search starts at the end of the selection, here 2. Starting one unit after the
        // selection's start would give 1 instead.
        QTest::newRow("forward skips an overlap") << "aaaa" << 0 << 2 << "aa" << true << true << 2;
        QTest::newRow("backward before start") << "xx" << 1 << 1 << "x" << true << false << 0;
        QTest::newRow("backward wraps") << "xx" << 0 << 1 << "x" << true << false << 1;
        QTest::newRow("backward from end") << "cbc" << 3 << 0 << "c" << true << false << 2;
        QTest::newRow("backward from start wraps") << "a b a" << 0 << 0 << "a" << true << false << 4;
        // Backward search takes the last match that starts before the selection's start, even if
        // it reaches into the selection: from 2 the match at 1 covers 1 and 2. Forward and
        // backward are therefore not mirror images.
        QTest::newRow("backward overlapping") << "aaaa" << 2 << 2 << "aa" << true << false << 1;
        QTest::newRow("backward overlapping 2") << "aaaa" << 1 << 2 << "aa" << true << false << 0;
        QTest::newRow("backward wraps to last overlap") << "aaaa" << 0 << 2 << "aa" << true << false << 2;
        // The search from 3 finds nothing, wraps, and comes back to the occurrence already
        // selected; that still counts as found.
        QTest::newRow("single occurrence found again") << "one" << 0 << 3 << "one" << true << true << 0;
        QTest::newRow("case folds ascii") << "xFOOx" << 0 << 0 << "foo" << false << true << 1;
        QTest::newRow("fold both ways") << "foo" << 0 << 0 << "FoO" << false << true << 0;
        QTest::newRow("match case") << "FOO foo" << 0 << 0 << "foo" << true << true << 4;
        QTest::newRow("match case backward") << "foo FOO" << 7 << 0 << "foo" << true << false << 0;
        QTest::newRow("match case none") << "FOO" << 0 << 0 << "foo" << true << true << -1;
        QTest::newRow("accents do not fold") << "\u00C9" << 0 << 0 << "\u00E9" << false << true << -1;
        QTest::newRow("accents match themselves") << "x\u00E9" << 0 << 0 << "\u00E9" << false << true << 1;
        QTest::newRow("not found keeps the selection") << "abc" << 1 << 1 << "d" << false << true << -1;
        QTest::newRow("empty find") << "abc" << 1 << 1 << "" << false << true << -1;
        QTest::newRow("find longer than text") << "ab" << 0 << 0 << "abc" << true << false << -1;
        // The character beyond U+FFFF takes two units and the space one, so "bar" starts at 3.
        QTest::newRow("units after non-BMP") << "\U0001F600 bar" << 0 << 0 << "bar" << true << true << 3;
        QTest::newRow("after an accent") << "caf\u00E9 bar" << 0 << 0 << "bar" << false << true << 5;
        QTest::newRow("spaces are searched") << "a b  b" << 0 << 0 << " b " << true << true << 1;
        QTest::newRow("across lines") << "x\nab\nab" << 2 << 2 << "ab" << true << true << 5;
        QTest::newRow("line break in the find text") << "a\nb a b" << 0 << 0 << "a\nb" << true << true << 0;
        // A kept byte (a lone low surrogate) matches itself, never the low
        // half of a character beyond U+FFFF; nor does a lone high surrogate
        // match the high half.
        const QString smileX = QStringLiteral("\U0001F600x"); // D83D DE00 x
        const QString lowX = QString(QChar(0xDE00)) + u'x';
        // The units are D83D DE00 x DE00 x. DE00 x also stands at 1, but there DE00 is the second
        // half of a pair, so only 3 counts.
        QTest::newRow("escape only matches itself") << (smileX + lowX) << 0 << 0 << lowX << true << true << 3;
        QTest::newRow("escape not inside a pair") << smileX << 0 << 0 << lowX << true << true << -1;
        // The units are DE00 x D83D DE00 x. Going back from 4, the candidate at 3 lies inside the
        // pair and is rejected, which leaves 0.
        QTest::newRow("escape not inside a pair backward") << (lowX + smileX) << 4 << 0 << lowX << true << false << 0;
        QTest::newRow("lone high not inside a pair") << (smileX + QChar(0xD83D)) << 0 << 0 << QString(QChar(0xD83D))
                                                     << true << true << 3;
        // The search starts at the lone 0xDCE9, which must not be taken for U+00E9 although both
        // end in E9. It then wraps to the real letter at 0.
        QTest::newRow("kept byte next to a letter") << (QStringLiteral("\u00E9") + QChar(0xDCE9)) << 1 << 0
                                                    << QStringLiteral("\u00E9") << false << true << 0;
        QTest::newRow("kept bytes are found") << (QStringLiteral("a") + QChar(0xDC80) + QChar(0xDCFF) + u'a')
                                              << 0 << 0 << (QString(QChar(0xDC80)) + QChar(0xDCFF)) << false << true
                                              << 1;
    }
    void findNext()
    {
        QFETCH(QString, text);
        QFETCH(int, selStart);
        QFETCH(int, selLength);
        QFETCH(QString, find);
        QFETCH(bool, matchCase);
        QFETCH(bool, forward);
        QFETCH(int, foundAt);
        // The tab is declared after the document and so is destroyed before it, while the document
        // it was given still exists.
        Document document;
        TEditorTab tab(&document);
        QPlainTextEdit &edit = *tab.Memo;
        tab.editBuffer()->setText(text);
        select(&edit, selStart, selLength);
        const bool found = search::findNext(&tab, {find, QString(), matchCase},
                                            forward ? Direction::Forward : Direction::Backward);
        QCOMPARE(found, foundAt >= 0);
        // A match is as long as the find text, also when case is folded. A failed search must
        // leave the earlier selection exactly as it was.
        QCOMPARE(selection(&edit), foundAt >= 0 ? qMakePair(foundAt, int(find.size())) : qMakePair(selStart, selLength));
        QCOMPARE(tab.buffer()->text(), text);
    }

    // Replace replaces the selection only when it is an occurrence, then
    // selects the next one (start -1: none left, nothing selected anew).
    void replace_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selLength");
        QTest::addColumn<QString>("find");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<QString>("textAfter");
        QTest::addColumn<int>("foundAt");
        QTest::newRow("selected word") << "word and word" << 0 << 4 << "word" << "kept" << false << "kept and word" << 9;
        // "bar" is selected, so nothing is replaced. The search goes on from the selection's end
        // at 7 and finds FOO at 8.
        QTest::newRow("not an occurrence: only finds") << "foo bar FOO" << 4 << 3 << "foo" << "X" << false
                                                     << "foo bar FOO" << 8;
        QTest::newRow("folded selection counts") << "foo bar FOO" << 8 << 3 << "foo" << "X" << false << "foo bar X" << 0;
        QTest::newRow("match case: other case is no occurrence") << "Foo foo" << 0 << 3 << "foo" << "X" << true
                                                               << "Foo foo" << 4;
        QTest::newRow("match case: the occurrence") << "Foo foo" << 4 << 3 << "foo" << "X" << true << "Foo X" << -1;
        QTest::newRow("nothing selected") << "ab ab" << 0 << 0 << "ab" << "X" << false << "ab ab" << 0;
        QTest::newRow("selection longer than an occurrence") << "abc abc" << 0 << 3 << "ab" << "X" << false
                                                           << "abc abc" << 4;
        // The selection as a whole must equal the find text. The "ab" inside "xab" is not
        // replaced, and the search from 3 finds the one at 4.
        QTest::newRow("selection holds an occurrence") << "xab ab" << 0 << 3 << "ab" << "X" << false << "xab ab" << 4;
        QTest::newRow("empty replacement deletes") << "a-b" << 1 << 1 << "-" << "" << false << "ab" << -1;
        QTest::newRow("last occurrence") << "a b" << 0 << 1 << "a" << "c" << false << "c b" << -1;
        // The text becomes "aa a" and the search resumes behind the inserted "aa", at 2, so the
        // next match is 3 and not part of the replacement.
        QTest::newRow("replacement holds the find text") << "a a" << 0 << 1 << "a" << "aa" << false << "aa a" << 3;
        // Behind the inserted "aa" there is nothing left, so the search wraps and finds the start
        // of the replacement itself.
        QTest::newRow("replacement is the next occurrence") << "a" << 0 << 1 << "a" << "aa" << false << "aa" << 0;
        QTest::newRow("across lines") << "a\nb\na\nb" << 0 << 3 << "a\nb" << "-" << true << "-\na\nb" << 2;
        const QString smileX = QStringLiteral("\U0001F600x"); // D83D DE00 x
        const QString lowX = QString(QChar(0xDE00)) + u'x';
        // The two selected units equal the find text, yet the selection begins in the middle of a
        // pair. The text must stay whole, and the lone unit at 3 is selected.
        QTest::newRow("selection splitting a pair is no occurrence") << (smileX + lowX) << 1 << 2 << lowX << "y" << true
                                                                     << (smileX + lowX) << 3;
        QTest::newRow("a kept byte is replaced") << (smileX + lowX) << 3 << 2 << lowX << "y" << true << (smileX + u'y')
                                                 << -1;
    }
    void replace()
    {
        QFETCH(QString, text);
        QFETCH(int, selStart);
        QFETCH(int, selLength);
        QFETCH(QString, find);
        QFETCH(QString, replacement);
        QFETCH(bool, matchCase);
        QFETCH(QString, textAfter);
        QFETCH(int, foundAt);
        Document document;
        TEditorTab tab(&document);
        QPlainTextEdit &edit = *tab.Memo;
        tab.editBuffer()->setText(text);
        select(&edit, selStart, selLength);
        const bool found = search::replace(&tab, {find, replacement, matchCase});
        QCOMPARE(tab.buffer()->text(), textAfter);
        QCOMPARE(found, foundAt >= 0);
        // When nothing is left to find, the rows don't fix where the caret ends up.
        if (found)
            QCOMPARE(selection(&edit), qMakePair(foundAt, int(find.size())));
    }

    void replaceAllInTheEdit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("find");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<QString>("textAfter");
        QTest::addColumn<int>("count");
        // Matches are taken from the left without overlap: 0 and 2, so two and not three.
        QTest::newRow("overlaps") << "aaaa" << "aa" << "b" << true << "bb" << 2;
        QTest::newRow("folded") << "xXx\nx" << "x" << "Y" << false << "YYY\nY" << 4;
        QTest::newRow("match case") << "xXx\nx" << "x" << "Y" << true << "YXY\nY" << 3;
        QTest::newRow("replacement holds the find text") << "aaa" << "a" << "aa" << true << "aaaaaa" << 3;
        QTest::newRow("none") << "abc" << "z" << "y" << false << "abc" << 0;
        QTest::newRow("empty find") << "abc" << "" << "y" << false << "abc" << 0;
        // Case folding is on here, so the folded search must respect pairs too.
        QTest::newRow("kept byte, not half a pair") << (QStringLiteral("\U0001F600x") + QChar(0xDE00) + u'x')
                                                    << (QString(QChar(0xDE00)) + u'x') << "y" << false
                                                    << QStringLiteral("\U0001F600xy") << 1;
    }
    void replaceAllInTheEdit()
    {
        QFETCH(QString, text);
        QFETCH(QString, find);
        QFETCH(QString, replacement);
        QFETCH(bool, matchCase);
        QFETCH(QString, textAfter);
        QFETCH(int, count);
        Document document;
        TEditorTab tab(&document);
        QPlainTextEdit &edit = *tab.Memo;
        tab.editBuffer()->setText(text);
        // The spy is attached after setText, so loading the text is not counted. A Replace All
        // with matches must reach the document as a single change, however many matches there are.
        QSignalSpy changes(edit.document(), &QTextDocument::contentsChange);
        QCOMPARE(search::replaceAll(&tab, {find, replacement, matchCase}), count);
        QCOMPARE(tab.buffer()->text(), textAfter);
        QCOMPARE(changes.size(), count > 0 ? 1 : 0); // no occurrence: the edit is not touched
    }

    // One Undo takes back a Replace or a whole Replace All, and nothing the
    // user typed before it.
    void undoTakesBackOneStep_data()
    {
        QTest::addColumn<bool>("all");
        QTest::newRow("replace") << false;
        QTest::newRow("replace all") << true;
    }
    void undoTakesBackOneStep()
    {
        QFETCH(bool, all);
        Document document;
        TEditorTab tab(&document);
        QPlainTextEdit &edit = *tab.Memo;
        tab.editBuffer()->setText(QStringLiteral("a b a b a"));
        // Key clicks go in at the caret, so it has to be at the end first. Typing gives the undo
        // history an entry of the user's own, which the later undo must not swallow.
        edit.moveCursor(QTextCursor::End);
        QTest::keyClicks(&edit, QStringLiteral(" z"));
        const QString typed = QStringLiteral("a b a b a z");
        QCOMPARE(tab.buffer()->text(), typed);
        // replace() changes only a selected occurrence, so the first "a" is selected. Replace All
        // changes all three in spite of this selection.
        select(&edit, 0, 1);
        const Query query{QStringLiteral("a"), QStringLiteral("[a]"), false};
        if (all)
            QCOMPARE(search::replaceAll(&tab, query), 3);
        else
            QVERIFY(search::replace(&tab, query));
        QCOMPARE(tab.buffer()->text(), all ? QStringLiteral("[a] b [a] b [a] z") : QStringLiteral("[a] b a b a z"));
        edit.undo();
        QCOMPARE(tab.buffer()->text(), typed);
        edit.redo();
        QCOMPARE(tab.buffer()->text(), all ? QStringLiteral("[a] b [a] b [a] z") : QStringLiteral("[a] b a b a z"));
    }

    // The search after a replacement sees the text as it is now.
    void theSearchAfterAReplacementSeesIt()
    {
        Document document;
        TEditorTab tab(&document);
        QPlainTextEdit &edit = *tab.Memo;
        tab.editBuffer()->setText(QStringLiteral("ab ab"));
        select(&edit, 0, 2);
        QVERIFY(search::replace(&tab, {QStringLiteral("ab"), QStringLiteral("x"), true}));
        QCOMPARE(tab.buffer()->text(), QStringLiteral("x ab"));
        // The second "ab" moved from 3 to 2 because the replacement is one unit shorter; a search
        // on the old text would give 3.
        QCOMPARE(selection(&edit), qMakePair(2, 2));
    }

    // The search itself, at the bounds no selection reaches.
    void findPreparedBounds()
    {
        // Positions here are 1-based, and 0 means not found. A start beyond the end wraps to the
        // first match going forward and yields the last one, at 4, going backward.
        QCOMPARE(findPrepared(u"ab ab", u"ab", 99, true), 1);
        QCOMPARE(findPrepared(u"ab ab", u"ab", 99, false), 4);
        QCOMPARE(findPrepared(u"ab ab", u"", 0, true), 0);
        QCOMPARE(findPrepared(u"", u"a", 0, false), 0);
    }

    void lastPosBefore()
    {
        // The needle comes first here, while findPrepared takes the text first. The result is the
        // last 1-based start strictly below the limit: "aa" starts at 1, 2 and 3, so limit 4 gives
        // 3, limit 3 gives 2 and limit 1 gives 0.
        QCOMPARE(LastPosBefore(u"aa", u"aaaa", 4), 3);
        QCOMPARE(LastPosBefore(u"aa", u"aaaa", 3), 2);
        QCOMPARE(LastPosBefore(u"aa", u"aaaa", 1), 0);
        QCOMPARE(LastPosBefore(u"a", u"", 5), 0);
    }

    void replaceAll_data()
    {
        QTest::addColumn<QString>("hay");
        QTest::addColumn<QString>("find");
        QTest::addColumn<QString>("repl");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("count");
        QTest::newRow("aaaa aa b") << "aaaa" << "aa" << "b" << true << "bb" << 2;
        // Removing "ab" joins the outer letters into a new "ab", which must not be replaced in
        // turn.
        QTest::newRow("aabb ab empty") << "aabb" << "ab" << "" << true << "ab" << 1;
        QTest::newRow("aaa a aa") << "aaa" << "a" << "aa" << true << "aaaaaa" << 3;
        QTest::newRow("xXx folded") << "xXx" << "x" << "Y" << false << "YYY" << 3;
        QTest::newRow("xXx case") << "xXx" << "x" << "Y" << true << "YXY" << 2;
        QTest::newRow("none") << "abc" << "z" << "y" << false << "abc" << 0;
        QTest::newRow("across lines") << "a\nb\na" << "a" << "c" << true << "c\nb\nc" << 2;
        QTest::newRow("accented stays") << "\u00C9\u00E9" << "\u00E9" << "e" << false << "\u00C9e" << 1;
    }
    void replaceAll()
    {
        QFETCH(QString, hay);
        QFETCH(QString, find);
        QFETCH(QString, repl);
        QFETCH(bool, matchCase);
        QFETCH(QString, result);
        QFETCH(int, count);
        const ReplaceResult r = replaceAllText(hay, find, repl, matchCase);
        QCOMPARE(r.text, result);
        QCOMPARE(r.count, count);
        // The reference loop is held to the same expected values, which backs its use as the
        // yardstick for the random texts.
        const ReplaceResult ref = referenceReplaceAll(hay, find, repl, matchCase);
        QCOMPARE(ref.text, result);
        QCOMPARE(ref.count, count);
    }

    // No comparison with the reference loop here: its plain indexOf would also match at 1, inside
    // the pair, and split the character.
    void replaceAllKeepsPairsWhole()
    {
        const QString smileX = QStringLiteral("\U0001F600x");
        const QString lowX = QString(QChar(0xDE00)) + u'x';
        const ReplaceResult r = replaceAllText(smileX + lowX, lowX, QStringLiteral("y"), true);
        QCOMPARE(r.text, smileX + u'y');
        QCOMPARE(r.count, 1);
    }

    // Small alphabets make overlaps, joins and self-containing replacements
    // common; the one-pass result must equal the step-by-step loop.
    void replaceAllMatchesTheLoopOnRandomTexts()
    {
        // The fixed seed gives the same texts on every run, so a failure can be repeated.
        QRandomGenerator rng(20261215);
        const QString alphabet = QStringLiteral("aAbB\n");
        auto random = [&](int maxLen) {
            QString s;
            // bounded() excludes its upper limit; the + 1 lets a text reach maxLen. Length 0
            // occurs as well.
            const int len = int(rng.bounded(maxLen + 1));
            for (int i = 0; i < len; ++i)
                s += alphabet[int(rng.bounded(int(alphabet.size())))];
            return s;
        };
        for (int round = 0; round < 5000; ++round) {
            const QString hay = random(30);
            // An empty find text would keep the reference loop running forever, so it is swapped
            // for "a". An empty replacement is allowed and tests plain deletion.
            QString find = random(3);
            if (find.isEmpty())
                find = QStringLiteral("a");
            const QString repl = random(4);
            const bool matchCase = rng.bounded(2) == 1;
            const ReplaceResult r = replaceAllText(hay, find, repl, matchCase);
            const ReplaceResult ref = referenceReplaceAll(hay, find, repl, matchCase);
            // QFAIL leaves the function, so the first mismatch ends the run and its input is
            // printed.
            if (r.text != ref.text || r.count != ref.count)
                QFAIL(qPrintable(QStringLiteral("hay=%1 find=%2 repl=%3 case=%4").arg(hay, find, repl).arg(matchCase)));
        }
    }

    void blank()
    {
        QVERIFY(platform::isBlank(QString()));
        // Tabs and control characters count as blank like spaces, and so does the empty string;
        // the no-break space U+00A0 does not.
        QVERIFY(platform::isBlank(QStringLiteral("   \t\x01")));
        QVERIFY(!platform::isBlank(QStringLiteral(" a ")));
        QVERIFY(!platform::isBlank(QStringLiteral("\u00A0")));
    }
};

// Supplies main() with the application object that the QPlainTextEdit tests need. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestTextSearch)
#include "tst_textsearch.moc"
