/*
 * Checks how paginate splits a number of lines into pages, with no window or printer. A table
 * compares the line count of each page, and a second test pins the line index and y where one page
 * ends and the next begins.
 */
#include "view/pagination.h"

#include <QTest>

using view::paginate;

class TestPagination : public QObject
{
    Q_OBJECT
private slots:
    void pages_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("lineHeight");
        QTest::addColumn<int>("pageHeight");
        QTest::addColumn<QList<int>>("perPage");
        // Page 1000 high: lines from y=100 while y + 50 <= 900, so 16 fit.
        QTest::newRow("empty") << 0 << 50 << 1000 << QList<int>{};
        QTest::newRow("one line") << 1 << 50 << 1000 << QList<int>{1};
        QTest::newRow("exactly full") << 16 << 50 << 1000 << QList<int>{16};
        QTest::newRow("one more") << 17 << 50 << 1000 << QList<int>{16, 1};
        QTest::newRow("three pages") << 40 << 50 << 1000 << QList<int>{16, 16, 8};
        // 240 less 100 above and below leaves 40, under one line of 50. The first page is expected
        // empty, then one line goes on each page.
        QTest::newRow("too short for a line") << 3 << 50 << 240 << QList<int>{0, 1, 1, 1};
    }
    void pages()
    {
        QFETCH(int, lines);
        QFETCH(int, lineHeight);
        QFETCH(int, pageHeight);
        QFETCH(QList<int>, perPage);
        const auto pages = paginate(lines, lineHeight, pageHeight);
        QList<int> counts;
        for (const auto &page : pages)
            counts.append(int(page.size()));
        QCOMPARE(counts, perPage);
    }

    void positions()
    {
        const auto pages = paginate(17, 50, 1000);
        QCOMPARE(pages[0].first().y, 100);
        QCOMPARE(pages[0].last().y, 850); // its bottom ends exactly on the limit
        // Indexes run on from 0 across pages, so the seventeenth line is 16.
        QCOMPARE(pages[1].first().line, 16);
        QCOMPARE(pages[1].first().y, 100);
    }
};

QTEST_APPLESS_MAIN(TestPagination)
#include "tst_pagination.moc"
