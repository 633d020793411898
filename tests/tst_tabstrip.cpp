// The tab strip: the plus tab, closing by menu, middle click and the close
// mark, the save question, and which tab comes next.
#include "windowfixture.h"

#include <QPointer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QMenu>
#include <QToolButton>
#include <QUrl>

// Takes the URLs the program asks the desktop to open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls.append(url); }
};

#include "tabs/documentlist.h"

class TestTabStrip : public QObject
{
    Q_OBJECT
    WindowFixture f;

    QTabBar *bar() const { return f.tabBar(); }
    QRect rectOf(TEditorTab *t) const { return bar()->tabRect(f.indexOf(t)); }
    int right(TEditorTab *t) const { return rectOf(t).x() + rectOf(t).width(); }
    void press(Qt::MouseButton button, const QPoint &at) { QTest::mousePress(bar(), button, {}, at); QTest::mouseRelease(bar(), button, {}, at); }
    // Three clean tabs: Untitled 1, 2, 3.
    QList<TEditorTab *> three()
    {
        f.menu({"File", "New Tab"});
        f.menu({"File", "New Tab"});
        return f.w->EditorTabs();
    }

    // The tab's menu, as a right click on its caption opens it.
    QMenu *tabMenu(int index)
    {
        const QPoint at = bar()->tabRect(index).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, bar()->mapToGlobal(at));
        QApplication::sendEvent(bar(), &event);
        return f.w->findChild<QMenu *>(QStringLiteral("tabMenu"));
    }
    void choose(int index, const QString &item)
    {
        QMenu *menu = tabMenu(index);
        QVERIFY(menu);
        QAction *found = nullptr;
        for (QAction *a : menu->actions())
            if (QString(a->text()).remove(u'&') == item)
                found = a;
        QVERIFY2(found && found->isEnabled(), qPrintable(item));
        found->trigger();
        menu->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Drags the tab at `from` with the mouse to where the tab at `to` is.
    void drag(int from, int to)
    {
        const QPoint start = bar()->tabRect(from).center() - QPoint(bar()->tabRect(from).width() / 4, 0);
        const QPoint end = bar()->tabRect(to).center();
        QTest::mousePress(bar(), Qt::LeftButton, {}, start);
        const int steps = 12;
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(bar(), start + (end - start) * i / steps, 10);
        QTest::mouseRelease(bar(), Qt::LeftButton, {}, end, 10);
    }
    QStringList storedNames() const
    {
        QStringList names;
        for (const QByteArray &line : readBytes(f.folders->sessionDir() + "session.ini").split('\n'))
            if (line.startsWith("BaseName="))
                names.append(QString::fromUtf8(line.mid(9).trimmed()));
        return names;
    }

private slots:
    void init() { f.start(); }
    void cleanup() { f.w.reset(); }

    void clickingThePlusTabMakesATab()
    {
        const int plus = f.plusIndex();
        QTest::mouseClick(bar(), Qt::LeftButton, {}, bar()->tabRect(plus).center());
        QCOMPARE(f.names(), (QStringList{"Untitled 1", "Untitled 2"}));
        QCOMPARE(f.tab()->baseName(), QStringLiteral("Untitled 2"));
        QCOMPARE(f.plusIndex(), 2);
        QCOMPARE(f.w->windowTitle(), QStringLiteral("Untitled 2 - Quillet"));
    }

    void selectingThePlusTabByKeyboardMakesATab()
    {
        bar()->setFocus();
        QTest::keyClick(bar(), Qt::Key_Right);
        QCOMPARE(f.names(), (QStringList{"Untitled 1", "Untitled 2"}));
        QCOMPARE(f.tabControl()->currentWidget(), f.tab());
    }

    void middleClickClosesAnInactiveCleanTab()
    {
        const auto tabs = three();
        QTest::mouseClick(bar(), Qt::MiddleButton, {}, rectOf(tabs[0]).center());
        QCOMPARE(f.names(), (QStringList{"Untitled 2", "Untitled 3"}));
        QCOMPARE(f.tab(), tabs[2]);
        QCOMPARE(f.prompts->calls.size(), 0);
    }

    // A closed tab's document stays as long as the tab does, then goes; the
    // other documents stay, in tab order.
    void aClosedTabsDocumentGoesAfterItsTab()
    {
        const auto tabs = three();
        const QPointer<Document> document = tabs[1]->doc();
        QStringList gone;
        connect(tabs[1], &QObject::destroyed, this, [&gone] { gone.append(QStringLiteral("tab")); });
        connect(document, &QObject::destroyed, this, [&gone] { gone.append(QStringLiteral("document")); });
        QTest::mouseClick(bar(), Qt::MiddleButton, {}, rectOf(tabs[1]).center());
        QCOMPARE(f.w->findChild<DocumentList *>()->documents(), (QList<Document *>{tabs[0]->doc(), tabs[2]->doc()}));
        QTRY_VERIFY(!document);
        QCOMPARE(gone, (QStringList{QStringLiteral("tab"), QStringLiteral("document")}));
    }

    void dirtyTabAsksAndCancelKeepsIt()
    {
        QTest::keyClicks(f.memo(), QStringLiteral("keep"));
        f.prompts->askAnswers = {QMessageBox::Cancel};
        QTest::mouseClick(bar(), Qt::MiddleButton, {}, rectOf(f.tab()).center());
        QCOMPARE(f.prompts->last().caption, QStringLiteral("Quillet"));
        QCOMPARE(f.prompts->last().text, QStringLiteral("Save changes to \"Untitled 1\"?"));
        QCOMPARE(f.prompts->last().defaultButton, QMessageBox::Yes); // Enter saves
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("keep"));
        QVERIFY(f.tab()->isDirty());
        f.menu({"File", "Close Tab"}); // no answer scripted: Esc
        QCOMPARE(f.names(), (QStringList{"Untitled 1"}));
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("keep"));
    }

    void answerNoDropsTheChanges()
    {
        writeBytes(f.file("a.txt"), "disk");
        f.w->OpenFileInTab(f.file("a.txt"));
        QTest::keyClicks(f.memo(), QStringLiteral("typed"));
        f.prompts->askAnswers = {QMessageBox::No};
        QTest::keyClick(f.memo(), Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(readBytes(f.file("a.txt")), QByteArray("disk"));
        QCOMPARE(f.names(), (QStringList{"Untitled 1"}));
        QVERIFY(!f.tab()->isDirty());
    }

    void answerYesSavesFirst()
    {
        QTest::keyClicks(f.memo(), QStringLiteral("text"));
        f.prompts->askAnswers = {QMessageBox::Yes};
        f.menu({"File", "Close Tab"}); // the save dialog is cancelled
        QCOMPARE(f.prompts->count("save"), 1);
        QVERIFY(f.tab()->isDirty());
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("text"));

        f.prompts->askAnswers = {QMessageBox::Yes};
        f.prompts->saveAnswers = {f.file("saved.txt")};
        f.menu({"File", "Close Tab"});
        QCOMPARE(readBytes(f.file("saved.txt")), QByteArray("text"));
        QCOMPARE(f.names(), (QStringList{"Untitled 1"}));
        QVERIFY(f.tab()->buffer()->text().isEmpty());
    }

    void closeMarkZoneIsTheRightmost22Pixels()
    {
        const auto tabs = three();
        const int y = rectOf(tabs[0]).center().y();
        press(Qt::LeftButton, QPoint(right(tabs[0]) - 23, y));
        QCOMPARE(f.w->EditorTabs().size(), 3);
        QCOMPARE(f.tab(), tabs[0]); // only selected
        press(Qt::LeftButton, QPoint(right(tabs[1]) - 22, y));
        QCOMPARE(f.names(), (QStringList{"Untitled 1", "Untitled 3"}));
        QCOMPARE(f.tab(), tabs[0]); // the active tab stays
        press(Qt::LeftButton, QPoint(right(tabs[2]) - 1, y));
        QCOMPARE(f.names(), (QStringList{"Untitled 1"}));
    }

    void thePlusTabNeverCloses()
    {
        const QRect plus = bar()->tabRect(f.plusIndex());
        QTest::mouseClick(bar(), Qt::MiddleButton, {}, plus.center());
        QCOMPARE(f.names(), (QStringList{"Untitled 1"}));
        emit f.tabControl()->tabCloseRequested(f.plusIndex()); // the close-button event the window is bound to
        QCOMPARE(f.plusIndex(), 1);
    }

    void rightButtonDoesNothing()
    {
        const auto tabs = three();
        press(Qt::RightButton, QPoint(right(tabs[0]) - 2, rectOf(tabs[0]).center().y()));
        QCOMPARE(f.w->EditorTabs().size(), 3);
    }

    void neighbourRules()
    {
        auto tabs = three();
        f.w->CloseTab(tabs[2]); // the rightmost active: its left neighbour follows
        QCOMPARE(f.tab(), tabs[1]);
        f.menu({"File", "New Tab"});
        tabs = f.w->EditorTabs();
        f.clickTab(tabs[1]);
        f.w->CloseTab(tabs[1]); // the middle one active: its right neighbour follows
        QCOMPARE(f.tab(), tabs[2]);
        QCOMPARE(f.w->windowTitle(), tabs[2]->baseName() + QStringLiteral(" - Quillet"));
    }

    void closingTheLastTabLeavesAFreshOne()
    {
        QTest::keyClicks(f.memo(), QStringLiteral("x"));
        f.prompts->askAnswers = {QMessageBox::No};
        f.menu({"File", "Close Tab"});
        QCOMPARE(f.names(), (QStringList{"Untitled 1"}));
        QVERIFY(!f.tab()->isDirty());
        QCOMPARE(f.tabBar()->count(), 2);
        QCOMPARE(f.w->windowTitle(), QStringLiteral("Untitled 1 - Quillet"));
    }

    // Closing a tab picks the next one without making a tab of the plus;
    // afterwards the plus tab works again.
    void plusTabWorksAfterAClose_data()
    {
        QTest::addColumn<int>("tabsBefore");
        QTest::newRow("one of two") << 2;
        QTest::newRow("the only tab") << 1;
    }
    void plusTabWorksAfterAClose()
    {
        QFETCH(int, tabsBefore);
        if (tabsBefore == 2)
            f.menu({"File", "New Tab"});
        QTest::keyClick(f.memo(), Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(f.w->EditorTabs().size(), 1);
        const int plus = f.plusIndex();
        QTest::mouseClick(bar(), Qt::LeftButton, {}, bar()->tabRect(plus).center());
        QCOMPARE(f.w->EditorTabs().size(), 2);
        QCOMPARE(f.tabControl()->currentWidget(), f.w->EditorTabs().last());
    }

    // From the first of three tabs, each press of the key; the plus tab is
    // never chosen (it would make a fourth tab), and the edit has the focus.
    void tabKeysGoRoundTheEditorTabs_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QList<int>>("visits");
        const int ctrl = Qt::ControlModifier;
        const int ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
        QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << ctrl << QList<int>{1, 2, 0, 1};
        QTest::newRow("Ctrl+PageDown") << int(Qt::Key_PageDown) << ctrl << QList<int>{1, 2, 0, 1};
        QTest::newRow("Ctrl+Shift+Tab") << int(Qt::Key_Backtab) << ctrlShift << QList<int>{2, 1, 0, 2};
        QTest::newRow("Ctrl+Shift+Tab as Tab") << int(Qt::Key_Tab) << ctrlShift << QList<int>{2, 1, 0, 2};
        QTest::newRow("Ctrl+PageUp") << int(Qt::Key_PageUp) << ctrl << QList<int>{2, 1, 0, 2};
    }
    void tabKeysGoRoundTheEditorTabs()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QList<int>, visits);
        const auto tabs = three();
        f.clickTab(tabs[0]);
        for (int expected : visits) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            QCOMPARE(f.tab(), tabs[expected]);
            QVERIFY(f.memo()->hasFocus());
            QCOMPARE(f.title(), tabs[expected]->baseName() + QStringLiteral(" - Quillet"));
        }
        QCOMPARE(f.w->EditorTabs(), tabs);
        QCOMPARE(tabs[0]->buffer()->text(), QString()); // no key reached an edit as text
    }

    // Alt+n goes to the n-th tab; past the last one nothing moves, and Alt+9
    // is always the last tab.
    void altNumberGoesToThatTab_data()
    {
        QTest::addColumn<int>("tabCount");
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("expected"); // -1: the second tab stays current
        QTest::newRow("Alt+1") << 4 << 1 << 0;
        QTest::newRow("Alt+3") << 4 << 3 << 2;
        QTest::newRow("Alt+4 of 4") << 4 << 4 << 3;
        QTest::newRow("Alt+5 of 4") << 4 << 5 << -1;
        QTest::newRow("Alt+9 of 4") << 4 << 9 << 3;
        QTest::newRow("Alt+8 of 11") << 11 << 8 << 7;
        QTest::newRow("Alt+9 of 11") << 11 << 9 << 10;
    }
    void altNumberGoesToThatTab()
    {
        QFETCH(int, tabCount);
        QFETCH(int, number);
        QFETCH(int, expected);
        while (f.w->EditorTabs().size() < tabCount)
            f.menu({"File", "New Tab"});
        const auto tabs = f.w->EditorTabs();
        f.clickTab(tabs[1]);
        QTest::keyClick(f.memo(), Qt::Key(Qt::Key_0 + number), Qt::AltModifier);
        QCOMPARE(f.tab(), tabs[expected < 0 ? 1 : expected]);
        QVERIFY(f.memo()->hasFocus());
        QCOMPARE(f.w->EditorTabs(), tabs);
    }

    // More tabs than the strip holds: it scrolls, the plus button stands at
    // its right end inside the window, and the current tab is in view.
    void thePlusStaysReachableWhenTabsOverflow()
    {
        f.w->resize(480, 400);
        auto *plus = f.tabControl()->findChild<QToolButton *>(QStringLiteral("plusButton"));
        QVERIFY(plus);
        QVERIFY(!plus->isVisible());
        QVERIFY(bar()->isTabVisible(f.plusIndex()));
        while (f.w->EditorTabs().size() < 14)
            f.menu({"File", "New Tab"});
        QTRY_VERIFY(plus->isVisible());
        QCOMPARE(f.plusIndex(), bar()->count() - 1); // the plus tab stays the last tab, for the arrows' sake
        const QRect plusAt(plus->mapTo(f.w.get(), QPoint()), plus->size());
        QVERIFY(f.w->rect().contains(plusAt));
        auto inView = [&](TEditorTab *t) {
            const QRect r = rectOf(t);
            return r.left() >= 0 && r.right() < bar()->width();
        };
        QVERIFY(inView(f.tab()));

        QTest::mouseClick(plus, Qt::LeftButton);
        QCOMPARE(f.w->EditorTabs().size(), 15);
        QCOMPARE(f.tab(), f.w->EditorTabs().last());
        QTRY_VERIFY(inView(f.tab()));
        QTest::keyClick(f.memo(), Qt::Key_1, Qt::AltModifier);
        QCOMPARE(f.tab(), f.w->EditorTabs().first());
        QTRY_VERIFY(inView(f.tab()));
        QTest::keyClick(f.memo(), Qt::Key_PageUp, Qt::ControlModifier); // wraps to the last
        QCOMPARE(f.tab(), f.w->EditorTabs().last());
        QTRY_VERIFY(inView(f.tab()));

        while (f.w->EditorTabs().size() > 2)
            f.menu({"File", "Close Tab"});
        QTRY_VERIFY(!plus->isVisible());
        QVERIFY(bar()->isTabVisible(f.plusIndex())); // the plus tab is back at the end
        QCOMPARE(f.plusIndex(), 2);
    }

    // The close mark of a tab lights up as a button under the mouse, over
    // exactly the area where a press closes the tab; the plus tab has none.
    void closeMarkShowsItIsAButton()
    {
        const auto tabs = three();
        const QRect r = rectOf(tabs[1]);
        const QRect zone(r.right() - 21, r.top(), 22, r.height());
        auto zoneImage = [&] { return bar()->grab(zone).toImage(); };
        QTest::mouseMove(bar(), QPoint(r.left() + 4, r.center().y()));
        const QImage plain = zoneImage();
        QTest::mouseMove(bar(), zone.center());
        QTRY_VERIFY(zoneImage() != plain);
        QTest::mouseMove(bar(), QPoint(zone.left() - 2, zone.center().y())); // just left of the area
        QTRY_COMPARE(zoneImage(), plain);
        const QRect plusRect = bar()->tabRect(f.plusIndex());
        const QRect plusZone(plusRect.right() - 21, plusRect.top(), 22, plusRect.height());
        QTest::mouseMove(bar(), QPoint(plusRect.left() + 2, plusRect.center().y()));
        const QImage plusPlain = bar()->grab(plusZone).toImage();
        QTest::mouseMove(bar(), plusZone.center());
        QTest::qWait(50);
        QCOMPARE(bar()->grab(plusZone).toImage(), plusPlain);
        press(Qt::LeftButton, zone.center()); // and a press there closes
        QCOMPARE(f.w->EditorTabs().size(), 2);
    }
    // With more tabs than fit, the strip's arrows scroll both ways as far as
    // there are tabs, and bring back the active tab from either side.
    void theOverflowArrowsWorkBothWays()
    {
        f.w->resize(480, 400);
        while (f.w->EditorTabs().size() < 14)
            f.menu({"File", "New Tab"});
        QToolButton *left = bar()->findChild<QToolButton *>(QStringLiteral("ScrollLeftButton"));
        QToolButton *right = bar()->findChild<QToolButton *>(QStringLiteral("ScrollRightButton"));
        QVERIFY(left && right);
        auto inView = [&](TEditorTab *t) {
            const QRect r = rectOf(t);
            return r.left() >= 0 && r.right() <= qMin(left->x(), right->x());
        };
        const QList<TEditorTab *> tabs = f.w->EditorTabs();
        QTest::keyClick(f.memo(), Qt::Key_1, Qt::AltModifier);
        QTRY_VERIFY(inView(tabs.first()));
        QVERIFY(!inView(tabs.last()));
        QVERIFY(right->isVisible());
        QVERIFY(right->isEnabled()); // tabs are hidden to the right
        for (int clicks = 0; right->isEnabled() && clicks < 50; ++clicks)
            QTest::mouseClick(right, Qt::LeftButton);
        QVERIFY(inView(tabs.last()));
        QVERIFY(!inView(f.tab()));
        QVERIFY(left->isEnabled());
        for (int clicks = 0; left->isEnabled() && clicks < 50; ++clicks)
            QTest::mouseClick(left, Qt::LeftButton);
        QVERIFY(inView(tabs.first())); // the active one, back from the left

        QTest::keyClick(f.memo(), Qt::Key_9, Qt::AltModifier);
        QTRY_VERIFY(inView(tabs.last()));
        for (int clicks = 0; left->isEnabled() && clicks < 50; ++clicks)
            QTest::mouseClick(left, Qt::LeftButton);
        QVERIFY(!inView(tabs.last()));
        QVERIFY(right->isEnabled());
        for (int clicks = 0; right->isEnabled() && clicks < 50; ++clicks)
            QTest::mouseClick(right, Qt::LeftButton);
        QVERIFY(inView(tabs.last())); // the active one, back from the right
    }

    // A tab dragged along the strip takes its new place, the plus tab stays
    // last, and the store keeps the new order.
    void dragReordersTheTabs()
    {
        const auto tabs = three();
        drag(0, 2);
        QCOMPARE(f.names(), (QStringList{"Untitled 2", "Untitled 3", "Untitled 1"}));
        QCOMPARE(f.plusIndex(), 3);
        drag(2, 0);
        QCOMPARE(f.names(), (QStringList{"Untitled 1", "Untitled 2", "Untitled 3"}));
        drag(1, 3); // onto the plus tab: as far as the last place
        QCOMPARE(f.names(), (QStringList{"Untitled 1", "Untitled 3", "Untitled 2"}));
        QCOMPARE(f.plusIndex(), 3);
        f.closeWindow();
        QCOMPARE(storedNames(), (QStringList{"Untitled 1", "Untitled 3", "Untitled 2"}));
    }

    // The plus tab cannot be dragged: a press on it makes a tab, as always,
    // and the mouse moving on moves nothing.
    void thePlusTabStaysWhereItIs()
    {
        three();
        drag(3, 0);
        QCOMPARE(f.names(), (QStringList{"Untitled 1", "Untitled 2", "Untitled 3", "Untitled 4"}));
        QCOMPARE(f.plusIndex(), 4);
    }

    void theTabMenu()
    {
        const QString file = f.file("named.txt");
        writeBytes(file, "x");
        f.w->OpenFileInTab(file);
        f.menu({"File", "New Tab"});
        QMenu *menu = tabMenu(0);
        QVERIFY(menu);
        QCOMPARE(menuTexts(menu), (QStringList{"&Close", "Close &Others", "Close Tabs to the &Right", "-", "Copy &Path",
                                               "Open Containing &Folder"}));
        QList<bool> enabled;
        for (QAction *a : menu->actions())
            enabled.append(a->isEnabled());
        QCOMPARE(enabled, (QList<bool>{true, true, true, true, true, true}));
        menu->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        menu = tabMenu(1); // untitled and last: no path, nothing to its right
        QVERIFY(menu);
        enabled.clear();
        for (QAction *a : menu->actions())
            enabled.append(a->isEnabled());
        QCOMPARE(enabled, (QList<bool>{true, true, false, true, false, false}));
        menu->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!tabMenu(f.plusIndex())); // the plus tab has none

        choose(0, QStringLiteral("Copy Path"));
        QCOMPARE(QGuiApplication::clipboard()->text(), file);
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        choose(0, QStringLiteral("Open Containing Folder"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(f.folders->path())});
        choose(1, QStringLiteral("Close"));
        QCOMPARE(f.names(), QStringList{"named.txt"});
        QCOMPARE(f.prompts->calls.size(), 0);
    }

    // Close Others and Close Tabs to the Right ask about each unsaved tab in
    // turn; Cancel keeps that tab and every one after it.
    void closeOthersAndToTheRight()
    {
        for (int i = 0; i < 4; ++i)
            f.menu({"File", "New Tab"});
        QCOMPARE(f.names(), (QStringList{"Untitled 1", "Untitled 2", "Untitled 3", "Untitled 4", "Untitled 5"}));
        f.clickTab(3);
        QTest::keyClicks(f.memo(), QStringLiteral("unsaved"));
        choose(1, QStringLiteral("Close Tabs to the Right")); // Untitled 4 asks: Cancel
        QCOMPARE(f.prompts->count("ask"), 1);
        QCOMPARE(f.names(), (QStringList{"Untitled 1", "Untitled 2", "Untitled 4", "Untitled 5"}));
        f.prompts->askAnswers = {QMessageBox::No};
        choose(1, QStringLiteral("Close Tabs to the Right"));
        QCOMPARE(f.names(), (QStringList{"Untitled 1", "Untitled 2"}));
        QCOMPARE(f.tab(), f.tabNamed("Untitled 2"));
        f.menu({"File", "New Tab"});
        choose(1, QStringLiteral("Close Others"));
        QCOMPARE(f.names(), QStringList{"Untitled 2"});
        QCOMPARE(f.tab(), f.tabNamed("Untitled 2"));
        QCOMPARE(f.prompts->count("ask"), 2);
    }

};

QTEST_MAIN(TestTabStrip)
#include "tst_tabstrip.moc"
