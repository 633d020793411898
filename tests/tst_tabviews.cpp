/*
 * Checks the text helpers of the tabs and the zoom rule with plain values in and strings out, so
 * no window or widget is made. New names and zoom texts come from data tables, where each row is a
 * run of its own, and the rest are direct comparisons. The tests share no state, so their order
 * does not matter.
 */
#include "tabs/tabviews.h"
#include "view/zoomrule.h"

#include <QTest>

using namespace tabs;

class TestTabViews : public QObject
{
    Q_OBJECT
private slots:
    void untitledNames_data()
    {
        QTest::addColumn<QStringList>("inUse");
        QTest::addColumn<QString>("next");
        QTest::newRow("none") << QStringList{} << "Untitled 1";
        // The lowest free number wins: 1 and 3 are taken, so 2 comes back, not 4.
        QTest::newRow("freed number reused") << QStringList{"Untitled 1", "Untitled 3"} << "Untitled 2";
        QTest::newRow("saved file blocks") << QStringList{"untitled 1"} << "Untitled 2";
        QTest::newRow("non-ascii case is different") << QStringList{"\u00DCntitled 1"} << "Untitled 1";
        QTest::newRow("extension is a different name") << QStringList{"Untitled 1.txt"} << "Untitled 1";
    }
    void untitledNames()
    {
        QFETCH(QStringList, inUse);
        QFETCH(QString, next);
        QCOMPARE(nextUntitledName(inUse), next);
    }

    void captionsAndTitles()
    {
        QCOMPARE(tabCaption(QStringLiteral("Untitled 1"), false), QStringLiteral("Untitled 1   \u00D7"));
        QCOMPARE(tabCaption(QStringLiteral("a.txt"), true), QStringLiteral("a.txt *   \u00D7"));
        QCOMPARE(windowTitle(true, QStringLiteral("a.txt"), true), QStringLiteral("a.txt * - Quillet"));
        QCOMPARE(windowTitle(true, QStringLiteral("a.txt"), false), QStringLiteral("a.txt - Quillet"));
        // With the first argument false, neither the name nor the modified mark gets into the
        // title.
        QCOMPARE(windowTitle(false, QStringLiteral("a.txt"), true), QStringLiteral("Quillet"));
        QCOMPARE(caretText(0, 0), QStringLiteral("Ln 1, Col 1"));
        QCOMPARE(caretText(2, 6, 12), QStringLiteral("Ln 3, Col 7 (12 selected)"));
        QCOMPARE(caretText(2, 6, 0), QStringLiteral("Ln 3, Col 7"));
    }

    void zoomText_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("text");
        QTest::newRow("6") << 6 << "55%  UTF-8  LF";
        QTest::newRow("11") << 11 << "100%  UTF-8  LF";
        QTest::newRow("12") << 12 << "109%  UTF-8  LF";
        // 72 * 100 / 11 is 654.54..., which rounds up to 655.
        QTest::newRow("72") << 72 << "655%  UTF-8  LF";
    }
    void zoomText()
    {
        QFETCH(int, size);
        QFETCH(QString, text);
        QCOMPARE(zoomEncodingText(size, QStringLiteral("UTF-8"), QStringLiteral("LF")), text);
    }

    void noHalfwayPercentages()
    {
        // A whole number divided by 11 never ends in exactly one half, so the direction in which
        // halves are rounded cannot make the two sides differ.
        for (int size = view::kMinZoom; size <= view::kMaxZoom; ++size)
            QCOMPARE(view::zoomPercent(size), qRound(size * 100.0 / 11.0));
    }

    void fileNames()
    {
        QCOMPARE(fileNamePart(QStringLiteral("/docs/a.txt")), QStringLiteral("a.txt"));
        QCOMPARE(fileNamePart(QStringLiteral("a.txt")), QStringLiteral("a.txt"));
        QCOMPARE(fileNamePart(QStringLiteral("/docs/")), QString());
    }
};

QTEST_APPLESS_MAIN(TestTabViews)
#include "tst_tabviews.moc"
