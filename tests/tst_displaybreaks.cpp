// Where a long line is cut into blocks, and how positions in the text and in
// the document correspond.
#include <QRandomGenerator>
#include <QTest>

#include "tabs/displaybreaks.h"

using Offsets = QList<qsizetype>;

// The pieces must join to the line, and no cut may part a surrogate pair or
// a mark from its character.
static void checkCuts(const QString &line, const Offsets &cuts)
{
    // Starting below zero lets a cut at 0 pass the strict comparison, while a second cut at the
    // same place still fails. No cut may equal the line's size, so an empty line can have none.
    qsizetype last = -1;
    for (qsizetype cut : cuts) {
        QVERIFY2(cut > last && cut < line.size(), qPrintable(QString::number(cut)));
        // A cut at 0 puts the whole line into a new block and has no character before it, so
        // reading line[cut - 1] there would leave the string.
        if (cut > 0) {
            QVERIFY(!(line[cut].isLowSurrogate() && line[cut - 1].isHighSurrogate()));
            QVERIFY(!line[cut].isMark());
        }
        last = cut;
    }
}

class TestDisplayBreaks : public QObject
{
    Q_OBJECT
private slots:
    void cuts_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("limit");
        // Characters already in the block that the line continues; the first piece gets only the
        // limit less these.
        QTest::addColumn<int>("used");
        QTest::addColumn<Offsets>("cuts");
        QTest::newRow("short") << QStringLiteral("abc") << 10 << 0 << Offsets{};
        QTest::newRow("exactly the limit") << QString(10, u'a') << 10 << 0 << Offsets{};
        QTest::newRow("one over") << QString(11, u'a') << 10 << 0 << Offsets{10};
        QTest::newRow("a run without breaks") << QString(25, u'a') << 10 << 0 << Offsets{10, 20};
        // The space is at 6, so the cut at 7 leaves it at the end of the first piece, and the
        // eight left over fit the next.
        QTest::newRow("after a space") << QStringLiteral("aaaaaa bbbbbbbb") << 10 << 0 << Offsets{7};
        QTest::newRow("after the last space") << QStringLiteral("aa bb cc dddddd") << 10 << 0 << Offsets{9};
        QTest::newRow("behind a space run") << QStringLiteral("aaaaaaa   bbbbbbb") << 10 << 0 << Offsets{10};
        // A cut after this space would leave a first piece of two characters, so the line is cut
        // at the full limit instead.
        QTest::newRow("space too early") << QStringLiteral("a bbbbbbbbbbbbb") << 10 << 0 << Offsets{10};
        // The comma at 8 serves as a break just as a space does: the cut at 9 comes right after
        // it.
        QTest::newRow("json") << QStringLiteral("{\"ab\":12,\"cd\":3}") << 10 << 0 << Offsets{9};
        QTest::newRow("hyphens") << QString(22, u'-') << 10 << 0 << Offsets{10, 20};
        // The pair takes up 9 and 10, so a cut at the limit would part it; the cut moves back by
        // one.
        QTest::newRow("surrogate pair at the limit")
            << QString(9, u'a') + QStringLiteral("\U0001F600") + QString(5, u'b') << 10 << 0 << Offsets{9};
        // The mark at 10 belongs to the letter at 9, so both go to the next piece.
        QTest::newRow("mark at the limit")
            << QString(10, u'a') + QStringLiteral("\u0301") + QString(5, u'b') << 10 << 0 << Offsets{9};
        // Going back from 10 over the marks leads to 0, which would make an empty piece. The cut
        // goes forward to 13 instead, and the piece is longer than the limit.
        QTest::newRow("marks back to the start")
            << QStringLiteral("a") + QString(12, QChar(0x0301)) + QStringLiteral("bc") << 10 << 0 << Offsets{13};
        QTest::newRow("continues a block") << QString(8, u'a') << 10 << 5 << Offsets{5};
        QTest::newRow("continues a full block") << QStringLiteral("abc") << 10 << 10 << Offsets{0};
        // The block is already past its limit, but the mark at 0 belongs to the block's last
        // character, so it stays there and the cut comes after it.
        QTest::newRow("continues a full block with a mark")
            << QStringLiteral("\u0301bc") << 10 << 12 << Offsets{1};
        QTest::newRow("empty") << QString() << 10 << 0 << Offsets{};
    }
    void cuts()
    {
        QFETCH(QString, line);
        QFETCH(int, limit);
        QFETCH(int, used);
        QFETCH(Offsets, cuts);
        const Offsets found = tabs::displayBreaks(line, limit, used);
        QCOMPARE(found, cuts);
        checkCuts(line, found);
    }

    // Any mixture: pieces never exceed the limit unless a mark or pair
    // forces it, and every cut is safe.
    void randomLinesCutSafely_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed : {1u, 2u, 3u, 4u, 5u})
            QTest::addRow("seed %u", seed) << seed;
    }
    void randomLinesCutSafely()
    {
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        const QStringList parts{"a", "b", "7", " ", "-", ",", ".", "\U0001F600", "e\u0301", "\u00A0", "(", "\""};
        for (int round = 0; round < 50; ++round) {
            QString line;
            const int length = random.bounded(400);
            // A pair or a letter with its mark adds two units, so the line can end one longer than
            // drawn.
            while (line.size() < length)
                line += parts[random.bounded(int(parts.size()))];
            // The limit runs from 1 to 40 and the used count from 0 to 59, so blocks that are
            // already overfull come up too.
            const int limit = 1 + random.bounded(40);
            const int used = random.bounded(60);
            const Offsets cuts = tabs::displayBreaks(line, limit, used);
            checkCuts(line, cuts);
            // A failed check in checkCuts() returns only from that function, so the loop has to
            // ask for itself whether to stop.
            if (QTest::currentTestFailed())
                return;
            qsizetype start = 0;
            qsizetype room = qMax(0, limit - used);
            for (qsizetype cut : cuts) {
                QVERIFY2(cut - start <= room + 1, qPrintable(line)); // one more: a pair kept whole
                start = cut;
                // Only the first piece shares its block with earlier text; the later ones have the
                // full limit.
                room = limit;
            }
            // The loop measures only pieces that end in a cut. This covers the last one, or the
            // whole line where there are no cuts.
            QVERIFY2(line.size() - start <= room + 1, qPrintable(QStringLiteral("%1 %2 %3").arg(line).arg(limit).arg(used)));
        }
    }

    // A document "abc" + "def" (continues, starts at 4) + "gh" (continues,
    // starts at 8) holds the text "abcdefgh".
    void positions_data()
    {
        QTest::addColumn<int>("documentPosition");
        QTest::addColumn<int>("textPosition");
        QTest::addColumn<bool>("back"); // the text position maps back to it
        QTest::newRow("start") << 0 << 0 << true;
        QTest::newRow("first block") << 2 << 2 << true;
        // Positions 3 and 4 lie on either side of a block break that the text doesn't have, so
        // both are 3 in the text. The way back picks 4, the start of the continuation.
        QTest::newRow("end of the first block") << 3 << 3 << false;
        QTest::newRow("start of a continuation") << 4 << 3 << true;
        QTest::newRow("inside a continuation") << 5 << 4 << true;
        QTest::newRow("end of the second block") << 7 << 6 << false;
        QTest::newRow("start of the third") << 8 << 6 << true;
        QTest::newRow("end") << 10 << 8 << true;
    }
    void positions()
    {
        QFETCH(int, documentPosition);
        QFETCH(int, textPosition);
        QFETCH(bool, back);
        // These are document positions. Each start at or before a position takes one off it: 8
        // becomes 8 - 2 = 6.
        const Offsets starts{4, 8};
        QCOMPARE(tabs::textPosition(documentPosition, starts), textPosition);
        QCOMPARE(tabs::documentPosition(textPosition, starts) == documentPosition, back);
        // From the text and back nothing is lost, even in the rows where the document position
        // itself doesn't return.
        QCOMPARE(tabs::textPosition(tabs::documentPosition(textPosition, starts), starts), textPosition);
    }

    // Empty continuations and a break at the very start of a block.
    void positionsOverEmptyContinuations()
    {
        // "ab" + "" (starts at 3) + "" (starts at 4) + "c" (starts at 5): text "abc".
        const Offsets starts{3, 4, 5};
        QCOMPARE(tabs::textPosition(2, starts), 2);
        QCOMPARE(tabs::textPosition(4, starts), 2);
        QCOMPARE(tabs::textPosition(5, starts), 2);
        QCOMPARE(tabs::textPosition(6, starts), 3);
        // Document positions 2 to 5 all stand for text position 2; the last of them is chosen,
        // past both empty blocks and right before the "c".
        QCOMPARE(tabs::documentPosition(2, starts), 5);
        QCOMPARE(tabs::documentPosition(3, starts), 6);
        QCOMPARE(tabs::documentPosition(1, starts), 1);
        QCOMPARE(tabs::textPosition(7, {}), 7);
        QCOMPARE(tabs::documentPosition(7, {}), 7);
    }
};

QTEST_APPLESS_MAIN(TestDisplayBreaks)
#include "tst_displaybreaks.moc"
