// Find Next / Previous and the Find/Replace window, driven as a user would:
// the menus, the keys, typing into the window and clicking its parts.
#include "windowfixture.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTextDocument>

#include "platform/asciicase.h"
#include "tabs/editengine.h"

// The document's text, which searches run over, and the edit's, which it
// follows.
static QString documentText(const TEditorTab *tab)
{
    return tab->buffer()->text();
}

static QString editText(const TEditorTab *tab)
{
    return tab->editBuffer()->text();
}

class TestFindWindow : public QObject
{
    Q_OBJECT
    WindowFixture f;
    int m_files = 0;

    // Opens a file holding `text` (as UTF-8) through File > Open...: the tab
    // is clean and the caret at the start.
    void openText(const QString &text)
    {
        const QString path = f.file(QStringLiteral("text%1.txt").arg(++m_files));
        writeBytes(path, text.toUtf8());
        f.prompts->openAnswers.append({path});
        f.menu({QStringLiteral("File"), QStringLiteral("Open...")});
        QTRY_VERIFY(f.tab()->filePath() == path && !f.memo()->isReadOnly());
        QCOMPARE(f.tab()->buffer()->text(), text);
        QVERIFY(!f.tab()->isDirty());
        QTest::keyClick(f.memo(), Qt::Key_Home, Qt::ControlModifier);
        f.prompts->calls.clear();
    }
    // Selects with the keyboard: `start` steps right, then `length` more
    // with Shift.
    void select(int start, int length)
    {
        QTest::keyClick(f.memo(), Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < start; ++i)
            QTest::keyClick(f.memo(), Qt::Key_Right);
        for (int i = 0; i < length; ++i)
            QTest::keyClick(f.memo(), Qt::Key_Right, Qt::ShiftModifier);
    }
    QPair<int, int> selection() const
    {
        const QTextCursor c = f.memo()->textCursor();
        return {c.selectionStart(), c.selectionEnd() - c.selectionStart()};
    }
    QWidget *findWindow() const { return f.w->findChild<QWidget *>(QStringLiteral("findWindow")); }
    template <typename T = QWidget>
    T *part(const char *name) const
    {
        T *found = findWindowPart<T>(f.w.get(), QString::fromLatin1(name));
        if (!found)
            qFatal("the Find window has no part %s", name);
        return found;
    }
    QLineEdit *findEdit() const { return part<QLineEdit>("findWhat"); }
    QLineEdit *replaceEdit() const { return part<QLineEdit>("replaceWith"); }
    QCheckBox *matchCase() const { return part<QCheckBox>("matchCase"); }
    void showWindow(bool replace)
    {
        f.menu({QStringLiteral("Edit"), replace ? QStringLiteral("Replace...") : QStringLiteral("Find...")});
        QVERIFY(findWindow() && findWindow()->isVisible());
        QTRY_VERIFY(findWindow()->isActiveWindow()); // as for a user, who then types into it
    }
    // Replaces what an edit of the window holds by typing (a letter beyond
    // ASCII as a keyboard layout would send it).
    void type(QLineEdit *edit, const QString &text)
    {
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        for (QChar c : text) {
            if (c.unicode() < 0x80)
                QTest::keyClick(edit, c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        QCOMPARE(edit->text(), text);
    }
    void click(const char *button)
    {
        QTest::mouseClick(part<QPushButton>(button), Qt::LeftButton);
        if (qstrcmp(button, "closeFind") == 0)
            QTRY_VERIFY(f.memo()->hasFocus()); // the main window is the active one again
    }
    void setMatchCase(bool on)
    {
        if (matchCase()->isChecked() != on)
            QTest::mouseClick(matchCase(), Qt::LeftButton);
        QCOMPARE(matchCase()->isChecked(), on);
    }
    // Fills in the window and presses one of its buttons.
    void useWindow(const char *button, const QString &find, const QString &with = QString(), bool caseOn = false)
    {
        showWindow(qstrcmp(button, "findNext") != 0);
        type(findEdit(), find);
        if (replaceEdit()->isVisible())
            type(replaceEdit(), with);
        setMatchCase(caseOn);
        click(button);
    }
    // Makes `what` the text that F3 and Shift+F3 look for, through the
    // window's Find Next; the window is closed and the selection put back.
    void searchFor(const QString &what, bool caseOn = false)
    {
        const QPair<int, int> was = selection();
        useWindow("findNext", what, QString(), caseOn);
        click("closeFind");
        select(was.first, was.second);
        f.prompts->calls.clear();
    }

private slots:
    void init()
    {
        f.start();
        m_files = 0;
    }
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
        openText(text);
        searchFor(needle);
        select(selStart, selLength);
        for (int i = 0; i < keys.size(); ++i) {
            QTest::keyClick(f.memo(), Qt::Key_F3, keys[i] == u'p' ? Qt::ShiftModifier : Qt::NoModifier);
            QCOMPARE(selection(), qMakePair(starts[i], int(needle.size())));
        }
        QCOMPARE(f.prompts->calls.size(), 0);
    }

    void selectsExactlyTheWordAfterAnAccent()
    {
        openText(QStringLiteral("caf\u00E9 bar"));
        useWindow("findNext", QStringLiteral("bar"));
        QCOMPARE(f.tab()->selectedText(), QStringLiteral("bar"));
        QCOMPARE(selection(), qMakePair(5, 3));
        QVERIFY(findWindow()->isVisible()); // the window stays open
    }

    void searchSeesEditsMadeSinceTheLastSearch()
    {
        openText(QStringLiteral("abc"));
        useWindow("findNext", QStringLiteral("abc"));
        QCOMPARE(selection(), qMakePair(0, 3));
        click("closeFind");
        QTest::keyClick(f.memo(), Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClicks(f.memo(), QStringLiteral("ABC "));
        QTest::keyClick(f.memo(), Qt::Key_F3);
        QCOMPARE(selection(), qMakePair(4, 3));
        useWindow("findNext", QStringLiteral("abc"), QString(), true);
        QCOMPARE(selection(), qMakePair(4, 3)); // "ABC" no longer counts
        QTest::keyClick(f.memo(), Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(selection(), qMakePair(4, 3));
        QCOMPARE(f.prompts->calls.size(), 0);
    }

    void nothingFoundShowsTheMessage()
    {
        openText(QStringLiteral("abc"));
        select(1, 1);
        useWindow("findNext", QStringLiteral("zz"));
        QCOMPARE(f.prompts->calls.size(), 1);
        QCOMPARE(f.prompts->last().kind, QStringLiteral("inform"));
        QCOMPARE(f.prompts->last().caption, QStringLiteral("Find"));
        QCOMPARE(f.prompts->last().text, QStringLiteral("Cannot find \"zz\"."));
        QCOMPARE(selection(), qMakePair(1, 1));
        click("closeFind");
        QTest::keyClick(f.memo(), Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(f.prompts->count("inform"), 2);
        QCOMPARE(selection(), qMakePair(1, 1));
    }

    void caseFolding()
    {
        openText(QStringLiteral("\u00C9 Foo FOO foo"));
        useWindow("findNext", QStringLiteral("foo"));
        QCOMPARE(selection().first, 2);
        useWindow("findNext", QStringLiteral("foo"), QString(), true);
        QCOMPARE(selection().first, 10);
        useWindow("findNext", QStringLiteral("\u00E9"));
        QCOMPARE(f.prompts->count("inform"), 1);
        QCOMPARE(selection().first, 10);
    }

    // Each button takes the Match case box as it is when pressed.
    void buttonsTakeTheMatchCaseBox_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("caseOn");
        QTest::addColumn<QString>("textAfter");
        QTest::addColumn<int>("selStart"); // -1: not checked
        QTest::addColumn<QString>("message"); // empty: none
        QTest::addColumn<int>("f3At");        // what F3 from the start selects then; -1: nothing
        const QString text = QStringLiteral("Foo foo FOO");
        QTest::newRow("find next, case") << "findNext" << true << text << 4 << "" << 4;
        QTest::newRow("find next, any case") << "findNext" << false << text << 0 << "" << 0;
        // "Foo" is selected when Replace is pressed.
        QTest::newRow("replace, case") << "replace" << true << text << 4 << "" << 4;
        QTest::newRow("replace, any case") << "replace" << false << "X foo FOO" << 2 << "" << 2;
        QTest::newRow("replace all, case") << "replaceAll" << true << "Foo X FOO" << -1 << "1 replacement(s) made." << -1;
        QTest::newRow("replace all, any case") << "replaceAll" << false << "X X X" << -1 << "3 replacement(s) made."
                                               << -1;
    }
    void buttonsTakeTheMatchCaseBox()
    {
        QFETCH(QString, button);
        QFETCH(bool, caseOn);
        QFETCH(QString, textAfter);
        QFETCH(int, selStart);
        QFETCH(QString, message);
        QFETCH(int, f3At);
        openText(QStringLiteral("Foo foo FOO"));
        if (button == u"replace")
            select(0, 3);
        useWindow(qPrintable(button), QStringLiteral("foo"), QStringLiteral("X"), caseOn);
        QCOMPARE(f.tab()->buffer()->text(), textAfter);
        QCOMPARE(f.w->windowTitle(), textAfter == QStringLiteral("Foo foo FOO") ? QStringLiteral("text1.txt - Quillet")
                                                                                : QStringLiteral("text1.txt * - Quillet"));
        if (selStart >= 0)
            QCOMPARE(selection(), qMakePair(selStart, 3));
        QCOMPARE(f.prompts->calls.size(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty())
            QCOMPARE(f.prompts->last().text, message);
        // F3 goes on with the case setting of the last button press.
        click("closeFind");
        select(0, 0);
        f.prompts->calls.clear();
        QTest::keyClick(f.memo(), Qt::Key_F3);
        QCOMPARE(f.prompts->calls.size(), f3At < 0 ? 1 : 0);
        if (f3At >= 0)
            QCOMPARE(selection(), qMakePair(f3At, 3));
    }

    void firstFindWindow()
    {
        QTest::keyClick(f.memo(), Qt::Key_F3); // nothing searched yet
        QWidget *form = findWindow();
        QVERIFY(form && form->isVisible());
        QCOMPARE(form->windowTitle(), QStringLiteral("Find"));
        QVERIFY(findEdit()->text().isEmpty());
        QVERIFY(!replaceEdit()->isVisible());
        QVERIFY(!part("replace")->isVisible());
        QVERIFY(!part("replaceAll")->isVisible());
        QTRY_VERIFY(findEdit()->hasFocus());
        QVERIFY(form->width() >= 460 && form->height() >= 145);
        QVERIFY(part<QPushButton>("findNext")->isDefault());
        QCOMPARE(f.prompts->calls.size(), 0);
        // Replace mode shows its row and buttons in the room find mode kept.
        const QSize size = form->size();
        const QRect findNextAt = part("findNext")->geometry();
        const QRect closeAt = part("closeFind")->geometry();
        f.menu({QStringLiteral("Edit"), QStringLiteral("Replace...")});
        QCOMPARE(form->size(), size);
        QCOMPARE(part("findNext")->geometry(), findNextAt);
        QCOMPARE(part("closeFind")->geometry(), closeAt);
        QVERIFY(findEdit()->geometry().bottom() < replaceEdit()->geometry().top());
        QVERIFY(replaceEdit()->geometry().bottom() < matchCase()->geometry().top());
        QVERIFY(matchCase()->geometry().bottom() < findNextAt.top());
    }

    // The window is laid out, not placed: a larger font makes it grow, and
    // every control still shows its whole caption beside the others.
    void findWindowGrowsWithItsFont()
    {
        showWindow(true);
        QWidget *form = findWindow();
        const QSize before = form->size();
        QFont big = form->font();
        big.setPointSizeF(big.pointSizeF() * 2.5);
        form->setFont(big);
        QTRY_VERIFY(form->width() > before.width());
        QTRY_VERIFY(form->height() > before.height());
        const QList<QWidget *> controls{part("findWhat"), part("replaceWith"), part("matchCase"), part("findNext"),
                                        part("replace"),  part("replaceAll"),  part("closeFind")};
        for (QWidget *c : controls) {
            QVERIFY2(c->width() >= c->minimumSizeHint().width(), c->objectName().toLatin1());
            QVERIFY2(c->height() >= c->minimumSizeHint().height(), c->objectName().toLatin1());
            QVERIFY2(form->rect().contains(c->geometry()), c->objectName().toLatin1());
            for (QWidget *other : controls)
                QVERIFY2(c == other || !c->geometry().intersects(other->geometry()), c->objectName().toLatin1());
        }
    }

    // Whatever had the focus in the window has it again after the search and
    // after any box it shows: the next keys go there, not into the document.
    void focusStaysInTheFindWindow_data()
    {
        QTest::addColumn<QString>("control"); // where the focus is
        QTest::addColumn<bool>("click");      // the control is a button clicked; else Enter is pressed in it
        QTest::addColumn<QString>("needle");
        QTest::addColumn<QString>("box"); // its caption; empty: none
        QTest::addColumn<int>("selected"); // where the found text starts; -1: nothing selected
        QTest::newRow("Enter in the find box") << "findWhat" << false << "two" << "" << 4;
        QTest::newRow("Enter in the find box, not found") << "findWhat" << false << "zzz" << "Find" << -1;
        QTest::newRow("Enter in the replace box") << "replaceWith" << false << "two" << "" << 4;
        QTest::newRow("Enter in the replace box, not found") << "replaceWith" << false << "zzz" << "Find" << -1;
        QTest::newRow("Enter on Match case") << "matchCase" << false << "zzz" << "Find" << -1;
        QTest::newRow("Find Next, found") << "findNext" << true << "two" << "" << 4;
        QTest::newRow("Find Next, not found") << "findNext" << true << "zzz" << "Find" << -1;
        QTest::newRow("Replace, not found") << "replace" << true << "zzz" << "Find" << -1;
        QTest::newRow("Replace All, none") << "replaceAll" << true << "zzz" << "Replace All" << -1;
    }
    void focusStaysInTheFindWindow()
    {
        QFETCH(QString, control);
        QFETCH(bool, click);
        QFETCH(QString, needle);
        QFETCH(QString, box);
        QFETCH(int, selected);
        openText(QStringLiteral("one two one"));
        showWindow(true);
        type(findEdit(), needle);
        type(replaceEdit(), QStringLiteral("2"));
        f.prompts->boxesActivateTheirParent = true;
        QWidget *target = part(control.toLatin1().constData());
        if (click) {
            QTest::mouseClick(target, Qt::LeftButton);
        } else {
            target->setFocus();
            QTRY_VERIFY(target->hasFocus());
            QTest::keyClick(target, Qt::Key_Return);
        }
        if (box.isEmpty())
            QCOMPARE(f.prompts->count("inform"), 0);
        else
            QCOMPARE(f.prompts->last().caption, box);
        QCOMPARE(selection(), selected < 0 ? qMakePair(0, 0) : qMakePair(selected, 3));
        QTRY_VERIFY(findWindow()->isActiveWindow());
        QTRY_VERIFY(target->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_X);
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("one two one"));
        QVERIFY(!f.tab()->isDirty());
    }

    // Enter again in the find box finds the next one; it never types into
    // the document.
    void enterTwiceInTheFindBoxWalksOn()
    {
        openText(QStringLiteral("one two one"));
        showWindow(false);
        QTest::keyClicks(findEdit(), QStringLiteral("one"));
        QTest::keyClick(findEdit(), Qt::Key_Return);
        QCOMPARE(selection(), qMakePair(0, 3));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(selection(), qMakePair(8, 3));
        QVERIFY(findEdit()->hasFocus());
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("one two one"));
        QVERIFY(!f.tab()->isDirty());
    }

    // Enter in the replace box replaces, as the Replace button does.
    void enterInTheReplaceBoxReplaces()
    {
        openText(QStringLiteral("one two one"));
        showWindow(true);
        type(findEdit(), QStringLiteral("one"));
        type(replaceEdit(), QStringLiteral("1"));
        replaceEdit()->setFocus();
        QTRY_VERIFY(replaceEdit()->hasFocus());
        QTest::keyClick(replaceEdit(), Qt::Key_Return); // finds the first
        QTest::keyClick(replaceEdit(), Qt::Key_Return); // replaces it, finds the next
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("1 two one"));
        QCOMPARE(selection(), qMakePair(6, 3));
        QVERIFY(replaceEdit()->hasFocus());
    }

    void enterIsFindNextAndEscHides()
    {
        openText(QStringLiteral("one two one"));
        showWindow(false);
        QTest::keyClicks(findEdit(), QStringLiteral("one"));
        QTest::keyClick(findEdit(), Qt::Key_Return);
        QCOMPARE(selection(), qMakePair(0, 3));
        QVERIFY(findWindow()->isVisible());
        QTest::keyClick(matchCase(), Qt::Key_Escape);
        QVERIFY(!findWindow()->isVisible());
        QTRY_VERIFY(f.memo()->hasFocus()); // the main window is the active one again
        QTest::keyClick(f.memo(), Qt::Key_F3); // the window stays hidden; the search goes on
        QCOMPARE(selection(), qMakePair(8, 3));
        QVERIFY(!findWindow()->isVisible());
        showWindow(false);
        QCOMPARE(findEdit()->text(), QStringLiteral("one")); // prefilled from the selection
        click("closeFind");
        QVERIFY(!findWindow()->isVisible());
        showWindow(false);
        findWindow()->close(); // the close box only hides
        QVERIFY(findWindow());
        QVERIFY(!findWindow()->isVisible());
    }

    void prefillRules()
    {
        showWindow(false);
        QTest::keyClicks(findEdit(), QStringLiteral("typed"));
        QTest::mouseClick(matchCase(), Qt::LeftButton); // no button pressed: not taken
        QVERIFY(matchCase()->isChecked());
        QTest::keyClick(findEdit(), Qt::Key_Escape);
        showWindow(false);
        QCOMPARE(findEdit()->text(), QStringLiteral("typed")); // nothing searched yet: kept
        QVERIFY(!matchCase()->isChecked());
        QCOMPARE(findEdit()->selectedText(), QStringLiteral("typed"));
        type(findEdit(), QStringLiteral("last"));
        click("findNext");
        type(findEdit(), QStringLiteral("other"));
        QTest::keyClick(findEdit(), Qt::Key_Escape);
        showWindow(false);
        QCOMPARE(findEdit()->text(), QStringLiteral("last")); // the find state wins over what was typed
    }

    // The window comes back, however it was hidden, with its find text
    // selected in the focused find box: typing replaces it. Chosen again at
    // once, the window is shown before it is active, and the find box's own
    // handling of what happens until then must not take the selection away.
    void findTextIsSelectedWhenTheWindowComesBack_data()
    {
        QTest::addColumn<QString>("hiddenBy"); // Esc, Close, close box
        QTest::addColumn<bool>("searched");    // Find Next pressed before; else only typed
        for (const char *how : {"Esc", "Close", "close box"}) {
            QTest::addRow("%s, only typed", how) << how << false;
            QTest::addRow("%s, after a search", how) << how << true;
        }
    }
    void findTextIsSelectedWhenTheWindowComesBack()
    {
        QFETCH(QString, hiddenBy);
        QFETCH(bool, searched);
        openText(QStringLiteral("one two one"));
        showWindow(false);
        QTest::keyClicks(findEdit(), QStringLiteral("one"));
        if (searched)
            QTest::keyClick(findEdit(), Qt::Key_Return);
        if (hiddenBy == "Esc")
            QTest::keyClick(findEdit(), Qt::Key_Escape);
        else if (hiddenBy == "Close")
            QTest::mouseClick(part<QPushButton>("closeFind"), Qt::LeftButton);
        else
            findWindow()->close();
        QVERIFY(!findWindow()->isVisible());
        f.menu({QStringLiteral("Edit"), QStringLiteral("Find...")}); // what Ctrl+F chooses
        QVERIFY(findWindow()->isVisible());
        QTRY_VERIFY(findWindow()->isActiveWindow());
        QTRY_VERIFY(findEdit()->hasFocus());
        QCOMPARE(findEdit()->selectedText(), QStringLiteral("one"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("two"));
        QCOMPARE(findEdit()->text(), QStringLiteral("two"));
    }

    // Ctrl+F offers what is selected in the document, also when an earlier
    // search left its text to offer.
    void ctrlFOffersTheSelectionOverAnEarlierSearch()
    {
        openText(QStringLiteral("one two one"));
        searchFor(QStringLiteral("one"));
        select(4, 3);
        QCOMPARE(f.tab()->selectedText(), QStringLiteral("two"));
        QTest::keyClick(f.tab()->editor(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(findWindow()->isVisible());
        QCOMPARE(findEdit()->text(), QStringLiteral("two"));
        QCOMPARE(findEdit()->selectedText(), QStringLiteral("two"));
    }

    void findStateSurvivesTabSwitches()
    {
        openText(QStringLiteral("x needle"));
        useWindow("findNext", QStringLiteral("needle"));
        click("closeFind");
        openText(QStringLiteral("needle y"));
        QCOMPARE(f.w->EditorTabs().size(), 2);
        QTest::keyClick(f.memo(), Qt::Key_F3);
        QCOMPARE(selection(), qMakePair(0, 6));
    }

    void ctrlHTurnsFindIntoReplaceInPlace()
    {
        openText(QStringLiteral("word and word"));
        showWindow(true);
        type(replaceEdit(), QStringLiteral("kept"));
        showWindow(false);
        QVERIFY(!replaceEdit()->isVisible());
        select(0, 4);
        QTest::keyClick(f.memo(), Qt::Key_H, Qt::ControlModifier);
        QCOMPARE(findWindow()->windowTitle(), QStringLiteral("Replace"));
        QVERIFY(replaceEdit()->isVisible() && part("replace")->isVisible() && part("replaceAll")->isVisible());
        QCOMPARE(findEdit()->text(), QStringLiteral("word"));
        QCOMPARE(replaceEdit()->text(), QStringLiteral("kept"));
        click("replace"); // the selected word is replaced at once
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("kept and word"));
        QCOMPARE(selection(), qMakePair(9, 4));
        showWindow(false);
        QVERIFY(!replaceEdit()->isVisible());
    }

    void replaceWithANonMatchingSelectionOnlySearches()
    {
        openText(QStringLiteral("foo bar FOO"));
        select(4, 3);
        showWindow(true);
        type(findEdit(), QStringLiteral("foo"));
        type(replaceEdit(), QStringLiteral("X"));
        click("replace");
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("foo bar FOO"));
        QCOMPARE(selection(), qMakePair(8, 3));
        click("replace"); // FOO counts as foo
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("foo bar X"));
        QCOMPARE(selection(), qMakePair(0, 3));
        QCOMPARE(f.prompts->calls.size(), 0);
    }

    void replaceWithEmptyTextAndUndo()
    {
        openText(QStringLiteral("a-b"));
        select(1, 1);
        useWindow("replace", QStringLiteral("-"), QString());
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("ab"));
        QVERIFY(f.tab()->isDirty());
        QCOMPARE(f.w->windowTitle(), QStringLiteral("text1.txt * - Quillet"));
        QCOMPARE(f.prompts->last().text, QStringLiteral("Cannot find \"-\"."));
        f.menu({QStringLiteral("Edit"), QStringLiteral("Undo")});
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("a-b"));
    }

    void replaceAllOnACleanTab()
    {
        openText(QStringLiteral("xXx\nx"));
        useWindow("replaceAll", QStringLiteral("x"), QStringLiteral("Y"));
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("YYY\nY"));
        QCOMPARE(f.prompts->calls.size(), 1);
        QCOMPARE(f.prompts->last().caption, QStringLiteral("Replace All"));
        QCOMPARE(f.prompts->last().text, QStringLiteral("4 replacement(s) made."));
        QVERIFY(f.tab()->isDirty());
        QVERIFY(f.caption(f.tab()).startsWith(QStringLiteral("text1.txt *")));
        QCOMPARE(f.w->windowTitle(), QStringLiteral("text1.txt * - Quillet"));
        f.menu({QStringLiteral("Edit"), QStringLiteral("Undo")}); // one step takes it all back
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("xXx\nx"));
    }

    void replaceAllWithoutOccurrences()
    {
        openText(QStringLiteral("abc"));
        useWindow("replaceAll", QStringLiteral("zz"), QStringLiteral("y"));
        QCOMPARE(f.prompts->calls.size(), 1);
        QCOMPARE(f.prompts->last().text, QStringLiteral("0 replacement(s) made."));
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("abc"));
        QVERIFY(!f.tab()->isDirty());
        QCOMPARE(f.w->windowTitle(), QStringLiteral("text1.txt - Quillet"));
    }

    void blankFindTextDoesNothing()
    {
        openText(QStringLiteral("a   b"));
        showWindow(true);
        type(findEdit(), QStringLiteral("   "));
        type(replaceEdit(), QStringLiteral("x"));
        click("findNext");
        click("replace");
        click("replaceAll");
        QCOMPARE(f.prompts->calls.size(), 0);
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("a   b"));
        click("closeFind");
        QTest::keyClick(f.memo(), Qt::Key_F3); // nothing was taken: F3 opens the window
        QVERIFY(findWindow()->isVisible());
        QCOMPARE(selection(), qMakePair(0, 0));
        type(findEdit(), QStringLiteral(" b")); // spaces around a letter are searched
        click("findNext");
        QCOMPARE(selection(), qMakePair(3, 2));
    }

    // The document's text, which searches run over, follows each edit of
    // the edit's.
    void documentTextFollowsEdits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("at");
        QTest::addColumn<int>("removed");
        QTest::addColumn<QString>("inserted");
        QTest::newRow("type at start") << "Hello\nWorld" << 0 << 0 << "x";
        QTest::newRow("type at end") << "Hello\nWorld" << 11 << 0 << "Y";
        QTest::newRow("delete last character") << "Hello\nWorld" << 10 << 1 << "";
        QTest::newRow("join lines") << "Hello\nWorld" << 5 << 1 << "";
        QTest::newRow("split a line") << "Hello World" << 5 << 1 << "\n";
        QTest::newRow("replace across lines") << "ab\ncd\nef" << 1 << 5 << "XY\nZ";
        QTest::newRow("replace everything") << "ab\ncd" << 0 << 5 << "new\ntext\n";
        QTest::newRow("into empty") << "" << 0 << 0 << "abc\n";
        QTest::newRow("delete everything") << "abc\ndef" << 0 << 7 << "";
        QTest::newRow("same length") << "aaaa" << 1 << 2 << "bB";
        QTest::newRow("non-ASCII") << "café\nbar" << 3 << 1 << "É";
    }
    void documentTextFollowsEdits()
    {
        QFETCH(QString, text);
        QFETCH(int, at);
        QFETCH(int, removed);
        QFETCH(QString, inserted);
        Document document;
        TEditorTab tab(&document);
        tab.editBuffer()->setText(text);
        QCOMPARE(documentText(&tab), editText(&tab));
        QTextCursor c(tab.Memo->document());
        c.setPosition(at);
        c.setPosition(at + removed, QTextCursor::KeepAnchor);
        c.insertText(inserted);
        QCOMPARE(documentText(&tab), editText(&tab));
        tab.Memo->undo();
        QCOMPARE(documentText(&tab), editText(&tab));
        tab.editBuffer()->setText(inserted); // a whole new text, as a load puts it
        QCOMPARE(documentText(&tab), editText(&tab));
    }

    // Many edits, several between two searches, undo and redo among them.
    void documentTextFollowsRandomEdits()
    {
        QRandomGenerator random(14);
        const QString alphabet = QStringLiteral("aB c\n\u00E9-\u00A0\u2028\uFEFF");
        auto randomText = [&](int max) {
            QString t;
            for (int n = random.bounded(max + 1); n > 0; --n)
                t += alphabet[random.bounded(int(alphabet.size()))];
            return t;
        };
        Document document;
        TEditorTab tab(&document);
        tab.editBuffer()->setText(randomText(200));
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
            }
            if (random.bounded(3) == 0)
                QCOMPARE(documentText(&tab), editText(&tab));
        }
        QCOMPARE(documentText(&tab), editText(&tab));
    }

    // Text typed or typed over right after a large file was filled in, some
    // rounds of events after or none, is found by the first Find (F3 from
    // the start). The file is large enough to be filled in pieces.
    void firstFindAfterOpenSeesEditsMadeMeanwhile_data()
    {
        QTest::addColumn<int>("line");     // where the text is typed; -1: at the end
        QTest::addColumn<int>("rounds");   // of events, before the edit
        QTest::addColumn<bool>("over");    // the line's first six characters are typed over
        QTest::newRow("start") << 0 << 3 << false;
        QTest::newRow("middle") << 9000 << 3 << false;
        QTest::newRow("end") << -1 << 3 << false;
        QTest::newRow("start, no events") << 0 << 0 << false;
        QTest::newRow("over, start") << 0 << 3 << true;
        QTest::newRow("over, middle") << 9000 << 3 << true;
        QTest::newRow("over, middle, one round") << 9000 << 1 << true;
    }
    void firstFindAfterOpenSeesEditsMadeMeanwhile()
    {
        QFETCH(int, line);
        QFETCH(int, rounds);
        QFETCH(bool, over);
        openText(QStringLiteral("abc"));
        searchFor(QStringLiteral("needle")); // not there; F3 looks for it from now on
        QString text;
        for (int i = 0; i < 20000; ++i)
            text += QStringLiteral("line %1 of the filler text\n").arg(i);
        const QString path = f.file(QStringLiteral("large.txt"));
        writeBytes(path, text.toUtf8());
        f.prompts->openAnswers.append({path});
        f.menu({QStringLiteral("File"), QStringLiteral("Open...")});
        // One round of events at a time, so the rounds below are the first
        // ones after the file is whole.
        QElapsedTimer waited;
        waited.start();
        while ((f.tab()->filePath() != path || f.tab()->isLoading()) && waited.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCOMPARE(f.tab()->buffer()->text(), text);
        for (int i = 0; i < rounds; ++i)
            QCoreApplication::processEvents();
        if (line < 0) {
            QTest::keyClick(f.memo(), Qt::Key_End, Qt::ControlModifier);
        } else if (line > 0) {
            f.prompts->lineAnswers.append(line + 1);
            QTest::keyClick(f.memo(), Qt::Key_G, Qt::ControlModifier);
        }
        const int at = f.memo()->textCursor().position();
        QCOMPARE(at, line < 0 ? int(text.size()) : int(text.indexOf(QStringLiteral("line %1 ").arg(line))));
        if (over) // "line N" typed over: the length stays
            for (int i = 0; i < 6; ++i)
                QTest::keyClick(f.memo(), Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClicks(f.memo(), QStringLiteral("Needle"));
        QTest::keyClick(f.memo(), Qt::Key_Home, Qt::ControlModifier);
        f.prompts->calls.clear();
        QTest::keyClick(f.memo(), Qt::Key_F3);
        QCOMPARE(selection(), qMakePair(at, 6));
        QCOMPARE(f.prompts->calls.size(), 0); // found, no box
    }

    // Edits, undo and redo around a line long enough for the edit to hold
    // it as several blocks: the document's text, which searches run over,
    // is always the edit's.
    void documentTextFollowsEditsAroundLongLines_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed : {21u, 22u, 23u, 24u})
            QTest::addRow("seed %u", seed) << seed;
    }
    void documentTextFollowsEditsAroundLongLines()
    {
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        const QString alphabet = QStringLiteral("aB c\n\u00E9-\u00A0\u2028");
        auto randomText = [&](int length) {
            QString t;
            for (int n = length; n > 0; --n)
                t += alphabet[random.bounded(int(alphabet.size()))];
            return t;
        };
        Document document;
        TEditorTab tab(&document);
        QString start;
        for (int line = 0; line < 40; ++line)
            start += randomText(random.bounded(61)) + u'\n';
        tab.editBuffer()->setText(start + QString(9000, u'x') + u'\n' + start);
        QVERIFY(tab.Memo->document()->blockCount() > tab.buffer()->lineCount()); // the long line is in pieces
        for (int step = 0; step < 400; ++step) {
            QTextDocument *doc = tab.Memo->document();
            const int length = doc->characterCount() - 1;
            const int op = random.bounded(12);
            if (op < 5) {
                // Some edits keep the length, so a change that was missed
                // cannot be told from the length alone.
                QTextCursor c(doc);
                const int from = random.bounded(length + 1);
                const int removed = random.bounded(qMin(length - from, 12) + 1);
                c.setPosition(from);
                c.setPosition(from + removed, QTextCursor::KeepAnchor);
                insertMemoText(c, randomText(op == 4 ? removed : random.bounded(op == 0 ? 31 : 4)));
            } else if (op < 8) {
                tab.Memo->undo();
            } else if (op < 10) {
                tab.Memo->redo();
            } else {
                QCOMPARE(documentText(&tab), editText(&tab));
            }
        }
        QCOMPARE(documentText(&tab), editText(&tab));
    }

    // Replace All puts its text in as the program's own write; typing after
    // it is the user's again and marks the tab.
    void typingAfterReplaceAllMarksTheTab()
    {
        openText(QStringLiteral("xx"));
        useWindow("replaceAll", QStringLiteral("x"), QStringLiteral("y"));
        QCOMPARE(f.prompts->last().text, QStringLiteral("2 replacement(s) made."));
        f.menu({QStringLiteral("File"), QStringLiteral("Save")});
        QVERIFY(!f.tab()->isDirty());
        QCOMPARE(readBytes(f.file(QStringLiteral("text1.txt"))), QByteArray("yy"));
        QTest::keyClicks(f.memo(), QStringLiteral("z"));
        QVERIFY(f.tab()->isDirty());
        QCOMPARE(f.w->windowTitle(), QStringLiteral("text1.txt * - Quillet"));
    }
};

QTEST_MAIN(TestFindWindow)
#include "tst_findwindow.moc"
