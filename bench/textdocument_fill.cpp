// The cost of the current engine for comparison with piecetable_proto: a
// file read, decoded and put into a QTextDocument (setPlainText, no layout),
// then the same line queries and a keystroke. Prints key=value lines.
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextStream>

#include <random>

namespace {
qint64 kilobytes(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key) && line.endsWith(" kB"))
            return line.mid(qstrlen(key) + 1).chopped(3).trimmed().toLongLong();
    }
    return 0;
}
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const char *keys[] = {"VmRSS", "VmHWM", "RssAnon", "RssFile"};
    qint64 before[4];
    for (int k = 0; k < 4; ++k)
        before[k] = kilobytes(keys[k]);
    QTextStream out(stdout);
    QElapsedTimer timer;
    timer.start();
    QTextDocument doc;
    {
        QFile f(QString::fromLocal8Bit(argv[1]));
        if (!f.open(QIODevice::ReadOnly))
            return 2;
        doc.setPlainText(QString::fromUtf8(f.readAll()));
    }
    out << "open_ms=" << timer.nsecsElapsed() / 1e6 << "\nlines=" << doc.blockCount() << "\n";
    for (int k = 0; k < 4; ++k)
        out << "open_" << keys[k] << '=' << (kilobytes(keys[k]) - before[k]) * 1024 / 1e6 << "\n";

    std::mt19937 rng(7);
    qint64 sink = 0;
    timer.start();
    for (int i = 0; i < 1000; ++i)
        sink += doc.findBlockByNumber(int(rng() % doc.blockCount())).text().size();
    out << "random1000_ms=" << timer.nsecsElapsed() / 1e6 << "\n";
    timer.start();
    sink += doc.findBlockByNumber(doc.blockCount() - 2).text().size();
    out << "line_end_ms=" << timer.nsecsElapsed() / 1e6 << "\n";
    // What a view that lays out only the visible lines pays per screen: 60
    // lines from the middle (at most 4096 characters of each), wrapped at
    // 1000 pixels, laid out and painted.
    {
        QImage screen(1000, 1400, QImage::Format_RGB32);
        QPainter painter(&screen);
        QFont font(QStringLiteral("monospace"), 11);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        // The first screen also loads the font; the third is what scrolling costs.
        for (int screenNumber = 1; screenNumber <= 3; ++screenNumber) {
            timer.start();
            qreal y = 0;
            QTextBlock block = doc.findBlockByNumber(doc.blockCount() / 2);
            for (int i = 0; i < 60 && block.isValid() && y < screen.height(); ++i, block = block.next()) {
                const QString text = block.text();
                QTextLayout layout(text.mid(qMax(0, text.size() / 2 - 2048), 4096), font);
                layout.setTextOption(option);
                layout.beginLayout();
                for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                    line.setLineWidth(screen.width());
                    line.setPosition(QPointF(0, y));
                    y += line.height();
                }
                layout.endLayout();
                layout.draw(&painter, QPointF());
            }
            if (screenNumber != 2)
                out << "layout_screen" << screenNumber << "_ms=" << timer.nsecsElapsed() / 1e6 << "\n";
        }
    }
    timer.start();
    QTextCursor cursor(&doc);
    cursor.setPosition(doc.characterCount() / 2);
    cursor.insertText(QStringLiteral("k"));
    sink += doc.blockCount();
    out << "keystroke_mid_ms=" << timer.nsecsElapsed() / 1e6 << "\nsink=" << sink << "\n";
    return 0;
}
