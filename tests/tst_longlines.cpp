// Long lines held as several blocks, driven through the window as a user
// would: keys, the clipboard, Find and Replace, saving and the session.
#include "windowfixture.h"

#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>

#include "tabs/displaybreaks.h"
#include "tabs/editengine.h"

// Drives an editor window with keys, menus and the clipboard to check that long lines split over
// several text blocks still behave as single lines. A test puts text in, finds the invisible
// display breaks by their text positions, acts at or near one, then compares the buffer's text,
// the caret and the status panel with a plain QString changed by the same steps, or with a stock
// QPlainTextEdit holding the line as one block. Text positions count characters without display
// breaks, while document positions count them, so the helpers convert between the two. kLimit is
// the block length the tests measure against.
constexpr int kLimit = int(tabs::kDisplayLineLength);

// Text positions where a display break sits.
static QList<int> breakPositions(QPlainTextEdit *memo)
{
    // Walks the blocks in document order, so the list is ascending. A continuation's start is
    // given as a text position, which does not count the breaks before it: a first line of letters
    // cut at kLimit gives kLimit as its first entry.
    QList<int> list;
    for (QTextBlock b = memo->document()->begin(); b.isValid(); b = b.next())
        if (continuesLine(b))
            list.append(memoTextPosition(memo, b.position()));
    return list;
}

// Qt lays a block out again on every change in it, runs without break
// opportunities in quadratic time: no block may be much longer than this.
static int longestBlock(QPlainTextEdit *memo)
{
    // QTextBlock::length() counts the block's separator too, so 1 is taken off to leave the
    // characters alone. The count is in UTF-16 units: a character outside the basic plane adds 2.
    int longest = 0;
    for (QTextBlock b = memo->document()->begin(); b.isValid(); b = b.next())
        longest = qMax(longest, b.length() - 1);
    return longest;
}

// "Ln %d, Col %d" of a text position.
static QString caretPanel(const QString &text, int position)
{
    // The line is the number of line breaks before the position, the column the distance from the
    // last of them. For "ab\ncd" and position 4 the part before is "ab\nc": one line break, at 2,
    // so column 4 - 2 - 1 = 1 and the result is "Ln 2, Col 2".
    const int line = int(text.left(position).count(u'\n'));
    // On the first line lastIndexOf gives -1, which the final - 1 cancels: the column is then the
    // position itself.
    const int column = position - int(text.left(position).lastIndexOf(u'\n')) - 1;
    return QStringLiteral("Ln %1, Col %2").arg(line + 1).arg(column + 1);
}

// A long line of words, one without break opportunities, short lines, and
// characters outside the basic plane.
static QString mixedText()
{
    // Five lines, of which three are long. The words make 17 * 600 = 10200 characters; the run of
    // x gives no space or hyphen to cut behind; the last line has a surrogate pair in every 4
    // units, so a cut made by length alone could fall inside one. The text ends without a line
    // break.
    QString text = QStringLiteral("first line\n");
    text += QStringLiteral("word, more-words ").repeated(600);
    text += QStringLiteral("\nshort\n");
    text += QString(2 * kLimit + 300, u'x');
    text += u'\n';
    text += QStringLiteral("ab\U0001F600").repeated(kLimit / 2);
    return text;
}

// Where an undo (backward from `now`) or a redo (forward) took the text to
// in the history of texts; -1 when to none of them.
static qsizetype historyIndexOf(const QList<QString> &history, qsizetype now, const QString &text, bool backward)
{
    // The search starts at `now` itself, so an undo or redo with nothing left to do, which leaves
    // the text as it was, gives `now` back and is no failure. Going outward one entry at a time
    // finds the nearest match when the same text stands in the history more than once.
    for (qsizetype j = now; j >= 0 && j < history.size(); j += backward ? -1 : 1)
        if (history[j] == text)
            return j;
    return -1;
}

// Empty when the texts are equal, else where and how they differ.
static QString difference(const QString &text, const QString &model)
{
    // An empty result is what callers take for success, so the equal case must be settled before a
    // position is worked out.
    if (text == model)
        return {};
    // The form of std::mismatch with both end iterators stops at the shorter text, so texts of
    // unequal length may be compared. The position is the length of the common start: "abc" and
    // "abd" give 2, "ab" and "abc" give 2 as well.
    const qsizetype at = std::mismatch(text.cbegin(), text.cend(), model.cbegin(), model.cend()).first - text.cbegin();
    return QStringLiteral("texts differ at %1 (%2 / %3 chars)").arg(at).arg(text.size()).arg(model.size());
}

// The test object Qt Test runs: its private slots are the tests, and a slot ending in _data fills
// the table of rows for the test of the same name. The fixture `f` is shared by all of them, but
// its window is started and dropped around each row, so a test may leave text, clipboard use or
// overwrite mode of the edit behind without clearing up the window.
class TestLongLines : public QObject
{
    Q_OBJECT
    WindowFixture f;

    QPlainTextEdit *memo() const { return f.memo(); }
    TEditorTab *tab() const { return f.tab(); }

    // Puts text in as a load does: the tab stays clean.
    void setText(const QString &text)
    {
        // Must be a named object: it has to live until setText returns, and a temporary would end
        // before the text goes in.
        const LoadingScope loading(f.tab());
        tab()->editBuffer()->setText(text);
    }
    // The caret at a text position; at a display break `before` puts it at
    // the end of the block before rather than at the continuation's start.
    void caretAt(int position, bool before = false)
    {
        // At a break one text position has two places in the document, one document position
        // apart: the end of the block before and the start of the continuation.
        // memoDocumentPosition is taken to give the latter, so stepping back by one reaches the
        // former. Anywhere else, a real line start included, `before` changes nothing.
        QTextCursor c(memo()->document());
        c.setPosition(memoDocumentPosition(memo(), position));
        if (before && c.atBlockStart() && continuesLine(c.block()))
            c.setPosition(c.position() - 1);
        memo()->setTextCursor(c);
    }
    // Selects a range of text positions with the anchor at `from` and the caret at `to`. `before`
    // moves the anchor alone, and only when `from` is at a display break; the selection then takes
    // in the break as well. With from equal to `to` at a break, the document selection holds the
    // break but not a character of text.
    void selectText(int from, int to, bool before = false)
    {
        QTextCursor c(memo()->document());
        int anchor = memoDocumentPosition(memo(), from);
        // Both tests are needed: the block found must be a continuation, and the anchor must be at
        // its very start. Without the second, an anchor in the middle of a continuation would be
        // moved one character too far.
        if (before && anchor > 0 && continuesLine(memo()->document()->findBlock(anchor)) &&
            memo()->document()->findBlock(anchor).position() == anchor)
            --anchor;
        c.setPosition(anchor);
        c.setPosition(memoDocumentPosition(memo(), to), QTextCursor::KeepAnchor);
        memo()->setTextCursor(c);
    }
    // Gives the same number on both sides of a display break, so a test can compare it with a
    // position in a plain string whichever side the caret stands on.
    int caret() const { return memoTextPosition(memo(), memo()->textCursor().position()); }
    QString panel() const { return f.panel(0); }
    void undoKey() { QTest::keyClick(memo(), Qt::Key_Z, Qt::ControlModifier); }
    void redoKey()
    {
        // The redo shortcut differs by platform, Ctrl+Y on Windows and Ctrl+Shift+Z on macOS for
        // instance, so it is asked of Qt and its first key combination is pressed. Undo is Ctrl+Z
        // on all of them.
        const QKeyCombination redo = QKeySequence(QKeySequence::Redo)[0];
        QTest::keyClick(memo(), redo.key(), redo.keyboardModifiers());
    }

private slots:
    // Qt Test calls init before, and cleanup after, each row of a data table too, so a row starts
    // with a new window and an empty undo history of its own.
    void init() { f.start(); }
    // Drops the window here rather than at the next start, so nothing of one row is still on
    // screen or connected when the next begins.
    void cleanup() { f.w.reset(); }

    void longLinesAreHeldAsSeveralBlocks()
    {
        // The buffer must give back the text put in without a trace of the breaks, while the
        // document really holds it in blocks of at most kLimit characters. At least 5 breaks are
        // asked for, so a text left in one block per line would not pass.
        const QString text = mixedText();
        setText(text);
        QCOMPARE(tab()->buffer()->text(), text);
        QVERIFY(breakPositions(memo()).size() >= 5);
        for (QTextBlock b = memo()->document()->begin(); b.isValid(); b = b.next())
            QVERIFY(b.length() - 1 <= kLimit);
        QVERIFY(!f.tab()->isDirty());
    }

    // Enter anywhere in a long line, a display break included, adds exactly
    // one line break; undo and redo give the exact texts back.
    void enterAddsOneLineBreak_data()
    {
        QTest::addColumn<int>("offset"); // from the first display break
        QTest::addColumn<bool>("before");
        QTest::addColumn<QString>("typedFirst"); // at the caret, before Enter
        // A row names a place by its distance from the first display break and by the side of the
        // break, which matters only at offset 0. The rows with "m" check that a character typed
        // right before Enter does not change what Enter does there.
        QTest::newRow("in the first block") << -100 << false << QString();
        QTest::newRow("at a break, end of the block before") << 0 << true << QString();
        QTest::newRow("at a break, start of the continuation") << 0 << false << QString();
        QTest::newRow("in a continuation") << 100 << false << QString();
        QTest::newRow("behind a character typed at a continuation's start") << 0 << false << "m";
        QTest::newRow("behind a character typed at a block's end") << 0 << true << "m";
    }
    void enterAddsOneLineBreak()
    {
        QFETCH(int, offset);
        QFETCH(bool, before);
        QFETCH(QString, typedFirst);
        QString text = QString(3 * kLimit, u'q');
        setText(text);
        int at = breakPositions(memo()).first() + offset;
        caretAt(at, before);
        if (!typedFirst.isEmpty()) {
            QTest::keyClicks(memo(), typedFirst);
            // The typed character becomes part of the starting text: the three undos below must
            // stop at the text holding "m", so Enter has to be an undo step apart from the typing
            // before it.
            text.insert(at, typedFirst);
            at += int(typedFirst.size());
        }
        QTest::keyClick(memo(), Qt::Key_Return);
        const QString entered = text.left(at) + u'\n' + text.mid(at);
        QCOMPARE(tab()->buffer()->text(), entered);
        QCOMPARE(panel(), QStringLiteral("Ln 2, Col 1"));
        // Typing right after Enter shows that the caret stands behind the new line break and that
        // the new line takes text as any other does.
        QTest::keyClicks(memo(), QStringLiteral("ab"));
        QCOMPARE(tab()->buffer()->text(), text.left(at) + QStringLiteral("\nab") + text.mid(at));
        QTest::keyClick(memo(), Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(tab()->buffer()->text().count(u'\n'), 2);
        // Three steps to take back: the keypad Enter, "ab", which is undone as one step, and the
        // first Enter. One redo then brings back only that first line break.
        undoKey();
        undoKey();
        undoKey();
        QCOMPARE(tab()->buffer()->text(), text);
        redoKey();
        QCOMPARE(tab()->buffer()->text(), entered);
        QVERIFY(f.tab()->isDirty());
    }

    // A continuation emptied by a deletion, typed into, then Enter: what is
    // typed there must not pass the break's mark on to the line break.
    void enterAfterTypingIntoAnEmptiedContinuation()
    {
        // Empties the second block through the keyboard, so that it stays in the document as a
        // continuation with no characters, and goes on typing in it.
        const QString text = QString(3 * kLimit, u'q');
        setText(text);
        const int at = breakPositions(memo()).first();
        QTextCursor c(memo()->document());
        c.setPosition(memoDocumentPosition(memo(), at));
        // EndOfBlock stops before the block's separator, so the selection holds the block's
        // characters alone and the block itself survives the deletion. `removed` is therefore the
        // number of characters the text loses.
        c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        const int removed = c.selectionEnd() - c.selectionStart();
        memo()->setTextCursor(c);
        QTest::keyClick(memo(), Qt::Key_Delete);
        QTest::keyClicks(memo(), QStringLiteral("mn"));
        QTest::keyClick(memo(), Qt::Key_Return);
        QTest::keyClicks(memo(), QStringLiteral("o"));
        // Were the break's mark handed on to the block Enter makes, that block would count as a
        // continuation and its line break would be missing: "mno" in place of "mn\no".
        QCOMPARE(tab()->buffer()->text(), QString(text).replace(at, removed, QStringLiteral("mn\no")));
    }

    // Backspace at a display break deletes the character before it, Delete
    // the one after it; the invisible break itself is no character.
    void backspaceAndDeleteAtABreak_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("before");
        // Both keys are tried from both sides of the break: the place in the document differs, the
        // character that goes must not.
        QTest::newRow("backspace at the continuation's start") << int(Qt::Key_Backspace) << false;
        QTest::newRow("backspace at the block's end") << int(Qt::Key_Backspace) << true;
        QTest::newRow("delete at the block's end") << int(Qt::Key_Delete) << true;
        QTest::newRow("delete at the continuation's start") << int(Qt::Key_Delete) << false;
    }
    void backspaceAndDeleteAtABreak()
    {
        QFETCH(int, key);
        QFETCH(bool, before);
        QString text;
        // Digits in turn make neighbours differ, so deleting the character on the wrong side of
        // the break shows in the text. In a run of one letter both results would be equal.
        for (int i = 0; text.size() < 3 * kLimit; ++i)
            text += QString::number(i % 10);
        setText(text);
        const int at = breakPositions(memo()).first();
        caretAt(at, before);
        QTest::keyClick(memo(), Qt::Key(key));
        // With the break at `at`, Backspace takes the character at at - 1 and Delete the one at
        // `at`. In both cases the caret ends where the deleted character stood, so one number
        // serves the text, the caret and the panel.
        const int gone = key == Qt::Key_Backspace ? at - 1 : at;
        QCOMPARE(tab()->buffer()->text(), QString(text).remove(gone, 1));
        QCOMPARE(caret(), gone);
        // The text before the deletion can be used here, as the panel depends only on what stands
        // before the caret and that part is unchanged.
        QCOMPARE(panel(), caretPanel(text, gone));
        undoKey();
        QCOMPARE(tab()->buffer()->text(), text);
    }

    // A break behind an empty block: Backspace goes on to the character
    // before, here the line break.
    void backspaceOverAnEmptiedBlock()
    {
        // "top" takes positions 0 to 2 and its line break position 3, so the long line starts at
        // 4.
        const QString text = QStringLiteral("top\n") + QString(3 * kLimit, u'w');
        setText(text);
        const QList<int> breaks = breakPositions(memo());
        // Empties the block between the first two breaks from inside it.
        selectText(breaks[0], breaks[1]);
        QTest::keyClick(memo(), Qt::Key_Delete);
        QString expected = QString(text).remove(breaks[0], breaks[1] - breaks[0]);
        QCOMPARE(tab()->buffer()->text(), expected);
        // Position 4 is the start of the long line, and the character before it is the line break
        // at 3: Backspace must join "top" to the line by removing that one character.
        caretAt(4);
        QTest::keyClick(memo(), Qt::Key_Backspace);
        QCOMPARE(tab()->buffer()->text(), expected.remove(3, 1));
    }

    // Copying across a display break gives the text; pasting lines into a
    // continuation gives real line breaks.
    void clipboardAcrossABreak()
    {
        // Copies and cuts ten characters with a break in their middle, then pastes text with line
        // breaks of both kinds and a run longer than a block.
        const QString text = mixedText();
        setText(text);
        const int at = breakPositions(memo())[1];
        // The document selection is 11 positions long, ten characters and the break between them.
        // The clipboard must hold the ten characters and no line break.
        selectText(at - 5, at + 5, true);
        QTest::keyClick(memo(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), text.mid(at - 5, 10));
        f.menu({QStringLiteral("Edit"), QStringLiteral("Cut")});
        QString expected = QString(text).remove(at - 5, 10);
        QCOMPARE(tab()->buffer()->text(), expected);
        // The paste mixes "\n" and "\r\n" and holds a run of kLimit + 10 characters, which has to
        // be cut itself. In the buffer each line end is a single '\n', so the expected text has
        // "\r\n" replaced.
        const QString pasted = QStringLiteral("one\ntwo\r\nthree\n") + QString(kLimit + 10, u'p') + QStringLiteral("\nend");
        QGuiApplication::clipboard()->setText(pasted);
        caretAt(at + 20);
        QTest::keyClick(memo(), Qt::Key_V, Qt::ControlModifier);
        expected.insert(at + 20, QString(pasted).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        QCOMPARE(tab()->buffer()->text(), expected);
        // One undo must take back the whole paste, with any breaks made for it, and leave the cut
        // before it in place.
        undoKey();
        QCOMPARE(tab()->buffer()->text(), QString(text).remove(at - 5, 10));
    }

    // The caret's line and column count the text, display breaks not.
    void statusBarCountsTheText_data()
    {
        QTest::addColumn<int>("offset"); // from the third display break
        QTest::addColumn<bool>("before");
        // The first two rows are two caret places in the document with one text position, so both
        // must show the same line and column.
        QTest::newRow("at a break, block's end") << 0 << true;
        QTest::newRow("at a break, continuation's start") << 0 << false;
        QTest::newRow("past a break") << 7 << false;
        QTest::newRow("before a break") << -7 << false;
    }
    void statusBarCountsTheText()
    {
        QFETCH(int, offset);
        QFETCH(bool, before);
        const QString text = mixedText();
        setText(text);
        // Breaks are counted over the whole document, so the third one may lie in a later line
        // than the first; caretPanel works out the line from the text.
        const int at = breakPositions(memo())[2] + offset;
        caretAt(at, before);
        QTest::keyClick(memo(), Qt::Key_Shift); // a key released updates the panel
        QCOMPARE(panel(), caretPanel(text, at));
    }

    // Find, Replace and Replace All over a word a display break cuts.
    void findAndReplaceAcrossABreak()
    {
        // The first needle starts at kLimit - 3 and is six letters long, so a break at kLimit cuts
        // it into "nee" and "dle". The check on the first break makes sure of that, as a needle
        // left whole would prove nothing.
        const QString text = QString(kLimit - 3, u'a') + QStringLiteral("needle") + QString(kLimit, u'b') +
                             QStringLiteral("needle") + QString(kLimit - 2, u'c');
        setText(text);
        QCOMPARE(breakPositions(memo()).first(), kLimit);
        f.menu({QStringLiteral("Edit"), QStringLiteral("Replace...")});
        // The pattern is in capitals while the text is not: the search ignores case, and the
        // selection must still hold the text's own letters.
        findWindowPart<QLineEdit>(f.w.get(), QStringLiteral("findWhat"))->setText(QStringLiteral("NEEDLE"));
        findWindowPart<QLineEdit>(f.w.get(), QStringLiteral("replaceWith"))->setText(QStringLiteral("pin"));
        findWindowPart<QPushButton>(f.w.get(), QStringLiteral("findNext"))->click();
        QCOMPARE(tab()->selectedText(), QStringLiteral("needle"));
        QCOMPARE(memoTextPosition(memo(), memo()->textCursor().selectionStart()), kLimit - 3);
        QTest::keyClick(memo(), Qt::Key_Shift); // a key released updates the panel
        // The caret stands at the end of the match, kLimit - 3 + 6 = kLimit + 3. The selected
        // count is 6, the break inside the match not counted.
        QCOMPARE(panel(), caretPanel(text, kLimit + 3) + QStringLiteral(" (6 selected)"));
        // Replace changes the selected match and goes on to select the next, so the key typed
        // below replaces the second needle.
        findWindowPart<QPushButton>(f.w.get(), QStringLiteral("replace"))->click();
        QString expected = QString(text).replace(kLimit - 3, 6, QStringLiteral("pin"));
        QCOMPARE(tab()->buffer()->text(), expected);
        QCOMPARE(tab()->selectedText(), QStringLiteral("needle")); // the next one
        QTest::keyClicks(memo(), QStringLiteral("x")); // the search copy must follow
        expected.replace(expected.indexOf(QStringLiteral("needle")), 6, QStringLiteral("x"));
        QCOMPARE(tab()->buffer()->text(), expected);
        // "bx" exists only since the x was typed behind the run of b, so finding it shows that the
        // search sees the edited text. The text holds a single x, and the match starts one
        // character before it.
        findWindowPart<QLineEdit>(f.w.get(), QStringLiteral("findWhat"))->setText(QStringLiteral("bx"));
        caretAt(0);
        findWindowPart<QPushButton>(f.w.get(), QStringLiteral("findNext"))->click();
        QCOMPARE(memoTextPosition(memo(), memo()->textCursor().selectionStart()), int(expected.indexOf(u'x') - 1));
        // "ap" occurs once, where the run of a meets "pin", hence the one replacement expected.
        // Two characters become one, so positions behind it shift by one.
        findWindowPart<QLineEdit>(f.w.get(), QStringLiteral("findWhat"))->setText(QStringLiteral("AP"));
        findWindowPart<QLineEdit>(f.w.get(), QStringLiteral("replaceWith"))->setText(QStringLiteral("\u00E9"));
        findWindowPart<QPushButton>(f.w.get(), QStringLiteral("replaceAll"))->click();
        QCOMPARE(f.prompts->last().text, QStringLiteral("1 replacement(s) made."));
        expected.replace(QStringLiteral("ap"), QStringLiteral("\u00E9"));
        QCOMPARE(tab()->buffer()->text(), expected);
        QVERIFY(!breakPositions(memo()).isEmpty());
        undoKey();
        // The accented letter stands in the text only where Replace All put it, so putting "ap"
        // back for it gives the text before the replacement, which is what a single undo must
        // reach.
        QCOMPARE(tab()->buffer()->text(), QString(expected).replace(QStringLiteral("\u00E9"), QStringLiteral("ap")));
    }

    // The single-line files of the large-file work and their kin: opened
    // (large ones in pieces while events run) and saved, byte for byte.
    void openAndSaveKeepTheBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("saved"); // empty: the same bytes
        QTest::addColumn<QString>("encoding"); // chosen before saving; empty: UTF-8
        QByteArray letters;
        // Each row needs a line long enough to be cut, as the test asks for at least one display
        // break. The 62 characters repeat in turn, so a piece lost, doubled or moved while loading
        // changes the bytes unless the shift is a multiple of 62.
        for (int i = 0; letters.size() < 5 * 1024 * 1024; ++i)
            letters += "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[i % 62];
        QTest::newRow("5 MB of letters and digits") << letters << QByteArray() << QString();
        QTest::newRow("200 000 hyphens") << QByteArray(200000, '-') << QByteArray() << QString();
        // The pattern is 7 bytes long, so dividing by 7 gives close to 400 KB. Its hyphens offer
        // many places to cut, unlike the letters above.
        QTest::newRow("a-b-1-- patterns") << QByteArray("a-b-1--").repeated(400 * 1024 / 7) << QByteArray() << QString();
        QByteArray json = "[";
        // Characters of one, two and four UTF-8 bytes are mixed, so byte offsets, UTF-16 positions
        // and character counts all drift apart along the line. A large file read in pieces may
        // have a piece end inside one of them.
        for (int i = 0; json.size() < 2 * 1024 * 1024; ++i)
            json += "{\"id\":" + QByteArray::number(i) + ",\"name\":\"caf\xC3\xA9 \xF0\x9F\x98\x80\",\"tags\":[1,2.5,-3]},";
        json += "{}]";
        QTest::newRow("minified json") << json << QByteArray() << QString();
        // Short, long and empty lines together, the long ones of 9000 and 15000 characters. The
        // row after it has the same lines with LF, so the kind of line end must be remembered from
        // the file and written back.
        const QByteArray lines = "short\r\n" + QByteArray(9000, 'x') + "\r\n\r\n" + QByteArray("word ").repeated(3000) + "\r\n";
        QTest::newRow("CR LF lines") << lines << QByteArray() << QString();
        QByteArray lf = lines;
        lf.replace("\r\n", "\n");
        QTest::newRow("LF lines") << lf << QByteArray() << QString();
        QTest::newRow("a long line among short ones")
            << QByteArray("one\r\ntwo\r\n").repeated(20000) + QByteArray("-1-").repeated(30000) + QByteArray("\r\nend\r\n").repeated(20000)
            << QByteArray() << QString();
        QByteArray utf16("\xFF\xFE");
        // The loop runs over UTF-16 units and writes the low byte first, after the FF FE mark.
        // U+1F600 is the pair D83D DE00 and becomes the bytes 3D D8 00 DE.
        for (QChar c : QStringLiteral("word\u00E9 \U0001F600").repeated(900) + QStringLiteral("\r\nend"))
            utf16 += char(c.unicode() & 0xFF), utf16 += char(c.unicode() >> 8);
        QTest::newRow("UTF-16 LE") << utf16 << QByteArray() << "Unicode (UTF-16 LE)";
        QTest::newRow("UTF-8 BOM") << "\xEF\xBB\xBF" + QByteArray("caf\xC3\xA9-").repeated(2000) << QByteArray()
                                   << "UTF-8 with BOM";
        // Byte E9 followed by a space is not valid UTF-8, so the text cannot be read as such;
        // saved as ANSI it must become the single byte E9 again, not the two bytes C3 A9.
        QTest::newRow("ANSI") << QByteArray("caf\xE9 ").repeated(3000) << QByteArray() << "ANSI";
        // Pairs and marks straddling the limit, however the line is cut.
        for (int shift : {-2, -1, 0, 1}) {
            // The shift moves the pair over the limit. At -1 its halves are units kLimit - 1 and
            // kLimit, so a plain cut at kLimit would part them; at -2 the pair ends right at the
            // limit, and the letter with its two combining marks starts there.
            QByteArray around(kLimit + shift, 'p');
            // The literal is split before "e" on purpose: e is a hexadecimal digit, and written
            // together it would be read as part of the escape before it.
            around += "\xF0\x9F\x98\x80" "e\xCC\x81\xCC\x81" + QByteArray(kLimit, 'q') + "\r\n";
            QTest::addRow("pair and marks at the limit %+d", shift) << around << QByteArray() << QString();
        }
        // Mostly valid UTF-8: the stray bytes are kept as they are.
        QTest::newRow("invalid UTF-8 at the limit")
            << QByteArray("\xC3\xA9").repeated(kLimit / 2 - 1) + "i\xC3(\xFF\xFE\x80" + QByteArray("\xC3\xA9").repeated(kLimit)
            << QByteArray() << QString();
        // A lone CR is neither of the line ends above and must come back as the byte it was.
        QTest::newRow("lone CR") << QByteArray(kLimit + 5, 'c') + "\r" + QByteArray(kLimit + 5, 'd') << QByteArray()
                                 << QString();
        QTest::newRow("U+2028 and U+2029 at the limit")
            << QByteArray(kLimit - 1, 'u') + "\xE2\x80\xA8\xE2\x80\xA9" + QByteArray(kLimit, 'v') << QByteArray() << QString();
    }
    void openAndSaveKeepTheBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, saved);
        QFETCH(QString, encoding);
        const QString path = f.file("long.txt");
        writeBytes(path, bytes);
        // The answer must be in place before the menu is used: the prompts give it when the Open
        // command asks for a file.
        f.prompts->openAnswers = {{path}};
        f.menu({QStringLiteral("File"), QStringLiteral("Open...")});
        // QTRY_VERIFY runs the event loop while it waits, which a load done in pieces needs in
        // order to go on. Checks made before it ends would see part of the text.
        QTRY_VERIFY(!f.tab()->isLoading());
        QCOMPARE(f.tab()->baseName(), QStringLiteral("long.txt"));
        QVERIFY(!breakPositions(memo()).isEmpty());
        QVERIFY(longestBlock(memo()) <= kLimit + 1);
        QVERIFY(!f.tab()->isDirty());
        // Chosen after loading and before saving, so the encoding decides the bytes written. Rows
        // that leave it empty save without touching the menu.
        if (!encoding.isEmpty())
            f.menu({QStringLiteral("Format"), QStringLiteral("Encoding"), encoding});
        f.menu({QStringLiteral("File"), QStringLiteral("Save")});
        QCOMPARE(f.prompts->count("error"), 0);
        QVERIFY(readBytes(path) == (saved.isEmpty() ? bytes : saved));
    }

    // A key typed in the middle of a 5 MB line, and the session store
    // keeping an edited long line, character for character.
    void typedKeySavedAndKeptByTheSession()
    {
        // Digits are one byte in UTF-8 and one unit in the edit, so a text position can be used as
        // a byte offset when the saved file is compared.
        QByteArray bytes;
        for (int i = 0; bytes.size() < 5 * 1024 * 1024; ++i)
            bytes += QByteArray::number(i % 10);
        const QString path = f.file("digits.txt");
        writeBytes(path, bytes);
        f.w->OpenFileInTab(path);
        f.waitForLoads();
        QVERIFY(!f.tab()->isLoading());
        // Break 600 lies deep in the line, so a position reached by counting breaks wrongly would
        // be off by hundreds of characters, not by one.
        const int at = breakPositions(memo())[600];
        caretAt(at, true);
        QTest::keyClicks(memo(), QStringLiteral("K"));
        QTest::keyClick(memo(), Qt::Key_S, Qt::ControlModifier);
        QVERIFY(readBytes(path) == QByteArray(bytes).insert(at, 'K'));
        // The text has a single line. The caret stands behind the typed K at at + 1, and columns
        // are counted from 1, hence at + 2.
        QCOMPARE(panel(), QStringLiteral("Ln 1, Col %1").arg(at + 2));

        f.menu({QStringLiteral("File"), QStringLiteral("New Tab")});
        const QString text = mixedText();
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(memo(), Qt::Key_V, Qt::ControlModifier);
        caretAt(breakPositions(memo())[1]);
        // Return adds a line break at the display break, the first Backspace takes it away again,
        // and the second takes the character before it. The text is thus one character shorter
        // than what was pasted.
        QTest::keyClick(memo(), Qt::Key_Return);
        QTest::keyClick(memo(), Qt::Key_Backspace);
        QTest::keyClick(memo(), Qt::Key_Backspace);
        const QString edited = tab()->buffer()->text();
        QCOMPARE(edited.size(), text.size() - 1);
        f.closeWindow();
        // The window is closed and started again, and the loads waited for, before the tabs are
        // read. Both must return in order: the saved file and the untitled text, which has no file
        // and can come from the session only.
        f.start({}, true);
        f.waitForLoads();
        QCOMPARE(f.names(), (QStringList{"digits.txt", "Untitled 1"}));
        QVERIFY(f.w->EditorTabs()[1]->buffer()->text() == edited);
        // The text restored by the session must be cut into blocks again, not just be equal in
        // characters.
        QVERIFY(!breakPositions(f.w->EditorTabs()[1]->Memo).isEmpty());
        QVERIFY(f.w->EditorTabs()[0]->buffer()->text() == QString::fromLatin1(QByteArray(bytes).insert(at, 'K')));
    }

    // Pasting or replacing with a long run in the middle of a full block
    // leaves no block longer than the limit.
    void insertedRunsKeepBlocksShort_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("paste") << "paste";
        QTest::newRow("replace") << "replace";
    }
    void insertedRunsKeepBlocksShort()
    {
        QFETCH(QString, way);
        // The block of x is full, and "find me" with the z behind it makes 7 + kLimit - 8 = kLimit
        // - 1 characters. Neither block has room for the run.
        const QString text = QString(kLimit, u'x') + QStringLiteral("\nfind me") + QString(kLimit - 8, u'z');
        setText(text);
        // About kLimit + 200 characters. Pasted into the full block without cutting, it would make
        // one block of more than twice the limit.
        const QString run = QStringLiteral("1-").repeated(kLimit / 2 + 100);
        QString expected;
        if (way == "paste") {
            QGuiApplication::clipboard()->setText(run);
            caretAt(kLimit / 2);
            QTest::keyClick(memo(), Qt::Key_V, Qt::ControlModifier);
            expected = QString(text).insert(kLimit / 2, run);
        } else {
            f.menu({QStringLiteral("Edit"), QStringLiteral("Replace...")});
            findWindowPart<QLineEdit>(f.w.get(), QStringLiteral("findWhat"))->setText(QStringLiteral("find me"));
            findWindowPart<QLineEdit>(f.w.get(), QStringLiteral("replaceWith"))->setText(run);
            findWindowPart<QPushButton>(f.w.get(), QStringLiteral("findNext"))->click();
            findWindowPart<QPushButton>(f.w.get(), QStringLiteral("replace"))->click();
            expected = QString(text).replace(QStringLiteral("find me"), run);
        }
        QCOMPARE(tab()->buffer()->text(), expected);
        // The bound is kLimit itself: text put in this way gets none of the extra eighth that the
        // typing and deleting tests allow.
        QVERIFY2(longestBlock(memo()) <= kLimit, qPrintable(QString::number(longestBlock(memo()))));
        // A single undo must bring the text back, so the blocks cut again after the insertion may
        // not be an undo step of their own.
        undoKey();
        QCOMPARE(tab()->buffer()->text(), text);
    }

    // Deleting a selection from inside one block to inside a later one joins
    // their rest: the block it makes stays short, and undo gives the text back.
    void deletingAcrossBreaksKeepsBlocksShort_data()
    {
        QTest::addColumn<QStringList>("menu"); // empty: the Delete key
        QTest::newRow("Edit > Cut") << QStringList{"Edit", "Cut"};
        QTest::newRow("Delete") << QStringList();
    }
    void deletingAcrossBreaksKeepsBlocksShort()
    {
        QFETCH(QStringList, menu);
        const QString text = QStringLiteral("top\n") + QString(4 * kLimit, u'q');
        setText(text);
        // With breaks a full kLimit apart, the selection leaves kLimit - 100 characters before it
        // and as many of the block it ends in. Joined and left alone they would make a block of 2
        // * kLimit - 200.
        const QList<int> breaks = breakPositions(memo());
        selectText(breaks[0] - 100, breaks[1] + 100);
        menu.isEmpty() ? QTest::keyClick(memo(), Qt::Key_Delete) : f.menu(menu);
        // The 200 are the 100 characters before the first break and the 100 behind the second; the
        // breaks within the selection add nothing.
        const QString expected = QString(text).remove(breaks[0] - 100, breaks[1] - breaks[0] + 200);
        QCOMPARE(tab()->buffer()->text(), expected);
        QCOMPARE(caret(), breaks[0] - 100);
        // An eighth above the limit is allowed after a deletion, so small joins need not be cut
        // again at once.
        QVERIFY2(longestBlock(memo()) <= kLimit + kLimit / 8, qPrintable(QString::number(longestBlock(memo()))));
        undoKey();
        QCOMPARE(tab()->buffer()->text(), text);
    }

    // Undo takes back an overwriting key whole, right after a deletion too:
    // the character typed over comes back.
    void undoOverwriting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("deleted"); // Delete pressed here first
        QTest::addColumn<int>("typed");   // then 'b' typed over the character here
        // Deleting at 0 gives "yz\nend", then b over the character at 1 gives "yb\nend". The first
        // undo must bring back "yz\nend" with the z, the second "xyz\nend".
        QTest::newRow("short line") << QStringLiteral("xyz\nend") << 0 << 1;
        QTest::newRow("same place") << QStringLiteral("xyz\nend") << 0 << 0;
        const QString run = QString(kLimit, u'p') + QString(kLimit, u'q') + QString(kLimit, u'r');
        // Deleting the last p leaves the first block one short, with the break now at kLimit - 1.
        // The caret is put at that block's end, so the character to type over is the first q,
        // which stands in the next block.
        QTest::newRow("at a display break") << run << kLimit - 1 << kLimit - 1;
    }
    void undoOverwriting()
    {
        QFETCH(QString, text);
        QFETCH(int, deleted);
        QFETCH(int, typed);
        setText(text);
        caretAt(deleted);
        QTest::keyClick(memo(), Qt::Key_Delete);
        const QString afterDelete = QString(text).remove(deleted, 1);
        caretAt(typed, true);
        // Switched on after the Delete key, so only the letter is typed in overwrite mode. The two
        // keys must stay two undo steps although they touch the same place.
        memo()->setOverwriteMode(true);
        QTest::keyClick(memo(), Qt::Key_B);
        // The length stays the same: one character goes and one comes. Inserting at the block's
        // end without taking the q would make the text one longer.
        QCOMPARE(tab()->buffer()->text(), QString(afterDelete).replace(typed, 1, QStringLiteral("b")));
        undoKey();
        QCOMPARE(tab()->buffer()->text(), afterDelete);
        undoKey();
        QCOMPARE(tab()->buffer()->text(), text);
    }

    // A block emptied next to a line break: Ctrl+Backspace and Ctrl+Delete
    // over that line break delete it alone, as on one line.
    void wordDeletionOverALineBreakBesideAnEmptiedBlock_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("emptied"); // the block emptied, by number
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("caret");
        const QString pq = QString(kLimit, u'p') + QString(kLimit, u'q');
        // Block 1 is the run of q. Once emptied, the text is the run of p, a line break at kLimit
        // and "end"; the caret at kLimit + 1 is in front of "end", with the empty continuation
        // between it and the p.
        QTest::newRow("back, a continuation emptied before it")
            << pq + QStringLiteral("\nend") << 1 << int(Qt::Key_Backspace) << kLimit + 1;
        // Block 1 is the run of p, the first of its line. Once emptied, the text is "top", a line
        // break at 3 and the run of q; the caret stands behind "top".
        QTest::newRow("forward, a line's first block emptied after it")
            << QStringLiteral("top\n") + pq << 1 << int(Qt::Key_Delete) << 3;
    }
    void wordDeletionOverALineBreakBesideAnEmptiedBlock()
    {
        QFETCH(QString, text);
        QFETCH(int, emptied);
        QFETCH(int, key);
        QFETCH(int, caret);
        setText(text);
        QTextCursor c(memo()->document());
        const QTextBlock block = memo()->document()->findBlockByNumber(emptied);
        c.setPosition(block.position());
        // Stops before the block's separator, so the block stays behind empty instead of being
        // joined to a neighbour.
        c.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
        const int from = memoTextPosition(memo(), c.selectionStart());
        const int removed = int(block.length() - 1);
        memo()->setTextCursor(c);
        QTest::keyClick(memo(), Qt::Key_Delete);
        const QString emptiedText = QString(text).remove(from, removed);
        QCOMPARE(tab()->buffer()->text(), emptiedText);
        caretAt(caret);
        QTest::keyClick(memo(), Qt::Key(key), Qt::ControlModifier);
        // The key must take the line break next to the caret: the character before it for
        // Backspace, the one at it for Delete. Going on past the empty block would take a word as
        // well.
        const int lineBreak = key == Qt::Key_Backspace ? caret - 1 : caret;
        // Checks the row's own numbers first: if the blocks were cut elsewhere, this fails here
        // rather than as a wrong deletion.
        QCOMPARE(emptiedText[lineBreak], u'\n');
        QCOMPARE(tab()->buffer()->text(), QString(emptiedText).remove(lineBreak, 1));
    }

    // Text appended behind a long line (a large file filled in pieces)
    // continues that line.
    void appendingContinuesTheLastLine()
    {
        // Works on a bare edit without a window, calling the functions that fill it directly.
        QPlainTextEdit edit;
        setMemoText(&edit, QString(kLimit - 10, u'a'));
        QString expected = documentText(edit.document());
        for (const QString &piece : {QString(25, u'b'), QStringLiteral("c\nd"), QString(3 * kLimit, u'e'),
                                     QStringLiteral("\n\n"), QString(kLimit + 1, u'f')}) {
            QTextCursor end(edit.document());
            // The end is looked up anew for each piece, as the piece before has moved it.
            end.movePosition(QTextCursor::End);
            insertMemoText(end, piece);
            expected += piece;
            QCOMPARE(documentText(edit.document()), expected);
        }
        for (QTextBlock b = edit.document()->begin(); b.isValid(); b = b.next())
            QVERIFY(b.length() - 1 <= kLimit);
        // The first line grows to kLimit + 15 before its line break, one break. The next is "d"
        // and 3 * kLimit letters, one over three full blocks, so three breaks. The last has kLimit
        // + 1, one more. Five in all shows that each piece fills up the last block instead of
        // starting a new one.
        QCOMPARE(breakPositions(&edit).size(), 5);
    }

    // Enter at a display break turns it into a line break without a block
    // more: those who follow the text hear of it as the one character it is.
    void aBreakBecomingALineBreakIsOneCharacterAdded()
    {
        const QString text = mixedText();
        setText(text);
        // Connected after the text is in, so loading it is not among the signals counted.
        QSignalSpy changes(f.tab()->buffer(), &TextBuffer::changed);
        const int at = breakPositions(memo())[1];
        caretAt(at);
        QTest::keyClick(memo(), Qt::Key_Return);
        QCOMPARE(tab()->buffer()->text(), QString(text).insert(at, u'\n'));
        QCOMPARE(changes.size(), 1);
        // Position, characters removed, characters added. A listener keeping its own copy of the
        // text applies exactly this, so a report of a whole block replaced, or a second signal,
        // would not do here.
        QCOMPARE(changes[0], (QList<QVariant>{qsizetype(at), qsizetype(0), qsizetype(1)}));
    }

    // Whatever is typed, pasted, undone and redone, the edit's text is the
    // text a plain string gets from the same steps.
    void editsFollowAPlainModel_data()
    {
        QTest::addColumn<quint32>("seed");
        // Fixed seeds make a run repeatable: the seed and step in a failure message lead to the
        // same edits again.
        for (quint32 seed : {11u, 12u, 13u, 14u, 15u, 16u})
            QTest::addRow("seed %u", seed) << seed;
    }
    void editsFollowAPlainModel()
    {
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        QString model = mixedText();
        setText(model);
        // history[now] is the model's text at the start of every step. Entries before `now` can be
        // reached by undo, those behind it by redo.
        QList<QString> history{model};
        qsizetype now = 0;
        QCOMPARE(f.tab()->buffer()->text(), model); // the document's text, which follows the edit
        const QStringList typed{"a", "-", " ", "Z", "7"};
        const QStringList pastes{"one\ntwo", "\n", "x\n", "\U0001F600y", QString(kLimit + 50, u'z') + "\nq", "\n\n"};
        // Picks a position from 0 to the text's length, both included. About half the time it is
        // at most 3 characters from a display break, clamped to the text, since a uniform choice
        // would seldom hit one.
        auto somewhere = [&] {
            const QList<int> breaks = breakPositions(memo());
            if (!breaks.isEmpty() && random.bounded(2)) {
                const int at = breaks[random.bounded(int(breaks.size()))] + random.bounded(7) - 3;
                return qBound(0, at, int(model.size()));
            }
            return random.bounded(int(model.size()) + 1);
        };
        // Never between the halves of a pair: a caret cannot stand there.
        auto whole = [&](int at) {
            // In "ab" followed by U+1F600 the low half stands at 3, so 3 becomes 2 while 2 and 4
            // stay as they are.
            return at > 0 && at < model.size() && model[at].isLowSurrogate() ? at - 1 : at;
        };
        for (int step = 0; step < 300; ++step) {
            // Nine equal chances: two for typing, one each for Enter, Backspace, Delete, typing
            // over a range, pasting, undo (7) and redo (8).
            const int op = random.bounded(9);
            const bool before = random.bounded(2);
            QString what;
            bool keyed = true;
            if (op <= 1) {
                const int at = whole(somewhere());
                const QString c = typed[random.bounded(int(typed.size()))];
                caretAt(at, before);
                QTest::keyClicks(memo(), c);
                model.insert(at, c);
                what = "type at " + QString::number(at);
            } else if (op == 2) {
                const int at = whole(somewhere());
                caretAt(at, before);
                QTest::keyClick(memo(), Qt::Key_Return);
                model.insert(at, u'\n');
                what = "enter at " + QString::number(at);
            } else if (op == 3) {
                const int at = whole(somewhere());
                caretAt(at, before);
                QTest::keyClick(memo(), Qt::Key_Backspace);
                // Backspace takes a surrogate pair whole, two units; at the start of the text it
                // does nothing, and the model is left alone too.
                const int n = at >= 2 && model[at - 1].isLowSurrogate() ? 2 : 1;
                if (at > 0)
                    model.remove(at - n, n);
                what = "backspace at " + QString::number(at);
            } else if (op == 4) {
                const int at = whole(somewhere());
                caretAt(at, before);
                QTest::keyClick(memo(), Qt::Key_Delete);
                // The same for Delete, looking forward: two units when a pair starts at the caret,
                // nothing at the end of the text.
                const int n = at + 1 < model.size() && model[at].isHighSurrogate() ? 2 : 1;
                if (at < model.size())
                    model.remove(at, n);
                what = "delete at " + QString::number(at);
            } else if (op == 5) {
                int a = whole(somewhere());
                int b = whole(somewhere());
                if (a > b)
                    std::swap(a, b);
                selectText(a, b, before);
                const QString c = typed[random.bounded(int(typed.size()))];
                QTest::keyClicks(memo(), c);
                model.replace(a, b - a, c);
                what = QStringLiteral("type over %1..%2").arg(a).arg(b);
            } else if (op == 6) {
                int a = whole(somewhere());
                // In two of three cases the range is empty and the paste goes in at the caret;
                // otherwise it replaces a selection.
                int b = random.bounded(3) ? a : whole(somewhere());
                if (a > b)
                    std::swap(a, b);
                const QString paste = pastes[random.bounded(int(pastes.size()))];
                QGuiApplication::clipboard()->setText(paste);
                selectText(a, b, before);
                if (b > a) {
                    // With a selection standing, copying is checked on the way. That overwrites
                    // the clipboard, so the text to paste has to be put back before the paste.
                    QTest::keyClick(memo(), Qt::Key_C, Qt::ControlModifier);
                    QCOMPARE(QGuiApplication::clipboard()->text(), model.mid(a, b - a));
                    QGuiApplication::clipboard()->setText(paste);
                }
                QTest::keyClick(memo(), Qt::Key_V, Qt::ControlModifier);
                model.replace(a, b - a, paste);
                what = QStringLiteral("paste over %1..%2").arg(a).arg(b);
            } else {
                // Qt joins some steps (typing, deleting) into one undo step,
                // so an undo may go back more than one of ours, never to a
                // text that was not there.
                keyed = false;
                const bool undo = op == 7;
                undo ? undoKey() : redoKey();
                const qsizetype found = historyIndexOf(history, now, tab()->buffer()->text(), undo);
                QVERIFY2(found >= 0, qPrintable(QStringLiteral("seed %1 step %2: %3 gave an unknown text")
                                                    .arg(seed).arg(step).arg(undo ? "undo" : "redo")));
                // Only the place in the history moves. The entries behind it stay, as a later redo
                // may still reach them; the model takes the text found.
                now = found;
                model = history[now];
                continue;
            }
            if (const QString differs = difference(tab()->buffer()->text(), model); !differs.isEmpty())
                QFAIL(qPrintable(QStringLiteral("seed %1 step %2 (%3): %4").arg(seed).arg(step).arg(what, differs)));
            if (keyed)
                QCOMPARE(panel(), caretPanel(model, caret()));
            if (step % 3 == 0)
                QVERIFY2(f.tab()->buffer()->text() == model, qPrintable(QStringLiteral("the document's text, step %1").arg(step)));
            // A step that changed nothing, such as Backspace at the start, adds no entry. A real
            // change first drops the entries behind `now`, because a new edit ends what could be
            // redone.
            if (model != history[now]) {
                history.resize(now + 1);
                history.append(model);
                now = history.size() - 1;
            }
        }
    }

    // Keys the edit handles itself, pressed at a display break, do to the
    // text what they do to the same line held as one block; Shift+Return
    // breaks the line as Return does.
    void editKeysAtABreak_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("before");
        QTest::addColumn<bool>("overwrite");
        const int shift = int(Qt::ShiftModifier), ctrl = int(Qt::ControlModifier);
        // Five keys from both sides of the break. The two sides share a text position, so both
        // rows of a key are compared with the same result.
        for (bool before : {true, false}) {
            const char *where = before ? "end of block" : "continuation";
            QTest::addRow("shift+return, %s", where) << int(Qt::Key_Return) << shift << before << false;
            QTest::addRow("ctrl+backspace, %s", where) << int(Qt::Key_Backspace) << ctrl << before << false;
            QTest::addRow("ctrl+delete, %s", where) << int(Qt::Key_Delete) << ctrl << before << false;
            QTest::addRow("overwrite, %s", where) << int(Qt::Key_X) << 0 << before << true;
            QTest::addRow("overwrite backspace, %s", where) << int(Qt::Key_Backspace) << 0 << before << true;
        }
    }
    void editKeysAtABreak()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, before);
        QFETCH(bool, overwrite);
        const QString text = QStringLiteral("wordy ").repeated(kLimit); // breaks fall behind spaces
        setText(text);
        const int at = breakPositions(memo()).first();
        // Makes sure of the case meant: with a space before the break, the word deletions start
        // right at a word's edge.
        QCOMPARE(text[at - 1], u' ');
        caretAt(at, before);
        memo()->setOverwriteMode(overwrite);
        QTest::keyClick(memo(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));

        // The yardstick: a stock edit that keeps the line in one block, given the same text,
        // caret, mode and key. Its document positions are text positions, so its caret can be
        // compared directly.
        QPlainTextEdit line;
        line.setPlainText(text);
        line.setOverwriteMode(overwrite);
        QTextCursor c(line.document());
        c.setPosition(at);
        line.setTextCursor(c);
        const bool lineSeparator = key == Qt::Key_Return;
        // A stock edit answers Shift+Return with a line separator inside the block, not a new
        // line. It is given plain Return instead, which is what the window's edit has to match.
        QTest::keyClick(&line, Qt::Key(key), lineSeparator ? Qt::NoModifier : Qt::KeyboardModifiers(modifiers));
        const QString want = line.toPlainText();
        // Guards the yardstick: a key that did nothing there would make the comparison below pass
        // for an edit that ignores it as well.
        QVERIFY(want != text);
        QCOMPARE(tab()->buffer()->text(), want);
        QCOMPARE(caret(), line.textCursor().position());
        QCOMPARE(panel(), caretPanel(want, caret()));
        undoKey();
        QCOMPARE(tab()->buffer()->text(), text); // Qt's own overwriting is not undone whole
    }

    // Typing into one block for long, by keys or an input method's commits,
    // does not grow it without end: Qt lays the block out again on every key.
    void typingKeepsBlocksShort_data()
    {
        QTest::addColumn<bool>("inputMethod");
        QTest::addColumn<bool>("before");
        QTest::newRow("keys at a block's end") << false << true;
        QTest::newRow("keys at a continuation's start") << false << false;
        QTest::newRow("input method at a block's end") << true << true;
    }
    void typingKeepsBlocksShort()
    {
        QFETCH(bool, inputMethod);
        QFETCH(bool, before);
        const QString text = QStringLiteral("top\n") + QString(3 * kLimit, u'q');
        setText(text);
        const int at = breakPositions(memo()).first();
        caretAt(at, before);
        // 4 * (kLimit / 25) characters, about 0.16 * kLimit. Typed into a full block that is not
        // cut, they make 1.16 * kLimit, over the 1.125 allowed below, so the test fails unless the
        // block is cut while typing.
        const QString run = QStringLiteral("ab, ").repeated(kLimit / 25);
        if (inputMethod) {
            for (int i = 0; i < 4; ++i) {
                QInputMethodEvent commit;
                // The run's length is a multiple of 4, so the four equal pieces make up exactly
                // the run. Commits reach the edit without key events, so cutting done on keys
                // alone would miss them.
                commit.setCommitString(run.sliced(i * run.size() / 4, run.size() / 4));
                QCoreApplication::sendEvent(memo(), &commit);
            }
        } else {
            QTest::keyClicks(memo(), run);
        }
        const QString expected = QString(text).insert(at, run);
        QCOMPARE(tab()->buffer()->text(), expected);
        QCOMPARE(caret(), at + run.size());
        QCOMPARE(panel(), caretPanel(expected, caret()));
        QVERIFY2(longestBlock(memo()) <= kLimit + kLimit / 8, qPrintable(QString::number(longestBlock(memo()))));
        // Undo takes back typed text only, never anything else.
        undoKey();
        const QString undone = tab()->buffer()->text();
        // How many typed characters the undo left. It must have taken back at least one, and what
        // remains must be the start of the run with the text around it whole. How many keys one
        // undo covers is left open.
        const qsizetype kept = undone.size() - text.size();
        QVERIFY(kept >= 0 && kept < run.size());
        QCOMPARE(undone, QString(text).insert(at, run.left(kept)));
    }

    // Ctrl+Backspace and Ctrl+Delete near a display break delete what they
    // delete on the same line held as one block: a word the break cuts, or
    // the spaces before a word, whole.
    void wordDeletionAcrossABreak_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("offset"); // from the first break
        // The run is a single word longer than three blocks, so its parts lie in several blocks
        // and one key has to delete across more than one break.
        const QString run = QStringLiteral("top ") + QString(3 * kLimit, u'x') + QStringLiteral(" end");
        // "top " and the run of y are exactly kLimit characters, so the twenty spaces start right
        // at the limit, and words follow.
        QString spaced = QStringLiteral("top ") + QString(kLimit - 4, u'y') + QString(20, u' ') + QStringLiteral("word ").repeated(kLimit / 4);
        const int back = int(Qt::Key_Backspace), del = int(Qt::Key_Delete);
        QTest::newRow("back, a cut word") << run << back << 5;
        QTest::newRow("back, a word cut twice") << run << back << kLimit + 5;
        QTest::newRow("forward, a cut word") << run << del << -5;
        QTest::newRow("forward, a word cut twice") << run << del << -kLimit / 2;
        QTest::newRow("back, spaces before a word") << spaced << back << 3;
        QTest::newRow("forward, spaces after a word") << spaced << del << -3;
        // Stars and equals signs are neither letters nor spaces; word movement has its own rules
        // for such runs, and they must hold across a break too.
        const QString symbols = QStringLiteral("top ") + QString(3 * kLimit, u'\u2605') + QStringLiteral(" end");
        QTest::newRow("back, a cut run of symbols") << symbols << back << 5;
        QTest::newRow("forward, a cut run of symbols") << symbols << del << -5;
        const QString dashes = QStringLiteral("top ") + QString(3 * kLimit, u'=') + QStringLiteral(" end");
        QTest::newRow("back, a cut run of punctuation") << dashes << back << 5;
        QTest::newRow("forward, a cut run of punctuation") << dashes << del << -5;
        // Far from the break the key must work as usual, so this row checks that ordinary word
        // deletion is not disturbed.
        QTest::newRow("back, within a block") << spaced << back << 120;
        QTest::newRow("forward, within a block") << spaced << del << 120;
    }
    void wordDeletionAcrossABreak()
    {
        QFETCH(QString, text);
        QFETCH(int, key);
        QFETCH(int, offset);
        setText(text);
        const int at = breakPositions(memo()).first() + offset;
        caretAt(at);
        QTest::keyClick(memo(), Qt::Key(key), Qt::ControlModifier);

        // The same key in a stock edit holding the line as one block gives the expected text and
        // caret, so Qt's word rules are not written out a second time here.
        QPlainTextEdit line;
        line.setPlainText(text);
        QTextCursor c(line.document());
        c.setPosition(at);
        line.setTextCursor(c);
        QTest::keyClick(&line, Qt::Key(key), Qt::ControlModifier);
        QVERIFY(line.toPlainText() != text);
        // Compared first: when too much or too little went, the failure shows two lengths rather
        // than two very long texts.
        QCOMPARE(tab()->buffer()->text().size(), line.toPlainText().size());
        QCOMPARE(tab()->buffer()->text(), line.toPlainText());
        QCOMPARE(caret(), line.textCursor().position());
        QVERIFY(longestBlock(memo()) <= kLimit + kLimit / 8);
        undoKey();
        QCOMPARE(tab()->buffer()->text(), text);
    }

    // Keys, the Edit menu's Cut and Paste, and Replace All over long lines:
    // every step leaves the text (and the caret) a plain edit holding each
    // line as one block gets from the same step. LONGLINES_SEEDS and
    // LONGLINES_STEPS run more by hand.
    void editsFollowAOneBlockEdit_data()
    {
        QTest::addColumn<quint32>("seed");
        // An unset or unreadable variable gives 0, so qMax keeps two rows, seeds 21 and 22. A
        // value of 5 gives 21 to 25; a value below 2 changes nothing.
        const int seeds = qMax(2, qEnvironmentVariableIntValue("LONGLINES_SEEDS"));
        for (int i = 0; i < seeds; ++i)
            QTest::addRow("seed %d", 21 + i) << quint32(21 + i);
    }
    void editsFollowAOneBlockEdit()
    {
        QFETCH(quint32, seed);
        const int steps = qMax(150, qEnvironmentVariableIntValue("LONGLINES_STEPS"));
        QRandomGenerator random(seed);
        QString model = mixedText();
        setText(model);
        QList<QString> history{model};
        qsizetype now = 0;
        QPlainTextEdit line;
        const QStringList typed{"a", " ", "-", "Z", "\t"};
        const QStringList pastes{"one\ntwo", "\n", QString(kLimit + 50, u'z') + "\nq\n" + QString(kLimit - 1, u'r'),
                                 QStringLiteral("w ").repeated(kLimit)};
        // find, replacement: texts that make, lengthen or shorten long runs
        const QList<QPair<QString, QString>> replaces{
            {"x", "xx"}, {"xx", "x"}, {"short", QString(kLimit + 7, u's')}, {"a", "\U0001F600"},
            {", ", ""}, {"-", "\n"}, {"zz", "z"}, {"q", QString(kLimit / 2, u'-')}};
        // Two times in three within 2 characters of a display break, else anywhere in the text. A
        // position between the halves of a surrogate pair moves back in front of it.
        auto somewhere = [&] {
            const QList<int> breaks = breakPositions(memo());
            int at = random.bounded(int(model.size()) + 1);
            if (!breaks.isEmpty() && random.bounded(3))
                at = qBound(0, breaks[random.bounded(int(breaks.size()))] + random.bounded(5) - 2, int(model.size()));
            return at > 0 && at < model.size() && model[at].isLowSurrogate() ? at - 1 : at;
        };
        // What the one-block edit makes of a key at a caret or selection.
        auto keyOnOneBlock = [&](int a, int b, Qt::Key key, Qt::KeyboardModifiers mods, bool overwrite) {
            // The yardstick is filled from the model for every key, so it carries nothing over
            // from earlier steps, not even an undo history. It keeps its caret after the key,
            // which the caller reads before the next use.
            line.setPlainText(model);
            line.setOverwriteMode(overwrite);
            QTextCursor c(line.document());
            c.setPosition(a);
            c.setPosition(b, QTextCursor::KeepAnchor);
            line.setTextCursor(c);
            QTest::keyClick(&line, key, mods);
            return line.toPlainText();
        };
        for (int step = 0; step < steps; ++step) {
            // Twelve equal chances: 0 to 4 a single key, 5 typing over a range, 6 Cut, 7 Paste, 8
            // Replace All, 9 Select All and type, 10 undo, 11 redo.
            const int op = random.bounded(12);
            const bool before = random.bounded(2);
            QString what;
            // -1 means the caret is not checked, as after Replace All.
            int wantCaret = -1;
            if (op <= 4) {
                // a key at a caret: typing, Tab, Return, Shift+Return, deletions, overwrite
                struct Key { Qt::Key key; Qt::KeyboardModifiers mods; bool overwrite; const char *name; };
                static const Key keys[] = {
                    {Qt::Key_A, {}, false, "a"},
                    {Qt::Key_Space, {}, false, "space"},
                    {Qt::Key_Tab, {}, false, "tab"},
                    {Qt::Key_Return, {}, false, "return"},
                    {Qt::Key_Return, Qt::ShiftModifier, false, "shift+return"},
                    {Qt::Key_Backspace, {}, false, "backspace"},
                    {Qt::Key_Delete, {}, false, "delete"},
                    {Qt::Key_Backspace, Qt::ControlModifier, false, "ctrl+backspace"},
                    {Qt::Key_Delete, Qt::ControlModifier, false, "ctrl+delete"},
                    {Qt::Key_B, {}, true, "overwrite b"},
                    {Qt::Key_Minus, {}, true, "overwrite -"},
                    {Qt::Key_Backspace, {}, true, "overwrite backspace"},
                };
                const Key &k = keys[random.bounded(int(std::size(keys)))];
                const int at = somewhere();
                const bool shiftReturn = k.key == Qt::Key_Return;
                // True for plain Return as well as Shift+Return: the yardstick gets Return without
                // a modifier in both cases, since its own Shift+Return would put in a line
                // separator.
                const QString want = keyOnOneBlock(at, at, k.key, shiftReturn ? Qt::NoModifier : k.mods, k.overwrite);
                wantCaret = line.textCursor().position();
                caretAt(at, before);
                memo()->setOverwriteMode(k.overwrite);
                QTest::keyClick(memo(), k.key, k.mods);
                // Switched off again at once: the steps that type over a range or paste expect
                // text to be inserted.
                memo()->setOverwriteMode(false);
                // For single keys the model is taken from the yardstick, so word deletion and
                // overwriting follow Qt's rules; the other edits below are worked out on the
                // string.
                model = want;
                what = QStringLiteral("%1 at %2").arg(k.name).arg(at);
            } else if (op == 5) {
                int a = somewhere(), b = somewhere();
                if (a > b)
                    std::swap(a, b);
                const QString c = typed[random.bounded(int(typed.size()))];
                selectText(a, b, before);
                QTest::keyClicks(memo(), c);
                model.replace(a, b - a, c);
                wantCaret = a + int(c.size());
                what = QStringLiteral("type over %1..%2").arg(a).arg(b);
            } else if (op == 6) {
                int a = somewhere(), b = somewhere();
                if (a > b)
                    std::swap(a, b);
                selectText(a, b, before);
                if (b > a) { // Cut acts only on a selection
                    f.menu({QStringLiteral("Edit"), QStringLiteral("Cut")});
                    // Cut must give the clipboard the selected text without its display breaks, as
                    // Copy does.
                    QCOMPARE(QGuiApplication::clipboard()->text(), model.mid(a, b - a));
                }
                model.remove(a, b - a);
                wantCaret = a;
                what = QStringLiteral("cut %1..%2").arg(a).arg(b);
            } else if (op == 7) {
                // Half the pastes go in at a caret, the others replace a range.
                int a = somewhere(), b = random.bounded(2) ? a : somewhere();
                if (a > b)
                    std::swap(a, b);
                const QString paste = pastes[random.bounded(int(pastes.size()))];
                QGuiApplication::clipboard()->setText(paste);
                selectText(a, b, before);
                f.menu({QStringLiteral("Edit"), QStringLiteral("Paste")});
                model.replace(a, b - a, paste);
                wantCaret = a + int(paste.size());
                what = QStringLiteral("paste over %1..%2").arg(a).arg(b);
            } else if (op == 8) {
                const auto &[find, replacement] = replaces[random.bounded(int(replaces.size()))];
                f.menu({QStringLiteral("Edit"), QStringLiteral("Replace...")});
                findWindowPart<QLineEdit>(f.w.get(), QStringLiteral("findWhat"))->setText(find);
                findWindowPart<QLineEdit>(f.w.get(), QStringLiteral("replaceWith"))->setText(replacement);
                findWindowPart<QPushButton>(f.w.get(), QStringLiteral("replaceAll"))->click();
                // Both replace from the start without looking again at what was put in: "x" to
                // "xx" turns "xx" into "xxxx" and ends there.
                model.replace(find, replacement, Qt::CaseInsensitive);
                what = QStringLiteral("replace all %1").arg(find);
            } else if (op == 9) {
                // Select All, type, and take it back.
                QTest::keyClick(memo(), Qt::Key_A, Qt::ControlModifier);
                // Replaces the whole document, all display breaks included, by one character, and
                // a single undo must bring the full text back.
                QTest::keyClicks(memo(), QStringLiteral("k"));
                QCOMPARE(tab()->buffer()->text(), QStringLiteral("k"));
                undoKey();
                QCOMPARE(tab()->buffer()->text(), model);
                // After the undo the text is the model again, so `now` stays. The typing ended
                // what could be redone before, and "k" takes its place as the one entry a redo can
                // reach.
                history.resize(now + 1);
                history.append(QStringLiteral("k")); // what a redo gives now
                continue;
            } else {
                const bool undo = op == 10;
                undo ? undoKey() : redoKey();
                const qsizetype found = historyIndexOf(history, now, tab()->buffer()->text(), undo);
                // An undo may go back over several steps at once, as Qt joins some, but the text
                // it gives must be one that stood there before.
                QVERIFY2(found >= 0, qPrintable(QStringLiteral("seed %1 step %2: %3 gave an unknown text")
                                                    .arg(seed).arg(step).arg(undo ? "undo" : "redo")));
                now = found;
                model = history[now];
                continue;
            }
            if (const QString differs = difference(tab()->buffer()->text(), model); !differs.isEmpty())
                QFAIL(qPrintable(QStringLiteral("seed %1 step %2 (%3): %4").arg(seed).arg(step).arg(what, differs)));
            if (wantCaret >= 0)
                QVERIFY2(caret() == wantCaret, qPrintable(QStringLiteral("seed %1 step %2 (%3): caret %4, not %5")
                                                               .arg(seed).arg(step).arg(what).arg(caret()).arg(wantCaret)));
            // Checked after the edits of every kind, so a block may not creep past the limit over
            // many steps, each of them small.
            QVERIFY2(longestBlock(memo()) <= kLimit + kLimit / 8,
                     qPrintable(QStringLiteral("seed %1 step %2 (%3): a block of %4")
                                    .arg(seed).arg(step).arg(what).arg(longestBlock(memo()))));
            // Keeps history[now] equal to the model for the next step: redo entries are dropped,
            // the new text becomes the last one, and a step without effect leaves the history
            // alone.
            if (model != history[now]) {
                history.resize(now + 1);
                history.append(model);
                now = history.size() - 1;
            }
        }
    }
};

// Supplies main() with a QApplication, which widgets need, and runs the tests. The class with
// Q_OBJECT stands in a .cpp file, so its generated meta-object code has to be included below it.
QTEST_MAIN(TestLongLines)
#include "tst_longlines.moc"
