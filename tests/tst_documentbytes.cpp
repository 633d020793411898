// A file read into a document and saved comes back byte for byte, but for
// what was edited: line breaks of other kinds than the file's usual one
// included.
#include <QRandomGenerator>
#include <QTest>

#include "files/loadchunks.h"
#include "files/textbytes.h"
#include "files/textcodec.h"
#include "tabs/piecetable.h"

using files::Encoding;
using files::FileForm;
using files::LineBreak;

namespace {

// Reads the bytes as an open does: whole, or (pieceSize > 0) a piece at a
// time as a large file is.
FileForm read(PieceTable &table, const QByteArray &bytes, qsizetype pieceSize = 0)
{
    // Filled in by decodeDocument() or taken from the decoder; encodeDocument() later needs it
    // along with the table to write the bytes.
    FileForm form;
    std::vector<pieces::TextContent> parts;
    if (pieceSize == 0) {
        // Travels beside the text, where each break is a plain "\n", so that the breaks can be
        // saved as they were.
        QByteArray kinds;
        const QString text = files::decodeDocument(bytes, &form, &kinds);
        parts.push_back(pieces::TextContent::of(text, kinds));
    } else {
        files::PieceDecoder decoder(bytes, pieceSize);
        while (!decoder.atEnd()) {
            const qsizetype before = decoder.position();
            decoder.decodeNext();
            // The decoder can go back to an earlier position and read the bytes again. The parts
            // gathered so far are then dropped before the new ones are taken, or their text would
            // be in the table twice.
            if (decoder.position() < before)
                parts.clear();
            for (files::DecodedPiece &piece : decoder.takeDecoded())
                parts.push_back(pieces::TextContent::of(piece.text, piece.kinds));
        }
        // Asked for only after the last piece, since a step back may come at any point in the
        // loop.
        form = decoder.form();
    }
    table.setContent(std::move(parts));
    return form;
}

// Little-endian UTF-16 behind its byte order mark: each ASCII character is followed by a zero
// byte, so "a" becomes 61 00. The input ends at its first zero character.
QByteArray utf16(const char *ascii)
{
    QByteArray out("\xFF\xFE");
    for (const char *p = ascii; *p; ++p)
        out.append(*p).append('\0');
    return out;
}

} // namespace

class tst_DocumentBytes : public QObject
{
    Q_OBJECT

private slots:
    void untouchedFilesComeBackAsTheyWere_data();
    void untouchedFilesComeBackAsTheyWere();
    void editsChangeOnlyWhatTheyTouch_data();
    void editsChangeOnlyWhatTheyTouch();
    void oneLineEditedInARandomFile_data();
    void oneLineEditedInARandomFile();
    void convertedBreaksAreAllAlike();
};

void tst_DocumentBytes::untouchedFilesComeBackAsTheyWere_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("LF with a few CR LF") << QByteArray("a\nb\r\nc\nd\n");
    QTest::newRow("CR LF with a few LF") << QByteArray("a\r\nb\nc\r\nd\r\n");
    QTest::newRow("all three") << QByteArray("a\rb\nc\r\nd");
    // Four breaks in a row: CR, CR LF, LF, CR. Only the second CR belongs with a line feed.
    QTest::newRow("CR then LF apart") << QByteArray("a\r\r\n\n\rb");
    // Starts with the same two bytes as utf16() writes, and ends in the first byte of a two-byte
    // UTF-8 sequence whose second is absent.
    QTest::newRow("invalid bytes and mixed breaks") << QByteArray("\xff\xfe\x80x\r\ny\n\xc3");
    // The literal is in two parts because the "a" would otherwise be read as another digit of the
    // escape before it.
    QTest::newRow("a mark and mixed breaks") << QByteArray("\xEF\xBB\xBF" "a\r\nb\n");
    QTest::newRow("UTF-16 with mixed breaks") << utf16("a\r\nb\nc\r");
    // The single byte at the end is half a UTF-16 unit and must still be saved.
    QTest::newRow("UTF-16 of odd length") << utf16("a\r\nb\n").append('\x41');
    QTest::newRow("ANSI with mixed breaks") << QByteArray("caf\xe9\r\nna\xefve\n\xe9t\xe9\r");
    QTest::newRow("empty") << QByteArray();
}

void tst_DocumentBytes::untouchedFilesComeBackAsTheyWere()
{
    QFETCH(QByteArray, bytes);
    // Zero reads the file whole. Steps of three fall in awkward places: offset 3 of "a\r\r\n\n\rb"
    // lies between a CR and its LF, and in UTF-16 it is the middle of a unit.
    for (qsizetype pieceSize : {qsizetype(0), qsizetype(3)}) {
        PieceTable table;
        const FileForm form = read(table, bytes, pieceSize);
        QCOMPARE(files::encodeDocument(table, form), bytes);
    }
}

void tst_DocumentBytes::editsChangeOnlyWhatTheyTouch_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Both ends count characters of the decoded text, not bytes: a CR LF is one character here,
    // and "to" itself is not replaced.
    QTest::addColumn<qsizetype>("from");
    QTest::addColumn<qsizetype>("to");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");
    // "a\nb\r\nc\rd\n" reads as "a\nb\nc\nd\n", its usual break LF
    const QByteArray mixed("a\nb\r\nc\rd\n");
    QTest::newRow("a line replaced") << mixed << qsizetype(2) << qsizetype(3) << QStringLiteral("xyz")
                                     << QByteArray("a\nxyz\r\nc\rd\n");
    // Position 5 is just before the lone CR, which must stay a CR behind the new LF.
    QTest::newRow("a typed break is the usual one") << mixed << qsizetype(5) << qsizetype(5) << QStringLiteral("\n")
                                                    << QByteArray("a\nb\r\nc\n\rd\n");
    QTest::newRow("a kept break removed") << mixed << qsizetype(3) << qsizetype(4) << QString()
                                          << QByteArray("a\nbc\rd\n");
    // The four new characters move the CR LF from text position 3 to 7, and its kind has to move
    // with it.
    QTest::newRow("text before a kept break") << mixed << qsizetype(0) << qsizetype(0) << QStringLiteral("new\n")
                                              << QByteArray("new\na\nb\r\nc\rd\n");
    // The new break doesn't take over the kind of the one it replaces: CR LF becomes LF.
    QTest::newRow("a kept break replaced by a typed one") << mixed << qsizetype(3) << qsizetype(4)
                                                           << QStringLiteral("\n") << QByteArray("a\nb\nc\rd\n");
    // CR LF is the usual break here, two against one, so the typed "\n" is saved as CR LF while
    // the LF before it stays.
    QTest::newRow("CR LF file, typed break") << QByteArray("a\r\nb\nc\r\n") << qsizetype(4) << qsizetype(4)
                                             << QStringLiteral("\n") << QByteArray("a\r\nb\n\r\nc\r\n");
}

void tst_DocumentBytes::editsChangeOnlyWhatTheyTouch()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qsizetype, from);
    QFETCH(qsizetype, to);
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    PieceTable table;
    const FileForm form = read(table, bytes);
    table.replace(from, to, text);
    QCOMPARE(files::encodeDocument(table, form), expected);
    // Undo must restore the kinds of the breaks as well as the text: a removed CR LF may not
    // return as LF.
    table.undo();
    QCOMPARE(files::encodeDocument(table, form), bytes);
}

void tst_DocumentBytes::oneLineEditedInARandomFile_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<qsizetype>("pieceSize");
    for (quint32 seed : {1u, 2u, 3u, 4u})
        for (qsizetype pieceSize : {qsizetype(0), qsizetype(64)})
            QTest::addRow("seed %u, pieces of %lld", seed, qlonglong(pieceSize)) << seed << pieceSize;
}

// Lines with breaks of random kinds, mostly one; one line's text changed:
// the saved bytes differ only in that line.
void tst_DocumentBytes::oneLineEditedInARandomFile()
{
    QFETCH(quint32, seed);
    QFETCH(qsizetype, pieceSize);
    QRandomGenerator random(seed);
    const char *breaks[] = {"\r\n", "\n", "\r"};
    QList<QByteArray> lines, ends;
    for (int n = random.bounded(20, 200); n > 0; --n) {
        lines.append(QByteArray(random.bounded(0, 30), char('a' + random.bounded(26))));
        // Eight draws in ten give CR LF outright and the others pick among all three, so CR LF is
        // the usual break, with some LF and CR strewn in.
        ends.append(breaks[random.bounded(10) < 8 ? 0 : random.bounded(3)]);
    }
    // Captures by reference, so a call after the edit below joins the changed lines.
    const auto join = [&] {
        QByteArray out;
        for (qsizetype i = 0; i < lines.size(); ++i)
            out += lines[i] + ends[i];
        return out;
    };
    const QByteArray bytes = join();
    PieceTable table;
    const FileForm form = read(table, bytes, pieceSize);
    // Checked before the edit too, so that a fault in reading isn't taken for one in replacing.
    QCOMPARE(files::encodeDocument(table, form), bytes);
    const qsizetype line = random.bounded(int(lines.size()));
    // The range stops at the line's end, before its break, so the break keeps its kind.
    table.replace(table.lineStart(line), table.lineEnd(line), QStringLiteral("edited"));
    lines[line] = "edited";
    QCOMPARE(files::encodeDocument(table, form), join());
}

void tst_DocumentBytes::convertedBreaksAreAllAlike()
{
    PieceTable table;
    FileForm form = read(table, QByteArray("a\nb\r\nc\rd\n"));
    // From here on each break is written as the form says, which is still LF, the usual one of
    // this file.
    table.forgetKeptBreaks();
    QCOMPARE(files::encodeDocument(table, form), QByteArray("a\nb\nc\nd\n"));
    // The table isn't touched again: the form alone decides how breaks without a kept kind are
    // saved.
    form.lineBreak = LineBreak::CrLf;
    QCOMPARE(files::encodeDocument(table, form), QByteArray("a\r\nb\r\nc\r\nd\r\n"));
}

QTEST_GUILESS_MAIN(tst_DocumentBytes)
#include "tst_documentbytes.moc"
