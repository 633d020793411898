// The main window as a user meets it: menus, tabs, status bar, zoom, font
// and word wrap.
#include "windowfixture.h"

#include <QActionGroup>
#include <QFontMetricsF>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWheelEvent>

static QStringList itemTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *a : menu->actions())
        texts.append(a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

// Notes how a menu draws each of its items' check marks.
class MarkProbe : public QProxyStyle
{
public:
    QMap<QString, QStyleOptionMenuItem::CheckType> kinds;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        if (element == CE_MenuItem)
            if (auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option))
                const_cast<MarkProbe *>(this)->kinds[item->text] = item->checkType;
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

class TestShell : public QObject
{
    Q_OBJECT
    WindowFixture f;

    void typeInto(QWidget *w, const QString &text) { QTest::keyClicks(w, text); }

private slots:
    void init() { f.start(); }
    void cleanup() { f.w.reset(); }

    void menuBarAfterCreation()
    {
        QStringList bar;
        for (QAction *a : f.w->MainMenu1->actions())
            bar.append(a->text());
        QCOMPARE(bar, (QStringList{"&File", "&Edit", "&View", "F&ormat", "&Help"}));
        QCOMPARE(itemTexts(f.w->mnuFile),
                 (QStringList{"&New Tab", "&Open...", "&Save", "Save &As...", "-", "Save &All", "-", "&Print...", "-",
                              "&Close Tab", "-", "E&xit"}));
        QCOMPARE(itemTexts(f.w->mnuEdit),
                 (QStringList{"&Undo", "-", "Cu&t", "&Copy", "&Paste", "-", "Select &All", "-", "&Find...",
                              "Find &Next", "Find &Previous", "&Replace..."}));
        QCOMPARE(itemTexts(f.w->FMnuView), (QStringList{"Zoom &In", "Zoom &Out", "&Reset Zoom"}));
        QCOMPARE(itemTexts(f.w->mnuFormat), (QStringList{"&Word Wrap", "-", "&Font...", "-", "&Encoding"}));
        QCOMPARE(itemTexts(f.w->FMnuEncoding),
                 (QStringList{"UTF-8", "UTF-8 with BOM", "ANSI", "Unicode (UTF-16 LE)"}));
        QCOMPARE(itemTexts(f.w->FMnuHelp), (QStringList{"&About Quillet..."}));
        QVERIFY(f.w->mnuWordWrap->isChecked());
    }

    void shortcuts()
    {
        auto &w = *f.w;
        const QList<QPair<QAction *, QKeySequence>> table{
            {w.mnuNew, QKeySequence("Ctrl+N")},          {w.mnuOpen, QKeySequence("Ctrl+O")},
            {w.mnuSave, QKeySequence("Ctrl+S")},         {w.mnuSaveAs, QKeySequence("Ctrl+Shift+S")},
            {w.FMnuPrint, QKeySequence("Ctrl+P")},       {w.mnuCloseTab, QKeySequence("Ctrl+W")},
            {w.mnuUndo, QKeySequence("Ctrl+Z")},         {w.mnuCut, QKeySequence("Ctrl+X")},
            {w.mnuCopy, QKeySequence("Ctrl+C")},         {w.mnuPaste, QKeySequence("Ctrl+V")},
            {w.mnuSelectAll, QKeySequence("Ctrl+A")},    {w.FMnuFind, QKeySequence("Ctrl+F")},
            {w.FMnuFindNext, QKeySequence("F3")},        {w.FMnuFindPrevious, QKeySequence("Shift+F3")},
            {w.FMnuReplace, QKeySequence("Ctrl+H")},     {w.FMnuZoomOut, QKeySequence("Ctrl+-")},
            {w.FMnuZoomReset, QKeySequence("Ctrl+0")},   {w.FMnuSaveAll, QKeySequence()},
            {w.mnuExit, QKeySequence()},                 {w.mnuWordWrap, QKeySequence()},
            {w.FMnuFont, QKeySequence()},                {w.FMnuAbout, QKeySequence()},
            {w.FMnuEncUtf8, QKeySequence()},
        };
        for (const auto &[item, keys] : table)
            QVERIFY2(item->shortcut() == keys, qPrintable(item->text()));
    }

    // Each shortcut reaches its own command only: Ctrl+Shift+S is Save As,
    // never also Save.
    void shortcutsMatchExactly()
    {
        writeBytes(f.file("a.txt"), "x");
        f.w->OpenFileInTab(f.file("a.txt"));
        f.prompts->saveAnswers = {QString()};
        QTest::keyClick(f.memo(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(f.prompts->count("save"), 1);
        QTest::keyClick(f.memo(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(f.prompts->count("save"), 1); // a saved tab saves without a dialog
        QTest::keyClick(f.memo(), Qt::Key_F3, Qt::ShiftModifier);
        QVERIFY(f.w->FFindForm && f.w->FFindForm->isVisible()); // nothing searched yet: the window opens
    }

    void zoomInAnswersBothMainKeyboardForms()
    {
        QCOMPARE(f.w->FMnuZoomIn->shortcuts(), (QList<QKeySequence>{QKeySequence("Ctrl+="), QKeySequence("Ctrl++")}));
    }

    void startState()
    {
        QCOMPARE(f.w->EditorTabs().size(), 1);
        QCOMPARE(f.caption(f.tab()), QStringLiteral("Untitled 1   \u00D7"));
        QCOMPARE(f.w->windowTitle(), QStringLiteral("Untitled 1 - Quillet"));
        QCOMPARE(f.w->StatusBar1->panelText(0), QStringLiteral("Ln 1, Col 1"));
        QCOMPARE(f.w->StatusBar1->panelText(1), QStringLiteral("100%  UTF-8"));
        QCOMPARE(f.w->StatusBar1->panelText(2), QString());
        QCOMPARE(f.w->StatusBar1->panelWidth(0), 140);
        QCOMPARE(f.w->StatusBar1->panelWidth(1), 150);
        QCOMPARE(f.w->StatusBar1->panelWidth(2), 1000);
        QCOMPARE(f.w->PageControl1->tabText(1), QStringLiteral("  +  "));
        QVERIFY(f.memo()->hasFocus());
        QVERIFY(f.w->minimumSizeHint().width() < 760); // the wide panel does not widen the window
    }

    void newTabsTakeTheSmallestFreeNumber()
    {
        QTest::keyClick(f.memo(), Qt::Key_N, Qt::ControlModifier);
        QTest::keyClick(f.memo(), Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(f.names(), (QStringList{"Untitled 1", "Untitled 2", "Untitled 3"}));
        QCOMPARE(f.tab()->BaseName, QStringLiteral("Untitled 3"));
        QCOMPARE(f.w->PageControl1->indexOf(f.tab()), 2); // right in front of the plus tab
        f.w->CloseTab(f.w->EditorTabs()[1]);
        f.w->mnuNew->trigger();
        QCOMPARE(f.names(), (QStringList{"Untitled 1", "Untitled 3", "Untitled 2"}));
    }

    void aSavedFileNamedUntitledBlocksTheName()
    {
        writeBytes(f.file("untitled 1"), "x");
        f.w->OpenFileInTab(f.file("untitled 1"));
        QCOMPARE(f.names(), (QStringList{"untitled 1"}));
        f.w->mnuNew->trigger();
        QCOMPARE(f.tab()->BaseName, QStringLiteral("Untitled 2"));
    }

    void typingMarksDirtyOnce()
    {
        QSignalSpy titles(f.w.get(), &QWidget::windowTitleChanged);
        typeInto(f.memo(), QStringLiteral("a"));
        QVERIFY(f.tab()->Dirty);
        QCOMPARE(f.caption(f.tab()), QStringLiteral("Untitled 1 *   \u00D7"));
        QCOMPARE(f.w->windowTitle(), QStringLiteral("Untitled 1 * - Quillet"));
        QCOMPARE(titles.size(), 1);
        typeInto(f.memo(), QStringLiteral("bc"));
        QCOMPARE(titles.size(), 1);
        QCOMPARE(f.w->StatusBar1->panelText(0), QStringLiteral("Ln 1, Col 4"));
    }

    void loadingGuardKeepsTheTabClean()
    {
        f.w->StatusBar1->setPanelText(0, QStringLiteral("untouched"));
        f.tab()->IsLoading = true;
        setMemoText(f.memo(), QStringLiteral("loaded\ntext"));
        f.tab()->IsLoading = false;
        QVERIFY(!f.tab()->Dirty);
        QCOMPARE(f.w->StatusBar1->panelText(0), QStringLiteral("untouched"));
    }

    void statusBarFollowsCaret()
    {
        typeInto(f.memo(), QStringLiteral("ab"));
        QTest::keyClick(f.memo(), Qt::Key_Return);
        typeInto(f.memo(), QStringLiteral("cd"));
        QCOMPARE(f.w->StatusBar1->panelText(0), QStringLiteral("Ln 2, Col 3"));
        QTest::keyClick(f.memo(), Qt::Key_Left); // press and release
        QCOMPARE(f.w->StatusBar1->panelText(0), QStringLiteral("Ln 2, Col 2"));
        const QRect first = f.memo()->cursorRect(QTextCursor(f.memo()->document()));
        QTest::mouseClick(f.memo()->viewport(), Qt::LeftButton, {}, first.center() - QPoint(first.width(), 0));
        QCOMPARE(f.w->StatusBar1->panelText(0), QStringLiteral("Ln 1, Col 1"));
    }

    void editCommandsActOnTheCurrentTab()
    {
        typeInto(f.memo(), QStringLiteral("hello"));
        f.w->mnuSelectAll->trigger();
        f.w->mnuCut->trigger();
        QCOMPARE(memoText(f.memo()), QString());
        f.w->mnuPaste->trigger();
        f.w->mnuPaste->trigger();
        QCOMPARE(memoText(f.memo()), QStringLiteral("hellohello"));
        f.w->mnuSelectAll->trigger();
        f.w->mnuCopy->trigger();
        f.w->mnuNew->trigger();
        f.w->mnuPaste->trigger();
        QCOMPARE(memoText(f.memo()), QStringLiteral("hellohello"));
        f.w->mnuUndo->trigger();
        QCOMPARE(memoText(f.memo()), QString());
        QVERIFY(f.tab()->Dirty); // undo is an edit like any other
    }

    void zoomIsPerTabAndClamped()
    {
        f.w->FMnuZoomIn->trigger();
        QCOMPARE(f.tab()->FontSize, 12);
        QCOMPARE(f.memo()->font().pointSize(), 12);
        QCOMPARE(f.w->StatusBar1->panelText(1), QStringLiteral("109%  UTF-8"));
        TEditorTab *first = f.tab();
        f.w->mnuNew->trigger();
        QCOMPARE(f.tab()->FontSize, 11);
        QCOMPARE(f.w->StatusBar1->panelText(1), QStringLiteral("100%  UTF-8"));
        for (int i = 0; i < 80; ++i)
            f.w->FMnuZoomIn->trigger();
        QCOMPARE(f.w->StatusBar1->panelText(1), QStringLiteral("655%  UTF-8"));
        for (int i = 0; i < 80; ++i)
            f.w->FMnuZoomOut->trigger();
        QCOMPARE(f.w->StatusBar1->panelText(1), QStringLiteral("55%  UTF-8"));
        f.w->FMnuZoomReset->trigger();
        QCOMPARE(f.tab()->FontSize, 11);
        QCOMPARE(first->FontSize, 12);
        f.w->PageControl1->setCurrentWidget(first); // as a user's click does
        QCOMPARE(f.w->StatusBar1->panelText(1), QStringLiteral("109%  UTF-8"));
    }

    void zoomKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("typed");
        const int ctrl = Qt::ControlModifier, pad = Qt::KeypadModifier, shift = Qt::ShiftModifier;
        QTest::newRow("ctrl =") << int(Qt::Key_Equal) << ctrl << 12 << "";
        QTest::newRow("ctrl +") << int(Qt::Key_Plus) << ctrl << 12 << "";
        QTest::newRow("ctrl -") << int(Qt::Key_Minus) << ctrl << 10 << "";
        QTest::newRow("ctrl keypad +") << int(Qt::Key_Plus) << (ctrl | pad) << 12 << "";
        QTest::newRow("ctrl shift keypad +") << int(Qt::Key_Plus) << (ctrl | pad | shift) << 12 << "";
        QTest::newRow("ctrl keypad -") << int(Qt::Key_Minus) << (ctrl | pad) << 10 << "";
        QTest::newRow("keypad + types") << int(Qt::Key_Plus) << pad << 11 << "+";
        QTest::newRow("keypad - types") << int(Qt::Key_Minus) << pad << 11 << "-";
    }
    void zoomKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, size);
        QFETCH(QString, typed);
        QTest::keyClick(f.memo(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(f.tab()->FontSize, size);
        QCOMPARE(memoText(f.memo()), typed);
    }

    void ctrlWheelIsOneStepPerEvent_data()
    {
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("size");
        QTest::newRow("notch away") << 120 << 12;
        QTest::newRow("big delta") << 960 << 12;
        QTest::newRow("tiny delta") << 1 << 12;
        QTest::newRow("zero") << 0 << 10;
        QTest::newRow("toward") << -360 << 10;
    }
    void ctrlWheelIsOneStepPerEvent()
    {
        QFETCH(int, delta);
        QFETCH(int, size);
        QWidget *viewport = f.memo()->viewport();
        const QPointF at(10, 10);
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
        QCOMPARE(f.tab()->FontSize, size);
    }

    void wheelWithoutCtrlScrolls()
    {
        setMemoText(f.memo(), QStringLiteral("line\n").repeated(200));
        f.memo()->moveCursor(QTextCursor::Start);
        QScrollBar *bar = f.memo()->verticalScrollBar();
        QCOMPARE(bar->value(), 0);
        QWidget *viewport = f.memo()->viewport();
        const QPointF at(10, 10);
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
        QVERIFY(bar->value() > 0);
        QCOMPARE(f.tab()->FontSize, 11);
    }

    void fontAppliesOneFaceToAllTabs()
    {
        f.w->FMnuZoomIn->trigger();
        f.w->mnuNew->trigger();
        f.w->FMnuZoomOut->trigger();
        f.w->PageControl1->setCurrentIndex(0);
        f.prompts->fontAnswer = QStringLiteral("DejaVu Serif");
        f.w->FMnuFont->trigger();
        QCOMPARE(f.prompts->fontOffered.pointSize(), 12); // the current tab's size
        QCOMPARE(f.prompts->fontOffered.family(), QStringLiteral("Consolas"));
        QCOMPARE(f.w->FGlobalFontName, QStringLiteral("DejaVu Serif"));
        const QList<TEditorTab *> tabs = f.w->EditorTabs();
        QCOMPARE(tabs[0]->Memo->font().family(), QStringLiteral("DejaVu Serif"));
        QCOMPARE(tabs[1]->Memo->font().family(), QStringLiteral("DejaVu Serif"));
        QCOMPARE(tabs[0]->Memo->font().pointSize(), 12);
        QCOMPARE(tabs[1]->Memo->font().pointSize(), 10);
        QVERIFY(!tabs[0]->Dirty);
        f.w->mnuNew->trigger();
        QCOMPARE(f.memo()->font().family(), QStringLiteral("DejaVu Serif"));

        f.prompts->fontAnswer.clear(); // cancelled
        f.w->FMnuFont->trigger();
        QCOMPARE(f.w->FGlobalFontName, QStringLiteral("DejaVu Serif"));
    }

    void fontDialogWithoutATabOffersTheDefaultSize()
    {
        f.w->FSuppressPlus = true;
        f.w->PageControl1->setActivePage(f.w->FPlusTab);
        f.prompts->fontAnswer = QStringLiteral("DejaVu Sans Mono");
        f.w->FMnuFont->trigger();
        QCOMPARE(f.prompts->fontOffered.pointSize(), 11);
        QCOMPARE(f.w->FGlobalFontName, QStringLiteral("DejaVu Sans Mono"));
        f.w->FSuppressPlus = false;
        f.w->mnuNew->trigger(); // later tabs get the face
        QCOMPARE(f.memo()->font().family(), QStringLiteral("DejaVu Sans Mono"));
    }

    // What the user sees is a face whose letters all take the same width,
    // whatever fontconfig substitutes; the chosen name itself is kept.
    void missingFaceFallsBackToMonospace_data()
    {
        QTest::addColumn<QString>("face");
        QTest::newRow("the default face") << QString();
        QTest::newRow("a face nobody has") << QStringLiteral("No Such Face 7Q3");
    }
    void missingFaceFallsBackToMonospace()
    {
        QFETCH(QString, face);
        if (!face.isEmpty()) {
            f.prompts->fontAnswer = face;
            f.w->FMnuFont->trigger();
        }
        const QString expected = face.isEmpty() ? QStringLiteral("Consolas") : face;
        QCOMPARE(f.memo()->font().family(), expected);
        const QFontMetricsF metrics(f.memo()->font());
        QCOMPARE(metrics.horizontalAdvance(u'i'), metrics.horizontalAdvance(u'W'));
        QCOMPARE(metrics.horizontalAdvance(u'.'), metrics.horizontalAdvance(u'M'));
    }

    void wordWrapTogglesAllTabs()
    {
        f.w->mnuNew->trigger();
        f.w->mnuWordWrap->trigger();
        QVERIFY(!f.w->mnuWordWrap->isChecked());
        for (TEditorTab *t : f.w->EditorTabs()) {
            QCOMPARE(t->Memo->lineWrapMode(), QPlainTextEdit::NoWrap);
            QCOMPARE(t->Memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
            QCOMPARE(t->Memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        }
        f.w->mnuNew->trigger();
        QCOMPARE(f.memo()->lineWrapMode(), QPlainTextEdit::NoWrap);
        f.w->mnuWordWrap->trigger();
        QVERIFY(f.w->mnuWordWrap->isChecked());
        for (TEditorTab *t : f.w->EditorTabs()) {
            QCOMPARE(t->Memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
            QCOMPARE(t->Memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        }
    }

    void tabKeyTypesATab()
    {
        QTest::keyClick(f.memo(), Qt::Key_Tab);
        QCOMPARE(memoText(f.memo()), QStringLiteral("\t"));
    }

    void commandsWithoutATabDoNothing()
    {
        f.w->FSuppressPlus = true; // as while the plus tab is being handled
        f.w->PageControl1->setActivePage(f.w->FPlusTab);
        QCOMPARE(f.w->CurrentTab(), nullptr);
        f.w->UpdateWindowTitle();
        QCOMPARE(f.w->windowTitle(), QStringLiteral("Quillet"));
        f.w->mnuSave->trigger();
        f.w->FMnuZoomIn->trigger();
        f.w->mnuSelectAll->trigger();
        f.w->mnuCloseTab->trigger();
        QCOMPARE(f.prompts->calls.size(), 0);
        QCOMPARE(f.w->EditorTabs().size(), 1);
        QCOMPARE(f.w->StatusBar1->panelText(1), QStringLiteral("100%  UTF-8"));
        f.w->FSuppressPlus = false;
    }

    // Opens Format > Encoding, clicks the item with the mouse and gives the
    // items' marks afterwards, in menu order.
    void clickEncodingItem(QAction *item, QList<bool> *marks)
    {
        QMenu *menu = f.w->FMnuEncoding;
        menu->popup(f.w->mapToGlobal(QPoint(20, 20)));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        QTRY_VERIFY(!menu->isVisible());
        marks->clear();
        for (QAction *a : menu->actions())
            marks->append(a->isChecked());
    }

    void encodingItemsAreRadioItems()
    {
        QMenu *menu = f.w->FMnuEncoding;
        QActionGroup *group = f.w->FMnuEncUtf8->actionGroup();
        QVERIFY(group);
        QVERIFY(group->isExclusive());
        QCOMPARE(group->actions(), menu->actions());
        MarkProbe probe;
        menu->setStyle(&probe);
        menu->grab();
        menu->setStyle(nullptr);
        QCOMPARE(probe.kinds.size(), 4);
        for (auto kind = probe.kinds.cbegin(); kind != probe.kinds.cend(); ++kind)
            QVERIFY2(kind.value() == QStyleOptionMenuItem::Exclusive, qPrintable(kind.key()));
    }

    void encodingMarksMoveOnlyWithTheTab_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("encoding");
        QTest::newRow("UTF-8 again") << 0 << "UTF-8";
        QTest::newRow("UTF-8 with BOM") << 1 << "UTF-8 BOM";
        QTest::newRow("ANSI") << 2 << "ANSI";
        QTest::newRow("UTF-16 LE") << 3 << "UTF-16 LE";
    }

    // Every mark change made by a click comes from the refresh after the tab's
    // encoding changed, and none when there is no tab to change.
    void encodingMarksMoveOnlyWithTheTab()
    {
        QFETCH(int, tag);
        QFETCH(QString, encoding);
        QAction *item = f.w->FMnuEncoding->actions().at(tag);
        QList<bool> expected{false, false, false, false};
        expected[tag] = true;

        // The last change of each mark, and whether it came before the tab had
        // the new encoding.
        QMap<QString, bool> changedEarly;
        for (QAction *a : f.w->FMnuEncoding->actions())
            connect(a, &QAction::toggled, this,
                    [&, a] { changedEarly[a->text()] = f.tab() && f.tab()->Encoding != encoding; });
        QList<bool> marks;
        clickEncodingItem(item, &marks);
        QCOMPARE(marks, expected);
        QCOMPARE(f.tab()->Encoding, encoding);
        for (auto last = changedEarly.cbegin(); last != changedEarly.cend(); ++last)
            QVERIFY2(!last.value(), qPrintable(last.key() + QStringLiteral(" was last marked by the click itself")));

        f.w->FSuppressPlus = true; // no current tab, as while the plus tab is being handled
        f.w->PageControl1->setActivePage(f.w->FPlusTab);
        QAction *other = f.w->FMnuEncoding->actions().at((tag + 1) % 4);
        clickEncodingItem(other, &marks);
        QCOMPARE(marks, expected);
        f.w->FSuppressPlus = false;
    }

    // The window takes the keypad's zoom keys itself: the menu's Ctrl++ and
    // Ctrl+- never fire for them, so no second step can follow.
    void keypadZoomKeysBypassTheMenu()
    {
        QSignalSpy zoomIn(f.w->FMnuZoomIn, &QAction::triggered);
        QSignalSpy zoomOut(f.w->FMnuZoomOut, &QAction::triggered);
        QTest::keyClick(f.memo(), Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
        QTest::keyClick(f.memo(), Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
        QTest::keyClick(f.memo(), Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
        QCOMPARE(f.tab()->FontSize, 12);
        QCOMPARE(zoomIn.count() + zoomOut.count(), 0);
    }
};

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
