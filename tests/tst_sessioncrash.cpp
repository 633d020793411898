// A session save cut short at every file operation, by a crash or by a
// failing write: the next start must find either the last committed session
// or the new one, every tab with its own text under its own name and path.
#include "files/safewrite.h"
#include "windowfixture.h"

struct TabState
{
    QString name;
    QString path;
    QString text;
    bool dirty = false;
    bool operator==(const TabState &o) const
    {
        return name == o.name && path == o.path && text == o.text && dirty == o.dirty;
    }
};

static QList<TabState> tabsOf(const TfrmMain *w)
{
    QList<TabState> list;
    for (TEditorTab *t : w->EditorTabs())
        list.append({t->baseName(), t->filePath(), t->buffer()->text(), t->isDirty()});
    return list;
}

static QString describe(const QList<TabState> &tabs)
{
    QStringList parts;
    for (const TabState &t : tabs)
        parts.append(QStringLiteral("%1|%2|%3 chars|%4").arg(t.name, t.path).arg(t.text.size()).arg(t.dirty));
    return parts.join(QStringLiteral("; "));
}

class TestSessionCrash : public QObject
{
    Q_OBJECT
    WindowFixture f;
    QList<TabState> committed, wanted;

    void type(const QString &name, const QString &text)
    {
        f.clickTab(f.tabNamed(name));
        f.memo()->moveCursor(QTextCursor::End);
        f.memo()->insertPlainText(text);
    }

    // Commits [Untitled 1, X.txt *, Untitled 2, Z.txt]; then closes X.txt,
    // edits Untitled 2 (which moves up), adds Untitled 3 and leaves
    // Untitled 1 as it was.
    void buildSessions()
    {
        f.start();
        writeBytes(f.file("X.txt"), "X on disk");
        writeBytes(f.file("Z.txt"), "Z on disk");
        type(QStringLiteral("Untitled 1"), QStringLiteral("my note"));
        f.w->OpenFileInTab(f.file("X.txt"));
        type(QStringLiteral("X.txt"), QStringLiteral(" and unsaved X"));
        f.menu({"File", "New Tab"});
        type(QStringLiteral("Untitled 2"), QString(100000, u'y'));
        f.w->OpenFileInTab(f.file("Z.txt"));
        QVERIFY(f.w->SaveSession());
        committed = tabsOf(f.w.get());

        f.prompts->askAnswers = {QMessageBox::No}; // do not save X.txt
        f.clickTab(f.tabNamed(QStringLiteral("X.txt")));
        f.menu({"File", "Close Tab"});
        type(QStringLiteral("Untitled 2"), QStringLiteral("\nmore Y"));
        f.menu({"File", "New Tab"});
        type(QStringLiteral("Untitled 3"), QStringLiteral("fresh"));
        wanted = tabsOf(f.w.get());
        QCOMPARE(wanted.size(), 4);
    }

    // Restores into a fresh window twice (the second time after a normal
    // close), which must give the same tabs.
    QList<TabState> restoreTwice()
    {
        f.w.reset(); // nothing more is written, as after a crash
        f.start({}, true);
        const QList<TabState> first = tabsOf(f.w.get());
        f.closeWindow();
        f.start({}, true);
        const QList<TabState> second = tabsOf(f.w.get());
        if (!(first == second))
            qWarning("second start differs: %s", qPrintable(describe(second)));
        return first == second ? first : QList<TabState>();
    }

    static bool partOf(const TabState &t, const QList<TabState> &a, const QList<TabState> &b)
    {
        return a.contains(t) || b.contains(t);
    }

private slots:
    void cleanup()
    {
        files::injectFault(files::FaultKind::None, 0);
        f.w.reset();
    }

    // A timer save: all of the new session or nothing of it.
    void everyCutGivesOneWholeSession_data()
    {
        QTest::addColumn<bool>("crash");
        QTest::newRow("process dies") << true;
        QTest::newRow("write fails (full disk)") << false;
    }
    void everyCutGivesOneWholeSession()
    {
        QFETCH(bool, crash);
        int newSessions = 0, oldSessions = 0;
        for (int k = crash ? 0 : 1;; ++k) {
            buildSessions();
            files::injectFault(crash ? files::FaultKind::StopAfter : files::FaultKind::FailAt, k);
            f.w->SaveSession();
            const bool cut = files::fileOperationCount() >= k;
            files::injectFault(files::FaultKind::None, 0);
            const QList<TabState> back = restoreTwice();
            QVERIFY2(back == committed || back == wanted,
                     qPrintable(QStringLiteral("k=%1: %2").arg(k).arg(describe(back))));
            (back == wanted ? newSessions : oldSessions)++;
            if (!cut)
                break;
        }
        qInfo("%d cut points: %d gave the last committed session, %d the new one", oldSessions + newSessions,
              oldSessions, newSessions);
        QVERIFY(newSessions > 0);
        QVERIFY(oldSessions > 0);
    }

    // At close every tab that fits is kept: each tab comes back with its
    // last committed state or its new one, and none of the committed
    // session's open tabs is missing.
    void closingKeepsWhatFits_data() { everyCutGivesOneWholeSession_data(); }
    void closingKeepsWhatFits()
    {
        QFETCH(bool, crash);
        for (int k = crash ? 0 : 1;; ++k) {
            buildSessions();
            files::injectFault(crash ? files::FaultKind::StopAfter : files::FaultKind::FailAt, k);
            QString error;
            const bool saved = f.w->SaveSession(&error, true);
            const bool cut = files::fileOperationCount() >= k;
            files::injectFault(files::FaultKind::None, 0);
            QVERIFY(saved || !error.isEmpty());
            const QList<TabState> back = restoreTwice();
            const QString shown = QStringLiteral("k=%1: %2").arg(k).arg(describe(back));
            if (!(back == committed)) {
                for (const TabState &t : back)
                    QVERIFY2(partOf(t, committed, wanted), qPrintable(shown));
                for (const TabState &t : wanted)
                    if (t.name != QStringLiteral("Untitled 3"))
                        QVERIFY2(std::any_of(back.cbegin(), back.cend(),
                                             [&](const TabState &b) { return b.name == t.name; }),
                                 qPrintable(shown));
            }
            if (!cut)
                break;
        }
    }
};

QTEST_MAIN(TestSessionCrash)
#include "tst_sessioncrash.moc"
