// Find Next / Previous and the Find/Replace window, driven as a user would.
#include "windowfixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTextDocument>

#include "platform/asciicase.h"
#include "search/searchtext.h"

// What a search must see: a fresh copy of the tab's text.
static QString searchedText(const TEditorTab *tab, bool matchCase)
{
    const QString text = memoText(tab->Memo);
    return matchCase ? text : platform::foldAscii(text);
}

class TestFindWindow : public QObject
{
    Q_OBJECT
    WindowFixture f;

    // Puts text in as a load does: the tab stays clean.
    void setText(const QString &text)
    {
        {
            const LoadingScope loading(f.tab());
            setMemoText(f.memo(), text);
        }
        f.memo()->moveCursor(QTextCursor::Start);
    }
    void select(int start, int length)
    {
        QTextCursor c(f.memo()->document());
        c.setPosition(start);
        c.setPosition(start + length, QTextCursor::KeepAnchor);
        f.memo()->setTextCursor(c);
    }
    QPair<int, int> selection() const
    {
        const QTextCursor c = f.memo()->textCursor();
        return {c.selectionStart(), c.selectionEnd() - c.selectionStart()};
    }
    void search(const QString &what, bool matchCase = false)
    {
        f.w->FLastFindText = what;
        f.w->FLastMatchCase = matchCase;
    }
    // Types into the window and presses a button, as a user does.
    void useWindow(bool replace, const QString &find, const QString &with)
    {
        if (replace)
            f.w->FMnuReplace->trigger();
        else
            f.w->FMnuFind->trigger();
        f.w->FFindEdit->setText(find);
        if (replace)
            f.w->FReplaceEdit->setText(with);
    }

private slots:
    void init() { f.start(); }
    void cleanup() { f.w.reset(); }

    void selectionWalks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("needle");
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selLength");
        QTest::addColumn<QString>("keys"); // n: Find Next, p: Find Previous
        QTest::addColumn<QList<int>>("starts");
        QTest::newRow("abcabc") << "abcabc" << "abc" << 0 << 0 << "nnn" << QList<int>{0, 3, 0};
        QTest::newRow("xx back") << "xx" << "x" << 1 << 1 << "pp" << QList<int>{0, 1};
        QTest::newRow("cbc from end") << "cbc" << "c" << 3 << 0 << "p" << QList<int>{2};
        QTest::newRow("back from start wraps") << "a b a" << "a" << 0 << 0 << "p" << QList<int>{4};
        QTest::newRow("aaaa next skips overlap") << "aaaa" << "aa" << 0 << 2 << "n" << QList<int>{2};
        QTest::newRow("aaaa back overlaps") << "aaaa" << "aa" << 2 << 2 << "ppp" << QList<int>{1, 0, 2};
        QTest::newRow("after non-BMP") << "\U0001F600 bar bar" << "bar" << 0 << 0 << "nn" << QList<int>{3, 7};
        QTest::newRow("across lines") << "x\nab\nab" << "ab" << 0 << 0 << "nn" << QList<int>{2, 5};
    }
    void selectionWalks()
    {
        QFETCH(QString, text);
        QFETCH(QString, needle);
        QFETCH(int, selStart);
        QFETCH(int, selLength);
        QFETCH(QString, keys);
        QFETCH(QList<int>, starts);
        setText(text);
        select(selStart, selLength);
        search(needle);
        for (int i = 0; i < keys.size(); ++i) {
            QTest::keyClick(f.memo(), Qt::Key_F3, keys[i] == u'p' ? Qt::ShiftModifier : Qt::NoModifier);
            QCOMPARE(selection(), qMakePair(starts[i], int(needle.size())));
        }
        QCOMPARE(f.prompts->calls.size(), 0);
    }

    void selectsExactlyTheWordAfterAnAccent()
    {
        setText(QStringLiteral("caf\u00E9 bar"));
        search(QStringLiteral("bar"));
        f.w->FMnuFindNext->trigger();
        QCOMPARE(f.memo()->textCursor().selectedText(), QStringLiteral("bar"));
        QCOMPARE(selection(), qMakePair(5, 3));
    }

    void searchSeesEditsMadeSinceTheLastSearch()
    {
        setText(QStringLiteral("abc"));
        search(QStringLiteral("abc"));
        f.w->FMnuFindNext->trigger();
        QCOMPARE(selection(), qMakePair(0, 3));
        f.memo()->moveCursor(QTextCursor::Start);
        f.memo()->insertPlainText(QStringLiteral("ABC "));
        f.w->FMnuFindNext->trigger();
        QCOMPARE(selection(), qMakePair(4, 3));
        f.w->FLastMatchCase = true;
        f.w->FMnuFindPrevious->trigger();
        QCOMPARE(selection(), qMakePair(4, 3)); // "ABC" no longer counts
    }

    void nothingFoundShowsTheMessage()
    {
        setText(QStringLiteral("abc"));
        select(1, 1);
        search(QStringLiteral("zz"));
        f.w->FMnuFindNext->trigger();
        QCOMPARE(f.prompts->last().caption, QStringLiteral("Find"));
        QCOMPARE(f.prompts->last().text, QStringLiteral("Cannot find \"zz\"."));
        QCOMPARE(selection(), qMakePair(1, 1));
    }

    void caseFolding()
    {
        setText(QStringLiteral("\u00C9 Foo FOO foo"));
        search(QStringLiteral("foo"));
        f.w->FMnuFindNext->trigger();
        QCOMPARE(selection().first, 2);
        search(QStringLiteral("foo"), true);
        f.w->FMnuFindNext->trigger();
        QCOMPARE(selection().first, 10);
        search(QStringLiteral("\u00E9"));
        f.w->FMnuFindNext->trigger();
        QCOMPARE(f.prompts->count("inform"), 1);
    }

    void firstFindWindow()
    {
        QTest::keyClick(f.memo(), Qt::Key_F3); // nothing searched yet
        QWidget *form = f.w->FFindForm;
        QVERIFY(form && form->isVisible());
        QCOMPARE(form->windowTitle(), QStringLiteral("Find"));
        QVERIFY(f.w->FFindEdit->text().isEmpty());
        QVERIFY(!f.w->FReplaceEdit->isVisible());
        QVERIFY(!f.w->FReplaceBtn->isVisible());
        QVERIFY(!f.w->FReplaceAllBtn->isVisible());
        QTRY_VERIFY(f.w->FFindEdit->hasFocus());
        QCOMPARE(f.w->FFindNextBtn->geometry().topLeft(), QPoint(100, 104));
        QCOMPARE(f.w->FCloseFindBtn->geometry(), QRect(370, 104, 80, f.w->FCloseFindBtn->height()));
        QCOMPARE(f.w->FFindEdit->geometry().topLeft(), QPoint(100, 12));
        QCOMPARE(f.w->FFindEdit->width(), 340);
        QCOMPARE(form->size(), QSize(460, 145));
        QVERIFY(f.w->FFindNextBtn->isDefault());
    }

    void enterIsFindNextAndEscHides()
    {
        setText(QStringLiteral("one two one"));
        f.w->FMnuFind->trigger();
        QTest::keyClicks(f.w->FFindEdit, QStringLiteral("one"));
        QTest::keyClick(f.w->FFindEdit, Qt::Key_Return);
        QCOMPARE(selection(), qMakePair(0, 3));
        QCOMPARE(f.w->FLastFindText, QStringLiteral("one"));
        QVERIFY(f.w->FFindForm->isVisible());
        QTest::keyClick(f.w->FMatchCaseChk, Qt::Key_Escape);
        QVERIFY(!f.w->FFindForm->isVisible());
        QTest::keyClick(f.memo(), Qt::Key_F3); // the window stays hidden; the search goes on
        QCOMPARE(selection(), qMakePair(8, 3));
        f.w->FMnuFind->trigger();
        QCOMPARE(f.w->FFindEdit->text(), QStringLiteral("one")); // prefilled from the selection
        f.w->FCloseFindBtn->click();
        QVERIFY(!f.w->FFindForm->isVisible());
        f.w->FMnuFind->trigger();
        f.w->FFindForm->close(); // the close box only hides
        QVERIFY(f.w->FFindForm);
        QVERIFY(!f.w->FFindForm->isVisible());
    }

    void prefillRules()
    {
        f.w->FMnuFind->trigger();
        QTest::keyClicks(f.w->FFindEdit, QStringLiteral("typed"));
        f.w->FMatchCaseChk->setChecked(true); // no button pressed: not taken
        QTest::keyClick(f.w->FFindEdit, Qt::Key_Escape);
        f.w->FMnuFind->trigger();
        QCOMPARE(f.w->FFindEdit->text(), QStringLiteral("typed")); // nothing searched yet: kept
        QVERIFY(!f.w->FMatchCaseChk->isChecked());
        QCOMPARE(f.w->FFindEdit->selectedText(), QStringLiteral("typed"));
        search(QStringLiteral("last"));
        f.w->FMnuFind->trigger();
        QCOMPARE(f.w->FFindEdit->text(), QStringLiteral("last"));
    }

    void findStateSurvivesTabSwitches()
    {
        setText(QStringLiteral("x needle"));
        f.w->FMnuFind->trigger();
        f.w->FFindEdit->setText(QStringLiteral("needle"));
        f.w->FFindNextBtn->click();
        f.w->FFindForm->hide();
        f.w->mnuNew->trigger();
        setText(QStringLiteral("needle y"));
        QTest::keyClick(f.memo(), Qt::Key_F3);
        QCOMPARE(selection(), qMakePair(0, 6));
    }

    void ctrlHTurnsFindIntoReplaceInPlace()
    {
        setText(QStringLiteral("word and word"));
        f.w->FMnuFind->trigger();
        f.w->FReplaceEdit->setText(QStringLiteral("kept"));
        select(0, 4);
        QTest::keyClick(f.memo(), Qt::Key_H, Qt::ControlModifier);
        QCOMPARE(f.w->FFindForm->windowTitle(), QStringLiteral("Replace"));
        QVERIFY(f.w->FReplaceEdit->isVisible() && f.w->FReplaceBtn->isVisible() && f.w->FReplaceAllBtn->isVisible());
        QCOMPARE(f.w->FFindEdit->text(), QStringLiteral("word"));
        QCOMPARE(f.w->FReplaceEdit->text(), QStringLiteral("kept"));
        f.w->FReplaceBtn->click(); // the selected word is replaced at once
        QCOMPARE(memoText(f.memo()), QStringLiteral("kept and word"));
        QCOMPARE(selection(), qMakePair(9, 4));
        f.w->FMnuFind->trigger();
        QVERIFY(!f.w->FReplaceEdit->isVisible());
    }

    void replaceWithANonMatchingSelectionOnlySearches()
    {
        setText(QStringLiteral("foo bar FOO"));
        select(4, 3);
        useWindow(true, QStringLiteral("foo"), QStringLiteral("X"));
        select(4, 3);
        f.w->FReplaceBtn->click();
        QCOMPARE(memoText(f.memo()), QStringLiteral("foo bar FOO"));
        QCOMPARE(selection(), qMakePair(8, 3));
        f.w->FReplaceBtn->click(); // FOO counts as foo
        QCOMPARE(memoText(f.memo()), QStringLiteral("foo bar X"));
    }

    void replaceWithEmptyTextAndUndo()
    {
        setText(QStringLiteral("a-b"));
        QVERIFY(!f.tab()->isDirty());
        useWindow(true, QStringLiteral("-"), QString());
        select(1, 1);
        f.w->FReplaceBtn->click();
        QCOMPARE(memoText(f.memo()), QStringLiteral("ab"));
        QVERIFY(f.tab()->isDirty());
        QCOMPARE(f.prompts->last().text, QStringLiteral("Cannot find \"-\"."));
        f.w->mnuUndo->trigger();
        QCOMPARE(memoText(f.memo()), QStringLiteral("a-b"));
    }

    void replaceAllOnACleanTab()
    {
        writeBytes(f.file("a.txt"), "xXx\nx");
        f.w->OpenFileInTab(f.file("a.txt"));
        useWindow(true, QStringLiteral("x"), QStringLiteral("Y"));
        f.w->FReplaceAllBtn->click();
        QCOMPARE(memoText(f.memo()), QStringLiteral("YYY\nY"));
        QCOMPARE(f.prompts->last().caption, QStringLiteral("Replace All"));
        QCOMPARE(f.prompts->last().text, QStringLiteral("4 replacement(s) made."));
        QVERIFY(f.tab()->isDirty());
        QCOMPARE(f.w->windowTitle(), QStringLiteral("a.txt * - Quillet"));
        f.w->mnuUndo->trigger(); // one step takes it all back
        QCOMPARE(memoText(f.memo()), QStringLiteral("xXx\nx"));
    }

    void replaceAllWithoutOccurrences()
    {
        writeBytes(f.file("a.txt"), "abc");
        f.w->OpenFileInTab(f.file("a.txt"));
        useWindow(true, QStringLiteral("zz"), QStringLiteral("y"));
        f.w->FReplaceAllBtn->click();
        QCOMPARE(f.prompts->last().text, QStringLiteral("0 replacement(s) made."));
        QVERIFY(!f.tab()->isDirty());
    }

    void blankFindTextDoesNothing()
    {
        setText(QStringLiteral("a   b"));
        useWindow(true, QStringLiteral("   "), QStringLiteral("x"));
        f.w->FFindNextBtn->click();
        f.w->FReplaceBtn->click();
        f.w->FReplaceAllBtn->click();
        QCOMPARE(f.prompts->calls.size(), 0);
        QCOMPARE(memoText(f.memo()), QStringLiteral("a   b"));
        QVERIFY(f.w->FLastFindText.isEmpty());
        f.w->FFindEdit->setText(QStringLiteral(" b")); // spaces around a letter are searched
        f.w->FFindNextBtn->click();
        QCOMPARE(selection(), qMakePair(3, 2));
    }

    // The searched copy is mended after each edit; it must always equal a
    // fresh copy of the tab's text.
    void searchedCopyFollowsEdits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("at");
        QTest::addColumn<int>("removed");
        QTest::addColumn<QString>("inserted");
        QTest::addColumn<bool>("matchCase");
        QTest::newRow("type at start") << "Hello\nWorld" << 0 << 0 << "x" << false;
        QTest::newRow("type at end") << "Hello\nWorld" << 11 << 0 << "Y" << true;
        QTest::newRow("delete last character") << "Hello\nWorld" << 10 << 1 << "" << false;
        QTest::newRow("join lines") << "Hello\nWorld" << 5 << 1 << "" << false;
        QTest::newRow("split a line") << "Hello World" << 5 << 1 << "\n" << true;
        QTest::newRow("replace across lines") << "ab\ncd\nef" << 1 << 5 << "XY\nZ" << false;
        QTest::newRow("replace everything") << "ab\ncd" << 0 << 5 << "new\ntext\n" << false;
        QTest::newRow("into empty") << "" << 0 << 0 << "abc\n" << true;
        QTest::newRow("delete everything") << "abc\ndef" << 0 << 7 << "" << false;
        QTest::newRow("same length") << "aaaa" << 1 << 2 << "bB" << false;
        QTest::newRow("non-ASCII") << "café\nbar" << 3 << 1 << "É" << false;
    }
    void searchedCopyFollowsEdits()
    {
        QFETCH(QString, text);
        QFETCH(int, at);
        QFETCH(int, removed);
        QFETCH(QString, inserted);
        QFETCH(bool, matchCase);
        TEditorTab tab;
        setMemoText(tab.Memo, text);
        search::SearchText copy;
        QCOMPARE(copy.of(&tab, matchCase), searchedText(&tab, matchCase));
        QTextCursor c(tab.Memo->document());
        c.setPosition(at);
        c.setPosition(at + removed, QTextCursor::KeepAnchor);
        c.insertText(inserted);
        QCOMPARE(copy.of(&tab, matchCase), searchedText(&tab, matchCase));
        tab.Memo->undo();
        QCOMPARE(copy.of(&tab, matchCase), searchedText(&tab, matchCase));
        setMemoText(tab.Memo, inserted); // a whole new text, as a load puts it
        QCOMPARE(copy.of(&tab, matchCase), searchedText(&tab, matchCase));
    }

    // Many edits, several between two searches, undo and redo among them.
    void searchedCopyFollowsRandomEdits()
    {
        QRandomGenerator random(14);
        const QString alphabet = QStringLiteral("aB c\n\u00E9-\u00A0\u2028\uFEFF");
        auto randomText = [&](int max) {
            QString t;
            for (int n = random.bounded(max + 1); n > 0; --n)
                t += alphabet[random.bounded(int(alphabet.size()))];
            return t;
        };
        TEditorTab tab;
        setMemoText(tab.Memo, randomText(200));
        search::SearchText copy;
        bool matchCase = false;
        for (int step = 0; step < 600; ++step) {
            QTextDocument *doc = tab.Memo->document();
            const int length = doc->characterCount() - 1;
            const int op = random.bounded(10);
            if (op < 6) {
                QTextCursor c(doc);
                const int from = random.bounded(length + 1);
                c.setPosition(from);
                c.setPosition(from + random.bounded(qMin(length - from, 12) + 1), QTextCursor::KeepAnchor);
                c.insertText(randomText(op == 0 ? 40 : 4));
            } else if (op == 6) {
                tab.Memo->undo();
            } else if (op == 7) {
                tab.Memo->redo();
            } else if (op == 8) {
                QTextCursor c(doc); // one edit block made of edits far apart
                c.beginEditBlock();
                for (int edits = 1 + random.bounded(3); edits > 0; --edits) {
                    const int now = doc->characterCount() - 1;
                    const int from = random.bounded(now + 1);
                    c.setPosition(from);
                    c.setPosition(from + random.bounded(qMin(now - from, 6) + 1), QTextCursor::KeepAnchor);
                    c.insertText(randomText(3));
                }
                c.endEditBlock();
            } else if (random.bounded(3) == 0) {
                matchCase = !matchCase;
            }
            if (random.bounded(3) == 0)
                QCOMPARE(copy.of(&tab, matchCase), searchedText(&tab, matchCase));
        }
        QCOMPARE(copy.of(&tab, matchCase), searchedText(&tab, matchCase));
    }

    // Replace All puts its text in as the program's own write; typing after
    // it is the user's again and marks the tab.
    void typingAfterReplaceAllMarksTheTab()
    {
        writeBytes(f.file("a.txt"), "xx");
        f.w->OpenFileInTab(f.file("a.txt"));
        useWindow(true, QStringLiteral("x"), QStringLiteral("y"));
        f.w->FReplaceAllBtn->click();
        f.w->mnuSave->trigger();
        QVERIFY(!f.tab()->isDirty());
        QTest::keyClicks(f.memo(), QStringLiteral("z"));
        QVERIFY(f.tab()->isDirty());
        QCOMPARE(f.w->windowTitle(), QStringLiteral("a.txt * - Quillet"));
    }
};

QTEST_MAIN(TestFindWindow)
#include "tst_findwindow.moc"
