// What the window keeps of itself between runs: where it may come back, and
// the list of files last opened or saved.
#include <QTest>

#include "app/windowstate.h"

using namespace app;

// Table-driven checks of three functions that decide what a later run restores: whether a saved
// window rectangle can be reached, how it is moved and shrunk to suit the screens, and how a file
// joins the recent list. Qt Test runs each slot once per row of the slot with the same name plus
// _data, so column names and types must match the QFETCH lines. Both screen layouts put a shorter
// second screen to the right of the first, which leaves a gap below it that belongs to no screen.
class TestWindowState : public QObject
{
    Q_OBJECT
private slots:
    void placeIsOnScreen_data()
    {
        QTest::addColumn<QRect>("client");
        QTest::addColumn<bool>("onScreen");
        QTest::newRow("whole on the first") << QRect(100, 100, 760, 468) << true;
        QTest::newRow("whole on the second") << QRect(1400, 50, 400, 300) << true;
        // 80 pixels lie on the first screen and the other 680 on the second.
        QTest::newRow("left part showing") << QRect(1200, 100, 760, 468) << true;
        // Only 30 pixels of width are on the first screen, and the second ends at y 600, above
        // this top edge. The next row has the same x but starts at y 100, so the second screen
        // shows the rest.
        QTest::newRow("a sliver showing") << QRect(1250, 700, 760, 468) << false;
        QTest::newRow("across both") << QRect(1250, 100, 760, 468) << true;
        QTest::newRow("beyond the right") << QRect(3000, 100, 760, 468) << false;
        // Nearly all of the area is visible here, yet the answer is false: the top edge counts,
        // not the area alone.
        QTest::newRow("top strip above the screen") << QRect(100, -20, 760, 468) << false;
        QTest::newRow("below the bottom") << QRect(100, 1010, 760, 468) << false;
        QTest::newRow("in the gap below the second") << QRect(1400, 700, 400, 300) << false;
        // A window smaller than the strip asked of larger ones still passes when it is whole.
        QTest::newRow("small and whole") << QRect(10, 10, 50, 20) << true;
        QTest::newRow("empty") << QRect() << false;
    }
    void placeIsOnScreen()
    {
        QFETCH(QRect, client);
        QFETCH(bool, onScreen);
        const QList<QRect> screens{QRect(0, 0, 1280, 1024), QRect(1280, 0, 1024, 600)};
        // The app:: prefix is needed: inside the class the bare name finds this slot, which takes
        // no arguments.
        QCOMPARE(app::placeIsOnScreen(client, screens), onScreen);
    }

    // A kept place comes back where it can be reached, at a size the
    // screen holds, also from far off.
    void fittedPlaceFarOff_data()
    {
        QTest::addColumn<QRect>("client");
        QTest::addColumn<QRect>("placed");
        QTest::newRow("on the first, stays") << QRect(100, 100, 760, 468) << QRect(100, 100, 760, 468);
        QTest::newRow("on the second, stays") << QRect(1400, 50, 400, 300) << QRect(1400, 50, 400, 300);
        QTest::newRow("largest at negative places") << QRect(-16000, -16000, 32767, 32767) << QRect(0, 0, 1280, 1024);
        QTest::newRow("largest, its top strip on the first") << QRect(-16000, 10, 32767, 32767) << QRect(0, 0, 1280, 1024);
        // Only the axis that is too large changes: the height becomes 1024 and y moves to 0, while
        // x and the width stay.
        QTest::newRow("taller than the screen") << QRect(100, 100, 760, 2000) << QRect(100, 0, 760, 1024);
        QTest::newRow("wider than the second") << QRect(1300, 50, 2000, 300) << QRect(1280, 50, 1024, 300);
        // Centred on the fallback screen: (1280 - 760) / 2 = 260 and (1024 - 468) / 2 = 278.
        QTest::newRow("beyond the right, centred") << QRect(3000, 100, 760, 468) << QRect(260, 278, 760, 468);
    }
    void fittedPlaceFarOff()
    {
        QFETCH(QRect, client);
        QFETCH(QRect, placed);
        const QList<QRect> screens{QRect(0, 0, 1280, 1024), QRect(1280, 0, 1024, 600)};
        QCOMPARE(app::fittedPlace(client, screens, screens.first()), placed);
    }

    // A size that fits is left where it is even when it crosses a screen edge; an oversized one is
    // cut to the screen showing more of it.
    void fittedPlace_data()
    {
        QTest::addColumn<QRect>("client");
        QTest::addColumn<QRect>("fitted");
        QTest::newRow("fits: stays") << QRect(100, 100, 760, 468) << QRect(100, 100, 760, 468);
        QTest::newRow("partly off, fits: stays") << QRect(1000, 100, 760, 468) << QRect(1000, 100, 760, 468);
        QTest::newRow("on the second, fits") << QRect(1400, 50, 400, 300) << QRect(1400, 50, 400, 300);
        // Covers 1230 x 960 of the first screen but 1024 x 560 of the second, so the first sets
        // the limits.
        QTest::newRow("larger than the first") << QRect(50, 40, 2400, 1800) << QRect(0, 0, 1280, 1000);
        QTest::newRow("wider only") << QRect(100, 100, 1500, 400) << QRect(0, 100, 1280, 400);
        QTest::newRow("taller only, near the bottom") << QRect(300, 500, 600, 1200) << QRect(300, 0, 600, 1000);
        QTest::newRow("mostly on the second, too large")
            << QRect(1300, 10, 1200, 900) << QRect(1280, 0, 1024, 600);
        QTest::newRow("on no screen") << QRect(5000, 100, 760, 468) << QRect(260, 266, 760, 468);
        QTest::newRow("on no screen and too large") << QRect(5000, 100, 3000, 3000) << QRect(0, 0, 1280, 1000);
        // An empty rectangle comes back unchanged and is not centred like one that is off every
        // screen.
        QTest::newRow("empty") << QRect() << QRect();
    }
    void fittedPlace()
    {
        QFETCH(QRect, client);
        QFETCH(QRect, fitted);
        const QList<QRect> screens{QRect(0, 0, 1280, 1000), QRect(1280, 0, 1024, 600)};
        QCOMPARE(app::fittedPlace(client, screens, screens[0]), fitted);
    }

    // The limit is 3 in every row. A file already listed moves to the front without a duplicate,
    // and a new one pushes out the last entry.
    void withRecentFile_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("first") << QStringList() << "/a" << QStringList{"/a"};
        QTest::newRow("in front") << QStringList{"/a", "/b"} << "/c" << QStringList{"/c", "/a", "/b"};
        QTest::newRow("again, moved to the front") << QStringList{"/a", "/b", "/c"} << "/c"
                                                   << QStringList{"/c", "/a", "/b"};
        QTest::newRow("the oldest goes")
            << QStringList{"/1", "/2", "/3"} << "/4" << QStringList{"/4", "/1", "/2"};
#ifdef Q_OS_WIN
        // The match ignores case on Windows, and the newer spelling replaces the old one.
        QTest::newRow("same path, other case") << QStringList{"C:/A.txt"} << "c:/a.TXT" << QStringList{"c:/a.TXT"};
#else
        QTest::newRow("other case, other file") << QStringList{"/A.txt"} << "/a.txt" << QStringList{"/a.txt", "/A.txt"};
#endif
    }
    void withRecentFile()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, file);
        QFETCH(QStringList, after);
        QCOMPARE(app::withRecentFile(before, file, 3), after);
    }
};

QTEST_MAIN(TestWindowState)
#include "tst_windowstate.moc"
