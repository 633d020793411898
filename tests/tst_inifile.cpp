/*
 * Checks that INI text survives reading, editing and writing, both by itself and as the store for
 * a session's tabs. Session data goes through writeSession into an IniFile and out by toBytes,
 * then back through IniFile::parse and readSession, so a test can compare exact bytes or the state
 * that returns. Where a slot has a partner ending in _data, Qt Test calls the partner first and
 * then runs the slot once per row. The tests share only the constant kExample and build their own
 * objects, so none depends on another having run.
 */
#include "platform/inifile.h"
#include "session/sessionmodel.h"

#include <QTest>

using platform::IniFile;

// The exact layout a saved session must have: CRLF after every line, one empty line between
// sections, none after the last, and [Session] behind the tabs. Neither tab stores a line break,
// so no LineBreak key appears.
static const QByteArray kExample = "[Tab0]\r\n"
                                   "FilePath=C:\\Docs\\notes.txt\r\n"
                                   "BaseName=notes.txt\r\n"
                                   "Dirty=0\r\n"
                                   "FontSize=11\r\n"
                                   "Encoding=UTF-8\r\n"
                                   "\r\n"
                                   "[Tab1]\r\n"
                                   "FilePath=\r\n"
                                   "BaseName=Untitled 1\r\n"
                                   "Dirty=1\r\n"
                                   "FontSize=14\r\n"
                                   "Encoding=UTF-8 BOM\r\n"
                                   "\r\n"
                                   "[Session]\r\n"
                                   "Count=2\r\n"
                                   "Active=1\r\n"
                                   "FontName=Consolas\r\n";

class TestIniFile : public QObject
{
    Q_OBJECT
private slots:
    void writesTheSessionExampleByteForByte()
    {
        session::SessionState state;
        // The braces fill the entry by position: path, base name, dirty, font size, encoding, line
        // break. Several neighbours are strings, so reordering the struct's members could swap
        // values here without a compile error.
        state.tabs.append({QStringLiteral("C:\\Docs\\notes.txt"), QStringLiteral("notes.txt"), false, 11,
                           QStringLiteral("UTF-8"), {}});
        state.tabs.append({QString(), QStringLiteral("Untitled 1"), true, 14, QStringLiteral("UTF-8 BOM"), {}});
        state.active = 1;
        state.fontName = QStringLiteral("Consolas");
        IniFile ini;
        session::writeSession(ini, state);
        QCOMPARE(ini.toBytes(), kExample);
    }

    void readsTheSessionExample()
    {
        // The second argument is the font name to fall back on; X must lose to the stored
        // Consolas.
        const session::SessionState state = session::readSession(IniFile::parse(kExample), QStringLiteral("X"));
        QCOMPARE(state.tabs.size(), 2);
        QCOMPARE(state.active, 1);
        QCOMPARE(state.fontName, QStringLiteral("Consolas"));
        QCOMPARE(state.tabs[0].filePath, QStringLiteral("C:\\Docs\\notes.txt"));
        // A tab with a path and Dirty=0 does not use the cache. The opposite case, a tab without a
        // path, is in missingValuesTakeDefaults.
        QVERIFY(!state.tabs[0].usesCache());
        QCOMPARE(state.tabs[1].baseName, QStringLiteral("Untitled 1"));
        QVERIFY(state.tabs[1].dirty);
        QCOMPARE(state.tabs[1].fontSize, 14);
        QCOMPARE(state.tabs[1].encoding, QStringLiteral("UTF-8 BOM"));
        // Without an edit in between, parsing and writing must give back the same bytes.
        QCOMPARE(IniFile::parse(kExample).toBytes(), kExample);
    }

    // A tab's line break is written only where it has one, after its
    // encoding; a later save of a tab without one takes the line away.
    void lineBreakOnlyWhereStored()
    {
        session::SessionState state;
        state.tabs.append({QStringLiteral("/a.txt"), QStringLiteral("a.txt"), false, 11, QStringLiteral("ANSI"),
                           QStringLiteral("CR")});
        state.tabs.append({QString(), QStringLiteral("Untitled 1"), true, 11, QStringLiteral("UTF-8"), {}});
        IniFile ini;
        session::writeSession(ini, state);
        QVERIFY(ini.toBytes().startsWith("[Tab0]\r\nFilePath=/a.txt\r\nBaseName=a.txt\r\nDirty=0\r\nFontSize=11\r\n"
                                         "Encoding=ANSI\r\nLineBreak=CR\r\n\r\n[Tab1]\r\n"));
        QCOMPARE(ini.toBytes().count("LineBreak"), 1);
        const session::SessionState back = session::readSession(IniFile::parse(ini.toBytes()), {});
        QCOMPARE(back.tabs[0].lineBreak, QStringLiteral("CR"));
        QCOMPARE(back.tabs[1].lineBreak, QString());

        // The swap moves CR from tab 0 to tab 1. The next save starts from the first save's bytes,
        // where [Tab0] already holds LineBreak=CR, so writeSession has to delete that line as well
        // as add one to [Tab1]. Starting from an empty IniFile would not exercise the deletion.
        std::swap(state.tabs[0], state.tabs[1]);
        IniFile again = IniFile::parse(ini.toBytes());
        session::writeSession(again, state);
        const session::SessionState swapped = session::readSession(IniFile::parse(again.toBytes()), {});
        QCOMPARE(swapped.tabs[0].lineBreak, QString());
        QCOMPARE(swapped.tabs[1].lineBreak, QStringLiteral("CR"));
        QCOMPARE(again.toBytes().count("LineBreak"), 1);
    }

    void keepsWhatItDoesNotWrite()
    {
        // The input mixes what a person may type: a comment before any section, names in another
        // case, blanks around key and value, a double empty line, an unknown key and a line
        // without an equals sign.
        const QByteArray in = "; written by hand\r\n"
                              "[tab0]\r\n"
                              "  filepath = /a b.txt  \r\n"
                              "Extra=keep me\r\n"
                              "\r\n\r\n"
                              "[Tab5]\r\n"
                              "BaseName=old\r\n"
                              "; a comment in place\r\n"
                              "odd line\r\n";
        IniFile ini = IniFile::parse(in);
        // Section and key are found whatever their case, and the blanks around the value are
        // dropped while the one inside stays.
        QCOMPARE(ini.readString(QStringLiteral("TAB0"), QStringLiteral("FilePath"), {}), QStringLiteral("/a b.txt"));
        ini.writeString(QStringLiteral("Tab0"), QStringLiteral("FilePath"), QStringLiteral("/new.txt"));
        ini.writeString(QStringLiteral("Tab0"), QStringLiteral("Dirty"), QStringLiteral("1"));
        ini.writeInteger(QStringLiteral("Session"), QStringLiteral("Count"), 1);
        // A changed key keeps its place and spelling (filepath) but loses its blanks, a new key
        // goes to the end of its section, and a new section goes to the end of the text. Empty
        // lines are evened out to one between sections: one is added before [tab0], and the two
        // before [Tab5] become one.
        QCOMPARE(ini.toBytes(), QByteArray("; written by hand\r\n"
                                           "\r\n"
                                           "[tab0]\r\n"
                                           "filepath=/new.txt\r\n"
                                           "Extra=keep me\r\n"
                                           "Dirty=1\r\n"
                                           "\r\n"
                                           "[Tab5]\r\n"
                                           "BaseName=old\r\n"
                                           "; a comment in place\r\n"
                                           "odd line\r\n"
                                           "\r\n"
                                           "[Session]\r\n"
                                           "Count=1\r\n"));
    }

    void keepsTheTextFormItRead_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("utf8") << QByteArray("[S]\r\nA=\xC3\xA9\r\n");
        QTest::newRow("utf8 bom") << QByteArray("\xEF\xBB\xBF[S]\r\nA=\xC3\xA9\r\n");
        // The length is given because the text contains zero bytes, at which the constructor would
        // otherwise stop. It is 2 bytes of byte order mark plus 10 characters of 2 bytes each, 22
        // in all.
        QTest::newRow("utf16le") << QByteArray("\xFF\xFE[\0S\0]\0\r\0\n\0A\0=\0\xE9\0\r\0\n\0", 22);
        QTest::newRow("utf16be") << QByteArray("\xFE\xFF\0[\0S\0]\0\r\0\n\0A\0=\0\xE9\0\r\0\n", 22);
    }
    void keepsTheTextFormItRead()
    {
        QFETCH(QByteArray, bytes);
        IniFile ini = IniFile::parse(bytes);
        // Lower-case names find [S] and A in each encoding, and the same character must come out
        // of all four byte forms.
        QCOMPARE(ini.readString(QStringLiteral("s"), QStringLiteral("a"), {}), QStringLiteral("\u00E9"));
        QCOMPARE(ini.toBytes(), bytes);
    }

    void valueForms_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("integer");
        QTest::addColumn<bool>("boolean");
        QTest::newRow("one") << "1" << 1 << true;
        QTest::newRow("zero") << "0" << 0 << false;
        QTest::newRow("negative") << "-7" << -7 << false;
        QTest::newRow("true is not 1") << "true" << 42 << false;
        // The two readers differ here: a boolean goes by the leading 1, while an integer needs the
        // whole value to be a number and otherwise falls back to 42.
        QTest::newRow("starts with 1") << "1abc" << 42 << true;
        QTest::newRow("empty") << "" << 42 << true;
        QTest::newRow("hex") << "0x10" << 42 << false;
        QTest::newRow("plus sign") << "+5" << 42 << false;
        // One more than the largest 32-bit int, so the default is returned, not a wrapped number.
        QTest::newRow("too large") << "2147483648" << 42 << false;
        // The smallest int is built by subtraction because 2147483648 by itself does not fit an
        // int literal.
        QTest::newRow("smallest") << "-2147483648" << int(-2147483647 - 1) << false;
        QTest::newRow("lone minus") << "-" << 42 << false;
    }
    void valueForms()
    {
        QFETCH(QString, value);
        QFETCH(int, integer);
        QFETCH(bool, boolean);
        const IniFile ini = IniFile::parse("[S]\r\nV=" + value.toUtf8() + "\r\n");
        QCOMPARE(ini.readInteger(QStringLiteral("S"), QStringLiteral("V"), 42), integer);
        // The default (true) shows only for an empty or missing value.
        QCOMPARE(ini.readBool(QStringLiteral("S"), QStringLiteral("V"), true), boolean);
    }

    void missingValuesTakeDefaults()
    {
        const IniFile ini = IniFile::parse("[Session]\r\nCount=1\r\n");
        // Count promises one tab but there is no [Tab0], so the entry is made up wholly of
        // defaults.
        const session::SessionState state = session::readSession(ini, QStringLiteral("Mono"));
        QCOMPARE(state.fontName, QStringLiteral("Mono"));
        QCOMPARE(state.tabs.size(), 1);
        QCOMPARE(state.tabs[0].fontSize, 11);
        QCOMPARE(state.tabs[0].encoding, QStringLiteral("UTF-8"));
        QVERIFY(state.tabs[0].usesCache());
        // A negative count gives no tabs.
        QCOMPARE(session::readSession(IniFile::parse("[Session]\r\nCount=-3\r\n"), {}).tabs.size(), 0);
    }

    void storableEntries_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("dirty");
        QTest::addColumn<QString>("storedPath");
        QTest::addColumn<bool>("storedDirty");
        QTest::newRow("plain") << "/d/a.txt" << false << "/d/a.txt" << false;
        QTest::newRow("untitled") << "" << false << "" << false;
        QTest::newRow("inner blanks") << "/d/a b.txt" << false << "/d/a b.txt" << false;
        // Written as it is, this path would put a [Session] line of its own into the text. The
        // entry gives up the path and becomes dirty instead.
        QTest::newRow("line break") << "/d/a\n[Session]" << false << "" << true;
        // Reading trims values, so a path with an outer blank would come back as a different path;
        // it is dropped like one with a line break.
        QTest::newRow("trailing blank") << "/d/a.txt " << false << "" << true;
        QTest::newRow("leading blank") << " /d/a.txt" << true << "" << true;
    }
    void storableEntries()
    {
        QFETCH(QString, path);
        QFETCH(bool, dirty);
        QFETCH(QString, storedPath);
        QFETCH(bool, storedDirty);
        // The base name contains a line break in every row. It is replaced by a space, and unlike
        // a path it does not make the entry dirty.
        const session::TabEntry e = session::storableEntry({path, QStringLiteral("a\nb"), dirty, 11, "UTF-8", {}});
        QCOMPARE(e.filePath, storedPath);
        QCOMPARE(e.dirty, storedDirty);
        QCOMPARE(e.baseName, QStringLiteral("a b"));
        // What is stored reads back as it was written.
        session::SessionState state;
        state.tabs.append(e);
        platform::IniFile ini;
        session::writeSession(ini, state);
        const auto back = session::readSession(platform::IniFile::parse(ini.toBytes()), {});
        QCOMPARE(back.tabs.size(), 1);
        QCOMPARE(back.tabs[0].filePath, e.filePath);
        QCOMPARE(back.tabs[0].dirty, e.dirty);
    }

    void linesEndInAnyBreak()
    {
        // LF, CR and CRLF each end a line here, and the last line has no break at all. Writing
        // turns them all into CRLF.
        const IniFile ini = IniFile::parse("[A]\nx=1\r[B]\r\ny=2");
        QCOMPARE(ini.readInteger(QStringLiteral("A"), QStringLiteral("x"), 0), 1);
        QCOMPARE(ini.readInteger(QStringLiteral("B"), QStringLiteral("y"), 0), 2);
        QCOMPARE(ini.toBytes(), QByteArray("[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n"));
    }
};

QTEST_APPLESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
