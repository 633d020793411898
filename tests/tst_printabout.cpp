// Printing a tab (to a real PDF file) and the About window.
#include "windowfixture.h"
#include <memory>
#include <sys/resource.h>
#include <csignal>
#include <QScopeGuard>

#include <QDialog>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QPushButton>
#include <QTimer>

// Returns the program's output. A failure to start, a run over 60 seconds or a nonzero exit code
// comes back as marker text instead, so the caller's comparison fails and shows the error output.
static QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(program, QString::fromLocal8Bit(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// "Pages:" is six characters long, so mid(6) leaves the padded number: "Pages:     3" gives 3.
// Text without such a line, like run's marker, gives -1, which no expected count matches.
static int pageCount(const QString &pdf)
{
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    for (const QString &line : info.split(u'\n'))
        if (line.startsWith(QStringLiteral("Pages:")))
            return line.mid(6).trimmed().toInt();
    return -1;
}

// The same number for -f and -l limits pdftotext to one page, and the last "-" sends the text to
// standard output. Blank lines are dropped, so sizes count printed lines only. A failed run gives
// the marker's text, not an empty list.
static QStringList pageLines(const QString &pdf, int page)
{
    const QString text = run(QStringLiteral("pdftotext"),
                             {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page),
                              QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QStringList lines;
    for (const QString &l : text.split(u'\n'))
        if (!l.trimmed().isEmpty() && l.trimmed() != QStringLiteral("\f"))
            lines.append(l.trimmed());
    return lines;
}

class TestPrintAbout : public QObject
{
    Q_OBJECT
    WindowFixture f;

    // The path and the answer must be set before the menu call, because the prompts use them while
    // it runs. A second print in the same test goes to the same file, so read the first result
    // before printing again.
    QString printToPdf()
    {
        const QString pdf = f.file("out.pdf");
        f.prompts->pdfPath = pdf;
        f.prompts->printAnswers = {true};
        f.menu({"File", "Print..."});
        return pdf;
    }

private slots:
    void initTestCase()
    {
        // One lookup stands for both tools, as one package holds them. A failure here keeps Qt
        // Test from running the test functions.
        if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
            QFAIL("pdfinfo and pdftotext (poppler-utils) are needed; ./test.sh installs them");
    }
    // Qt Test runs init and cleanup around each test function and each data row, so a row does not
    // get the window of the row before.
    void init() { f.start(); }
    void cleanup() { f.w.reset(); }

    void printsThreePagesAsTheyShouldBreak_data()
    {
        QTest::addColumn<QString>("end");
        // Both rows expect the same three pages and the same last text: a closing break must not
        // push anything onto a further page.
        QTest::newRow("last line without a break") << QString();
        QTest::newRow("last line with a break") << QStringLiteral("\n");
    }
    void printsThreePagesAsTheyShouldBreak()
    {
        QFETCH(QString, end);
        // As many lines as two pages and a bit hold, measured on the same printer.
        QPrinter probe(QPrinter::HighResolution);
        probe.setOutputFormat(QPrinter::PdfFormat);
        QFont font(f.memo()->font().family());
        font.setStyleHint(QFont::Monospace);
        font.setPointSize(10);
        // Mirrors the print layout: 100 units free at top and bottom, and 2 between lines. The
        // font is measured on the probe, since screen metrics would give another height. With a
        // height of 9800 and a font height of 158, (9800 - 200) / 160 gives 60 lines a page; 123
        // lines then print as 60, 60 and 3.
        const int perPage = (probe.height() - 200) / (QFontMetrics(font, &probe).height() + 2);
        QVERIFY(perPage > 10);
        const int count = 2 * perPage + 3;
        QStringList lines;
        for (int i = 1; i <= count; ++i)
            lines.append(QStringLiteral("line %1").arg(i));
        f.tab()->editBuffer()->setText(lines.join(u'\n') + end);
        for (int i = 0; i < 5; ++i)
            f.menu({"View", "Zoom In"}); // zoom does not change printing
        const QString pdf = printToPdf();
        QCOMPARE(f.prompts->count("error"), 0);
        QCOMPARE(pageCount(pdf), 3);
        QCOMPARE(pageLines(pdf, 1).first(), QStringLiteral("line 1"));
        QCOMPARE(pageLines(pdf, 1).size(), perPage);
        QCOMPARE(pageLines(pdf, 2).first(), QStringLiteral("line %1").arg(perPage + 1));
        QCOMPARE(pageLines(pdf, 3).last(), QStringLiteral("line %1").arg(count));
        // pdfinfo reads the document information, not the page text, so this checks the name given
        // to the print job.
        QVERIFY(run(QStringLiteral("pdfinfo"), {pdf}).contains(QStringLiteral("Untitled 1")));
    }

    void wrappedLinesPrintAsTheirPieces()
    {
        const QString longLine = QStringLiteral("word ").repeated(200).trimmed();
        f.tab()->editBuffer()->setText(longLine);
        QString pdf = printToPdf();
        const int wrapped = int(pageLines(pdf, 1).size());
        QVERIFY2(wrapped > 3, qPrintable(QString::number(wrapped)));
        // The menu item is a toggle. Wrap is on at the start, as the first print has just shown,
        // so this turns it off.
        f.menu({"Format", "Word Wrap"});
        pdf = printToPdf();
        QCOMPARE(pageLines(pdf, 1).size(), 1); // one line, cut at the paper's edge
    }

    // A line long enough to be held as several blocks prints whole with
    // word wrap off; with it on, as the pieces the edit shows.
    void aVeryLongLinePrintsAsOneLineWithoutWrap()
    {
        const QString longLine = QStringLiteral("word ").repeated(2000).trimmed();
        f.tab()->editBuffer()->setText(QStringLiteral("before\n") + longLine + QStringLiteral("\nafter"));
        // Without wrap the text has three lines, so more than three blocks proves the long one
        // (9999 characters) was really divided. Otherwise the rest would not test the joining.
        QVERIFY(f.memo()->document()->blockCount() > 3);
        QString pdf = printToPdf();
        QVERIFY(pageLines(pdf, 1).size() > 10);
        f.menu({"Format", "Word Wrap"});
        pdf = printToPdf();
        const QStringList lines = pageLines(pdf, 1);
        // The blocks of the long line must come out as one line again, between its two neighbours.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.first(), QStringLiteral("before"));
        QVERIFY(lines[1].startsWith(QStringLiteral("word word")));
        QCOMPARE(lines.last(), QStringLiteral("after"));
    }

    void emptyTabPrintsNoLine()
    {
        const QString pdf = printToPdf();
        QCOMPARE(pageCount(pdf), 1);
        // An empty list also shows that pdftotext worked, since a failure would leave marker text
        // here.
        QVERIFY(pageLines(pdf, 1).isEmpty());
    }

    // No answer is queued in printAnswers, which makes the print dialog count as cancelled. The
    // one recorded call is that dialog, so no error message followed it.
    void cancelPrintsNothing()
    {
        f.prompts->pdfPath = f.file("never.pdf");
        f.menu({"File", "Print..."});
        QVERIFY(!QFileInfo::exists(f.file("never.pdf")));
        QCOMPARE(f.prompts->calls.size(), 1);
    }

    void failureIsReported()
    {
        // A plain file where the path needs a folder makes the PDF impossible to create, even for
        // root, which file permissions would not ensure.
        writeBytes(f.file("blocker"), "a file, not a folder");
        f.prompts->pdfPath = f.file("blocker/out.pdf");
        f.prompts->printAnswers = {true};
        f.menu({"File", "Print..."});
        QCOMPARE(f.prompts->last().kind, QStringLiteral("error"));
        QCOMPARE(f.prompts->last().caption, QStringLiteral("Print Error"));
        QVERIFY(f.prompts->last().text.startsWith(QStringLiteral("Could not print: ")));
    }

    // A PDF that does not fit on the disk (a full disk, a file-size limit)
    // is a failed print, said as one.
    void aFullDiskIsAPrintError_data()
    {
        QTest::addColumn<QString>("limit");
        QTest::addColumn<int>("lines");
        QTest::newRow("full disk, one page") << "disk" << 3;
        QTest::newRow("full disk, many pages") << "disk" << 3000;
        QTest::newRow("file-size limit, one page") << "size" << 3;
        QTest::newRow("file-size limit, many pages") << "size" << 3000;
    }
    void aFullDiskIsAPrintError()
    {
        QFETCH(QString, limit);
        QFETCH(int, lines);
        QString text;
        for (int i = 0; i < lines; ++i)
            text += QStringLiteral("line %1 of the text\n").arg(i);
        f.memo()->setPlainText(text);
        const QString folder = f.file("small");
        QVERIFY(QDir().mkpath(folder));
        // Declared before the guard and so destroyed after it: the limit is restored first, then
        // the disk object goes.
        std::unique_ptr<SmallDisk> disk;
        rlimit old{};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &old) == 0);
        // QVERIFY, QCOMPARE and QSKIP return early, and both the limit and the signal setting
        // belong to the whole process. The guard puts them back on each of these ways out, so
        // later tests can write files.
        const auto back = qScopeGuard([&] {
            ::setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, SIG_DFL);
        });
        if (limit == "disk") {
            disk = std::make_unique<SmallDisk>(folder, "size=64k");
            // Skips just this row; the file-size rows need no root.
            if (!disk->mounted())
                QSKIP("mounting needs root");
            disk->fill(lines > 100 ? 4096 : 0);
        } else {
            // By default SIGXFSZ ends the process. When it is ignored, a write past the limit
            // fails with an error that printing can report.
            std::signal(SIGXFSZ, SIG_IGN); // as the program does
            rlimit small = old;
            // Only the soft limit is lowered, so the old value can be set again without special
            // rights. The limit must stay below the size of the finished PDF: 200 bytes for 3
            // lines, 8192 for 3000.
            small.rlim_cur = lines > 100 ? 8192 : 200;
            QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
        }
        f.prompts->pdfPath = folder + "/out.pdf";
        f.prompts->printAnswers = {true};
        // The limit covers little more than this print. It is lifted before the checks, so their
        // own output is not cut off by it.
        f.menu({"File", "Print..."});
        ::setrlimit(RLIMIT_FSIZE, &old);
        QCOMPARE(f.prompts->last().kind, QStringLiteral("error"));
        QCOMPARE(f.prompts->last().caption, QStringLiteral("Print Error"));
        QVERIFY2(f.prompts->last().text.startsWith(QStringLiteral("Could not print: ")), qPrintable(f.prompts->last().text));
    }

    void aboutWindow()
    {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            // What the open window showed, read while it runs and checked after.
            struct Seen
            {
                QString title;
                QSize size;
                QStringList texts;
                QRect picture;
                bool hasPicture = false;
                QFont nameFont;
                QPoint namePos;
                QString okText;
                QRect ok;
                bool closedByKey = false;
            } seen;
            // The first function opens the window, the second works on it while it is open. Values
            // are only collected there, because a failed check inside a lambda would return from
            // the lambda and let the test go on.
            const bool shown = answerDialog([&] { f.menu({"Help", "About Quillet..."}); }, [&](QDialog *about) {
                seen.title = about->windowTitle();
                seen.size = about->size();
                for (QLabel *l : about->findChildren<QLabel *>()) {
                    if (!l->pixmap().isNull()) {
                        seen.hasPicture = true;
                        seen.picture = l->geometry();
                        // The picture is a label too; skipping it keeps texts to the written
                        // lines.
                        continue;
                    }
                    seen.texts.append(l->text());
                    if (l->text() == QStringLiteral("Quillet")) {
                        seen.nameFont = l->font();
                        seen.namePos = l->pos();
                    }
                }
                if (auto *ok = about->findChild<QPushButton *>()) {
                    seen.okText = ok->text();
                    seen.ok = ok->geometry();
                }
                QTest::keyClick(about, key);
                // keyClick delivers the key before it returns, so the window's state can be read
                // at once.
                seen.closedByKey = !about->isVisible();
            });
            QVERIFY2(shown, "no About window");
            QCOMPARE(seen.title, QStringLiteral("About Quillet"));
            QCOMPARE(seen.size, QSize(380, 200));
            QVERIFY(seen.hasPicture);
            QCOMPARE(seen.picture, QRect(32, 20, 90, 90));
            QCOMPARE(seen.texts.size(), 5);
            // The indexes follow the order in which findChildren returns the labels, so adding or
            // reordering labels in the window shifts them.
            QCOMPARE(seen.texts[0], QStringLiteral("Quillet"));
            QCOMPARE(seen.texts[1], QStringLiteral("Version 1.0"));
            QVERIFY(seen.texts[3].contains(QStringLiteral("Qt")));
            QVERIFY(seen.nameFont.bold());
            QCOMPARE(seen.nameFont.pointSize(), 16);
            QCOMPARE(seen.namePos, QPoint(154, 20));
            QCOMPARE(seen.okText, QStringLiteral("OK"));
            // The button is centred: 150 plus half of 80 is 190, half the window width of 380.
            QCOMPARE(seen.ok.topLeft(), QPoint(150, 158));
            QCOMPARE(seen.ok.width(), 80);
            QVERIFY(seen.closedByKey);
        }
        QCOMPARE(f.w->findChildren<QDialog *>().size(), 0); // nothing left behind
    }

    void enterAndEscapeClose()
    {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            // Neither Accepted (1) nor Rejected (0), so a finished signal that never comes fails
            // the comparison for both keys.
            int result = -1;
            const bool shown = answerDialog([&] { f.menu({"Help", "About Quillet..."}); }, [&](QDialog *about) {
                connect(about, &QDialog::finished, this, [&](int r) { result = r; });
                QTest::keyClick(about, key);
            });
            QVERIFY2(shown, "no About window");
            QCOMPARE(result, key == Qt::Key_Return ? int(QDialog::Accepted) : int(QDialog::Rejected));
        }
    }

    // Every line ends inside the fixed client width, with a right margin
    // (half the gap between the picture and the text) that leaves room for a
    // default font somewhat wider than the one measured here.
    void aboutLinesFitTheWindow()
    {
        // The picture ends at 32 + 90 = 122 and the text starts at 154. Half of that gap of 32 is
        // 16, so in a window 380 wide a line may reach 364.
        const int margin = 16;
        QStringList tooWide;
        int lines = 0;
        const bool shown = answerDialog([&] { f.menu({"Help", "About Quillet..."}); }, [&](QDialog *about) {
            for (QLabel *l : about->findChildren<QLabel *>()) {
                if (!l->pixmap().isNull())
                    continue;
                ++lines;
                // The text is measured apart from its label, since a label narrower than its text
                // would cut it off and still lie inside the window.
                const int right = l->x() + QFontMetrics(l->font()).horizontalAdvance(l->text());
                // QRect::right is the last pixel inside, one less than x plus width, hence >= for
                // the label and > for the text. Both allow an end at 364.
                if (right > about->width() - margin || l->geometry().right() >= about->width() - margin)
                    tooWide.append(QStringLiteral("%1 (ends at %2 of %3)").arg(l->text()).arg(right).arg(about->width()));
            }
        });
        QVERIFY2(shown, "no About window");
        // Guards against a pass in which no label was found and so nothing was measured.
        QCOMPARE(lines, 5);
        QVERIFY2(tooWide.isEmpty(), qPrintable(tooWide.join(QStringLiteral("; "))));
    }

    // The wait cursor shown while printing goes away however printing ends.
    void printingLeavesNoWaitCursor_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("printed") << QStringLiteral("out.pdf");
        QTest::newRow("printer fails to start") << QStringLiteral("blocker/out.pdf");
    }
    void printingLeavesNoWaitCursor()
    {
        QFETCH(QString, target);
        writeBytes(f.file("blocker"), "a file, not a folder");
        QTest::keyClicks(f.memo(), QStringLiteral("text"));
        f.prompts->pdfPath = f.file(target);
        f.prompts->printAnswers = {true};
        f.menu({"File", "Print..."});
        // A successful print records only the dialog; a failed one adds the error message. This
        // confirms that the row took its intended path before the cursor is checked.
        QCOMPARE(f.prompts->calls.size(), target == QLatin1String("out.pdf") ? 1 : 2);
        // Override cursors stack, and null means the stack is empty, so each one set has been
        // restored.
        QVERIFY(!QApplication::overrideCursor());
    }
};

QTEST_MAIN(TestPrintAbout)
#include "tst_printabout.moc"
