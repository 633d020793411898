#include "platform/asciicase.h"
#include "platform/textlines.h"
#include "search/textsearch.h"

#include <QRandomGenerator>
#include <QTest>

using namespace search;

// Replace All exactly as the window's loop is described: remove, insert,
// search again behind the insertion, on the whole string each time.
static ReplaceResult referenceReplaceAll(QString hay, const QString &find, const QString &repl, bool matchCase)
{
    ReplaceResult r;
    QString h = matchCase ? hay : platform::foldAscii(hay);
    const QString n = matchCase ? find : platform::foldAscii(find);
    qsizetype pos = h.indexOf(n);
    while (pos >= 0) {
        hay.remove(pos, find.size());
        hay.insert(pos, repl);
        h.remove(pos, find.size());
        h.insert(pos, matchCase ? repl : platform::foldAscii(repl));
        ++r.count;
        pos = h.indexOf(n, pos + repl.size());
    }
    r.text = hay;
    return r;
}

class TestTextSearch : public QObject
{
    Q_OBJECT
private slots:
    void findInText_data()
    {
        QTest::addColumn<QString>("hay");
        QTest::addColumn<QString>("needle");
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<int>("found");
        QTest::newRow("forward from 0") << "abcabc" << "abc" << 0 << true << true << 1;
        QTest::newRow("forward from 3") << "abcabc" << "abc" << 3 << true << true << 4;
        QTest::newRow("forward wraps") << "abcabc" << "abc" << 6 << true << true << 1;
        QTest::newRow("forward inside match skips it") << "abcabc" << "abc" << 1 << true << true << 4;
        QTest::newRow("overlap forward") << "aaaa" << "aa" << 2 << true << true << 3;
        QTest::newRow("backward before start") << "xx" << "x" << 1 << false << true << 1;
        QTest::newRow("backward wraps") << "xx" << "x" << 0 << false << true << 2;
        QTest::newRow("backward from end") << "cbc" << "c" << 3 << false << true << 3;
        QTest::newRow("backward overlapping") << "aaaa" << "aa" << 2 << false << true << 2;
        QTest::newRow("backward overlapping 2") << "aaaa" << "aa" << 1 << false << true << 1;
        QTest::newRow("backward wraps to last overlap") << "aaaa" << "aa" << 0 << false << true << 3;
        QTest::newRow("case folds ascii") << "xFOOx" << "foo" << 0 << true << false << 2;
        QTest::newRow("match case") << "FOO foo" << "foo" << 0 << true << true << 5;
        QTest::newRow("accents do not fold") << "\u00C9" << "\u00E9" << 0 << true << false << 0;
        QTest::newRow("accents match themselves") << "x\u00E9" << "\u00E9" << 0 << true << false << 2;
        QTest::newRow("not found") << "abc" << "d" << 0 << true << false << 0;
        QTest::newRow("empty needle") << "abc" << "" << 0 << true << false << 0;
        QTest::newRow("start beyond end forward") << "ab ab" << "ab" << 99 << true << true << 1;
        QTest::newRow("start beyond end backward") << "ab ab" << "ab" << 99 << false << true << 4;
        QTest::newRow("needle longer than text") << "ab" << "abc" << 0 << false << true << 0;
        QTest::newRow("units after non-BMP") << "\U0001F600 bar" << "bar" << 0 << true << true << 4;
        QTest::newRow("spaces are searched") << "a b  b" << " b " << 0 << true << true << 2;
        // A byte escape (a lone low surrogate) matches itself, never the low
        // half of a character beyond U+FFFF; nor does a lone high surrogate
        // match the high half.
        const QString smileX = QStringLiteral("\U0001F600x"); // D83D DE00 x
        const QString lowX = QString(QChar(0xDE00)) + u'x';
        QTest::newRow("escape only matches itself") << (smileX + lowX) << lowX << 0 << true << true << 4;
        QTest::newRow("escape not inside a pair") << smileX << lowX << 0 << true << true << 0;
        QTest::newRow("escape not inside a pair backward") << (lowX + smileX) << lowX << 4 << false << true << 1;
        QTest::newRow("lone high not inside a pair") << (smileX + QChar(0xD83D))
                                                     << QString(QChar(0xD83D)) << 0 << true << true << 4;
        QTest::newRow("escape next to a letter") << (QStringLiteral("\u00E9") + QChar(0xDCE9)) << QStringLiteral("\u00E9")
                                                 << 1 << true << false << 1;
    }
    void findInText()
    {
        QFETCH(QString, hay);
        QFETCH(QString, needle);
        QFETCH(int, start);
        QFETCH(bool, forward);
        QFETCH(bool, matchCase);
        QFETCH(int, found);
        QCOMPARE(FindInText(hay, needle, start, forward, matchCase), found);
    }

    void lastPosBefore()
    {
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
        const ReplaceResult ref = referenceReplaceAll(hay, find, repl, matchCase);
        QCOMPARE(ref.text, result);
        QCOMPARE(ref.count, count);
    }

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
        QRandomGenerator rng(20261215);
        const QString alphabet = QStringLiteral("aAbB\n");
        auto random = [&](int maxLen) {
            QString s;
            const int len = int(rng.bounded(maxLen + 1));
            for (int i = 0; i < len; ++i)
                s += alphabet[int(rng.bounded(int(alphabet.size())))];
            return s;
        };
        for (int round = 0; round < 5000; ++round) {
            const QString hay = random(30);
            QString find = random(3);
            if (find.isEmpty())
                find = QStringLiteral("a");
            const QString repl = random(4);
            const bool matchCase = rng.bounded(2) == 1;
            const ReplaceResult r = replaceAllText(hay, find, repl, matchCase);
            const ReplaceResult ref = referenceReplaceAll(hay, find, repl, matchCase);
            if (r.text != ref.text || r.count != ref.count)
                QFAIL(qPrintable(QStringLiteral("hay=%1 find=%2 repl=%3 case=%4").arg(hay, find, repl).arg(matchCase)));
        }
    }

    void blank()
    {
        QVERIFY(platform::isBlank(QString()));
        QVERIFY(platform::isBlank(QStringLiteral("   \t\x01")));
        QVERIFY(!platform::isBlank(QStringLiteral(" a ")));
        QVERIFY(!platform::isBlank(QStringLiteral("\u00A0")));
    }
};

QTEST_APPLESS_MAIN(TestTextSearch)
#include "tst_textsearch.moc"
