/*
 * Checks the conversion between file bytes and the text of an edit, in both directions, for five
 * encodings and three kinds of line break. Most tests come as a pair: one slot fills a table of
 * rows, and Qt Test then runs its partner once per row, so expected values sit in the tables and
 * logic in the partners. Two helpers near the top drive the piecewise decoder and hold its text,
 * form and break kinds against those of a whole decoding. Later tests build on the same idea of
 * two routes to one result: text encoded line by line or in two pieces, the session cache written
 * at once or in steps. Some tables are used by a second test, so a row added there is run by both.
 */
#include "files/loadchunks.h"
#include "files/textcodec.h"
#include "platform/ansicodepage.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

using namespace files;

// One UTF-16 code unit, also a lone surrogate (which literals cannot hold).
static QString unit(char16_t u)
{
    // Going through QChar stores the unit as it is, with no conversion that could replace an
    // unpaired surrogate.
    return QString(QChar(u));
}

// Deterministic noise, like a compressed or executable file.
static QByteArray binaryData()
{
    // The array may start uninitialized because the loop below writes each of its 4096 bytes
    // before it is returned.
    QByteArray bytes(4096, Qt::Uninitialized);
    // The fixed seed makes the bytes the same in each run, so a failure can be repeated.
    quint32 x = 12345;
    for (char &b : bytes) {
        // Unsigned 32-bit arithmetic wraps by definition, which this generator relies on. From
        // 12345 the first step gives 3554416254.
        x = x * 1103515245u + 12345u;
        // Takes the top eight bits, since the low bits of such a generator repeat after short
        // periods. The first value, 3554416254, gives the byte 0xD3.
        b = char(x >> 24);
    }
    return bytes;
}

// The pieces a large file's bytes are decoded into, `pieceSize` bytes at a
// time, and the form they tell.
static QList<QString> decodedPieces(const QByteArray &bytes, qsizetype pieceSize, files::FileForm *form = nullptr,
                                    QByteArray *kinds = nullptr)
{
    // Each round decodes one step and then collects what is ready. The decoder may go back to the
    // start of the bytes when a later piece shows that its reading so far was wrong, so the caller
    // has to watch the position.
    files::PieceDecoder decoder(bytes, pieceSize);
    QList<QString> pieces;
    QByteArray allKinds;
    while (!decoder.atEnd()) {
        // Remembered before the step, because a position that has fallen afterwards is the sign
        // used here for a new start.
        const qsizetype before = decoder.position();
        decoder.decodeNext();
        if (decoder.position() < before) { // read again from the start
            // Pieces from earlier rounds belong to the abandoned reading. They have to go before
            // this round's pieces are taken, or the joined text would hold the start of the file
            // twice, once in each reading.
            pieces.clear();
            allKinds.clear();
        }
        // Text and break kinds are collected side by side, so that both can be compared with what
        // one whole decoding reports.
        for (const files::DecodedPiece &piece : decoder.takeDecoded()) {
            pieces += piece.text;
            allKinds += piece.kinds;
        }
    }
    // Asked for after the loop, since the last piece can still change the form: its breaks and
    // invalid bytes count as much as those of the first.
    if (form)
        *form = decoder.form();
    if (kinds)
        *kinds = allKinds;
    return pieces;
}

// Decoded in pieces, the same text and the same form as decoded whole.
static bool piecesMatchTheWhole(const QByteArray &bytes, qsizetype pieceSize)
{
    // Both forms are filled through pointers: the first by the piecewise run, the second by the
    // call inside the comparison below.
    files::FileForm pieces, whole;
    QByteArray pieceKinds, wholeKinds;
    const QString text = decodedPieces(bytes, pieceSize, &pieces, &pieceKinds).join(QString());
    // The order of the terms matters: the call in the first one fills the whole's form and kinds,
    // which the next two compare. The last term demands one kind per break of the text, so bytes
    // "a\r\nb\n", read as "a\nb\n", must give two kinds.
    return text == files::decodeDocument(bytes, &whole, &wholeKinds) && pieces == whole && pieceKinds == wholeKinds
           && pieceKinds.size() == text.count(u'\n');
}

// Qt Test calls the slots itself and pairs them by name: a slot ending in _data runs before its
// partner. QFETCH finds a column by its name string and type, so a renamed column must be renamed
// in the partner too. The class has no data members, so no test depends on what another left
// behind.
class TestTextCodec : public QObject
{
    Q_OBJECT
private slots:
    // The values of a row must follow the order and types of the columns: text, encoding, expected
    // bytes, and whether the encoder must report a loss. The breaks expected here are CR LF
    // because the partner slot asks for that kind.
    void encode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Encoding>("encoding");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("lossy");
        const Encoding kUtf8 = Encoding::Utf8, kUtf8Bom = Encoding::Utf8Bom, kAnsi = Encoding::Ansi,
                       kUtf16LE = Encoding::Utf16LE;
        const QString abc = QStringLiteral("abc");
        QTest::newRow("abc utf8") << abc << kUtf8 << QByteArray("abc") << false;
        // The literal is split after the mark because a hex escape takes in as many hex digits as
        // follow; "\xBFabc" would be read as one overlong escape.
        QTest::newRow("abc utf8 bom") << abc << kUtf8Bom << QByteArray("\xEF\xBB\xBF" "abc") << false;
        QTest::newRow("abc ansi") << abc << kAnsi << QByteArray("abc") << false;
        // Bytes that hold a NUL are given with their length, here 2 for the mark and 6 for three
        // units. Without it the array would end at the first NUL.
        QTest::newRow("abc utf16") << abc << kUtf16LE << QByteArray("\xFF\xFE" "a\0b\0c\0", 8) << false;
        const QString e = QStringLiteral("\u00E9");
        QTest::newRow("e-acute utf8") << e << kUtf8 << QByteArray("\xC3\xA9") << false;
        QTest::newRow("e-acute utf8 bom") << e << kUtf8Bom << QByteArray("\xEF\xBB\xBF\xC3\xA9") << false;
        QTest::newRow("e-acute utf16") << e << kUtf16LE << QByteArray("\xFF\xFE\xE9\x00", 4) << false;
        // The ANSI rows expect the bytes of Windows-1252, where U+00E9 is 0xE9 and the euro sign
        // further down is 0x80. They hold where the platform's ANSI conversion uses that code
        // page.
        QTest::newRow("e-acute ansi") << e << kAnsi << QByteArray("\xE9") << false;
        QTest::newRow("two lines") << QStringLiteral("a\nb") << kUtf8 << QByteArray("a\r\nb") << false;
        QTest::newRow("two lines utf16") << QStringLiteral("a\nb") << kUtf16LE
                                         << QByteArray("\xFF\xFE" "a\0\r\0\n\0b\0", 10) << false;
        // U+2029, which Qt's text documents use between blocks, counts as a line break just as LF
        // does, and both come out as CR LF.
        QTest::newRow("block separator ansi") << QStringLiteral("a\u2029b\n") << kAnsi << QByteArray("a\r\nb\r\n")
                                              << false;
        // U+2028 separates lines inside a block. It is a character of the text, not a break, and
        // keeps its own three UTF-8 bytes.
        QTest::newRow("line separator stays utf8") << QStringLiteral("a\u2028") << kUtf8Bom
                                                   << QByteArray("\xEF\xBB\xBF" "a\xE2\x80\xA8") << false;
        // A unit from U+DC80 to U+DCFF stands for one raw byte, the unit minus 0xDC00: 0xDCE9 is
        // the byte 0xE9. Here it follows a break, where a unit handled with the break could be
        // missed.
        QTest::newRow("escape after a break utf8") << QStringLiteral("\n") + unit(0xDCE9) << kUtf8
                                                   << QByteArray("\r\n\xE9") << false;
        // An empty text still gets the mark of its encoding, so the two marked encodings and UTF-8
        // without a mark differ even for an empty file.
        QTest::newRow("empty utf8") << QString() << kUtf8 << QByteArray() << false;
        QTest::newRow("empty utf8 bom") << QString() << kUtf8Bom << QByteArray("\xEF\xBB\xBF") << false;
        QTest::newRow("empty ansi") << QString() << kAnsi << QByteArray() << false;
        QTest::newRow("empty utf16") << QString() << kUtf16LE << QByteArray("\xFF\xFE") << false;
        // U+1F600 less 0x10000 is 0xF600. Its upper ten bits give the high half 0xD83D, its lower
        // ten the low half 0xDE00, and each is written low byte first.
        QTest::newRow("beyond BMP utf16") << QStringLiteral("\U0001F600") << kUtf16LE
                                          << QByteArray("\xFF\xFE\x3D\xD8\x00\xDE", 6) << false;
        QTest::newRow("euro ansi") << QStringLiteral("\u20AC") << kAnsi << QByteArray("\x80") << false;
        QTest::newRow("unrepresentable ansi") << QStringLiteral("a\u2713b") << kAnsi << QByteArray("a?b") << true;
        // The two halves of a pair are one character and so become one question mark, not two.
        QTest::newRow("beyond BMP ansi is one mark") << QStringLiteral("a\U0001F600b") << kAnsi << QByteArray("a?b")
                                                     << true;
        QTest::newRow("nul kept") << QString(QChar(0)) << kUtf8 << QByteArray(1, '\0') << false;

        // Bytes kept from an invalid UTF-8 file, and unpaired surrogates.
        const QString escaped = u'a' + QString(QChar(0xDCE9)) + u'b';
        // The byte goes out bare, although it makes the output invalid UTF-8. That is how a file
        // with bad bytes is saved unchanged, and it is not counted as a loss.
        QTest::newRow("escape utf8 is its byte") << escaped << kUtf8 << QByteArray("a\xE9" "b") << false;
        QTest::newRow("escape utf8 bom is its byte") << escaped << kUtf8Bom << QByteArray("\xEF\xBB\xBF" "a\xE9" "b")
                                                     << false;
        // A UTF-16 file has no place for a stray single byte, so U+FFFD is written in its stead,
        // low byte first. The flag stays false here; among these rows it is set by ANSI alone.
        QTest::newRow("escape utf16 is U+FFFD") << escaped << kUtf16LE
                                                << QByteArray("\xFF\xFE" "a\0\xFD\xFF" "b\0", 8) << false;
        QTest::newRow("escape ansi is lossy") << escaped << kAnsi << QByteArray("a?b") << true;
        // The ends of the escape range: 0xDC80 gives 0x80 and 0xDCFF gives 0xFF.
        QTest::newRow("first and last escape") << QString(QChar(0xDC80)) + QChar(0xDCFF) << kUtf8
                                               << QByteArray("\x80\xFF") << false;
        const QString pairLikeEscape = unit(0xD83D) + unit(0xDCE9); // U+1F4E9, no escape
        // The second unit alone would be the escape for 0xE9. The encoder must see the high half
        // before it and write the pair as one character of four bytes.
        QTest::newRow("pair ending like an escape utf8") << pairLikeEscape << kUtf8 << QByteArray("\xF0\x9F\x93\xA9")
                                                         << false;
        QTest::newRow("pair ending like an escape utf16") << pairLikeEscape << kUtf16LE
                                                          << QByteArray("\xFF\xFE\x3D\xD8\xE9\xDC", 6) << false;
        // 0xDC00 lies below the first escape, 0xDC80, so it is a plain unpaired surrogate and
        // stands for no byte.
        const QString unpaired = QString(QChar(0xD800)) + u'x' + QChar(0xDC00);
        QTest::newRow("unpaired utf8 is U+FFFD") << unpaired << kUtf8 << QByteArray("\xEF\xBF\xBDx\xEF\xBF\xBD")
                                                 << false;
        // Unlike a byte escape, an unpaired surrogate outside the escape range has a UTF-16 form
        // of its own and is written as it stands.
        QTest::newRow("unpaired utf16 kept") << unpaired << kUtf16LE << QByteArray("\xFF\xFE\x00\xD8x\0\x00\xDC", 8)
                                             << false;
        QTest::newRow("unpaired ansi is lossy") << unpaired << kAnsi << QByteArray("?x?") << true;
        // Breaks and kept bytes next to each other.
        const QString pairThenEscape = QString(QChar(0xD83D)) + QChar(0xDE00) + QChar(0xDCE9);
        // The unit before the escape is a low half that already belongs to a pair. It must not be
        // taken as a partner, so the escape still becomes U+FFFD.
        QTest::newRow("utf16 pair, then a kept byte") << pairThenEscape << kUtf16LE
                                                      << QByteArray("\xFF\xFE\x3D\xD8\x00\xDE\xFD\xFF", 8) << false;
        const QString highBreakEscape = QString(QChar(0xD83D)) + u'\n' + QChar(0xDCE9);
        // The break parts the two surrogates: the high half is kept alone, and the unit after the
        // break is a byte escape again. An encoder that remembers a high half has to forget it at
        // a break.
        QTest::newRow("utf16 break between high half and kept byte")
            << highBreakEscape << kUtf16LE << QByteArray("\xFF\xFE\x3D\xD8\r\0\n\0\xFD\xFF", 10) << false;
        // The same two units without the break are a valid pair and must pass unchanged. Together
        // with the row above this fixes that only direct neighbours pair up.
        QTest::newRow("utf16 high half before a kept byte is a pair")
            << QString(QChar(0xD83D)) + QChar(0xDCE9) << kUtf16LE << QByteArray("\xFF\xFE\x3D\xD8\xE9\xDC", 6)
            << false;
        QTest::newRow("utf16 breaks at both ends") << QStringLiteral("\u2029a\n") << kUtf16LE
                                                   << QByteArray("\xFF\xFE\r\0\n\0a\0\r\0\n\0", 12) << false;
        // The two question marks come from different causes: the first stands for the whole pair,
        // the second for the byte escape after it.
        QTest::newRow("ansi breaks and marks") << QStringLiteral("\u20AC\n\u2029\U0001F600") + QChar(0xDCE9) + u'\n'
                                               << kAnsi << QByteArray("\x80\r\n\r\n??\r\n") << true;
        // The last unit has nothing behind it, so the encoder must not look past the end for a low
        // half.
        QTest::newRow("ansi last high half alone") << QStringLiteral("a\n") + QChar(0xD83D) << kAnsi
                                                   << QByteArray("a\r\n?") << true;
        // Four ASCII letters lie between the surrogates. If the encoder handles such a run in one
        // go, it must not carry the high half across it and pair it with the escape behind.
        QTest::newRow("utf16 kept byte after a run after a high half")
            << QString(QChar(0xD83D)) + QStringLiteral("abcd") + QChar(0xDCE9) << kUtf16LE
            << QByteArray("\xFF\xFE\x3D\xD8" "a\0b\0c\0d\0\xFD\xFF", 14) << false;
        // The runs are three, four and four letters long, so the breaks fall at uneven places in
        // the text. The length is 2 for the mark plus 15 units of two bytes, 32.
        QTest::newRow("utf16 line feeds inside runs") << QStringLiteral("abc\ndefg\nhijk") << kUtf16LE
                                                     << QByteArray("\xFF\xFE" "a\0b\0c\0\r\0\n\0d\0e\0f\0g\0\r\0\n\0h\0i\0j\0k\0", 32)
                                                     << false;
        QTest::newRow("ansi line feeds inside runs") << QStringLiteral("abc\ndefg\nhijk") << kAnsi
                                                    << QByteArray("abc\r\ndefg\r\nhijk") << false;
        // The neighbours differ: Windows-1252 uses 0x80 for the euro sign, so U+0080 has no byte
        // and becomes a question mark, while 0x81 is unassigned there and U+0081 maps to it and
        // back.
        QTest::newRow("ansi C1 controls inside runs") << QStringLiteral("abc\u0080defg\u0081") << kAnsi
                                                     << QByteArray("abc?defg\x81") << true;
        // The letter U+0178 lies beyond Latin-1 yet has the byte 0x9F in this code page, so
        // cutting a unit to its low byte, 0x78, would be wrong.
        QTest::newRow("ansi every fitting letter") << QStringLiteral("\u00FF\u0178\u00A0\n\u0081") << kAnsi
                                                   << QByteArray("\xFF\x9F\xA0\r\n\x81") << false;
    }
    void encode()
    {
        QFETCH(QString, text);
        QFETCH(Encoding, encoding);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, lossy);
        // Starts as the opposite of the expected value, so the test also fails when the encoder
        // leaves the flag untouched.
        bool wasLossy = !lossy;
        QCOMPARE(encodeEditText(text, encoding, LineBreak::CrLf, &wasLossy), bytes);
        QCOMPARE(wasLossy, lossy);
    }

    void decode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // Rows without a mark pass through the choice between UTF-8 and ANSI, so several carry
        // extra valid characters whose sole task is to outnumber the bad bytes and keep the
        // reading UTF-8.
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("utf8 mark only") << QByteArray("\xEF\xBB\xBF") << QString();
        QTest::newRow("utf16 mark only") << QByteArray("\xFF\xFE") << QString();
        QTest::newRow("utf16le") << QByteArray("\xFF\xFE" "a\0\xE9\0", 6) << QStringLiteral("a\u00E9");
        QTest::newRow("utf16be") << QByteArray("\xFE\xFF\0a\0\xE9", 6) << QStringLiteral("a\u00E9");
        QTest::newRow("utf8 with mark") << QByteArray("\xEF\xBB\xBF\xC3\xA9") << QStringLiteral("\u00E9");
        // One mark is taken off; the same three bytes after it are the character U+FEFF and stay
        // in the text.
        QTest::newRow("second mark is text") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFx") << QStringLiteral("\uFEFFx");
        QTest::newRow("utf8 without mark") << QByteArray("caf\xC3\xA9") << QStringLiteral("caf\u00E9");
        QTest::newRow("invalid utf8 is ansi") << QByteArray("caf\xE9") << QStringLiteral("caf\u00E9");
        // Two valid characters against one bad byte keep this UTF-8, and the bad byte 0xE9 becomes
        // the unit 0xDCE9.
        QTest::newRow("bad byte in utf8 kept") << QByteArray("\xC3\xA9\xE9\xC3\xA9")
                                              << (QStringLiteral("\u00E9") + unit(0xDCE9) + QStringLiteral("\u00E9"));
        // The sequence broken off by the x leaves one escape per byte, but it must count as one
        // error in the choice of encoding: two whole characters outnumber one error, while two
        // errors would tie and give ANSI.
        QTest::newRow("truncated sequence is two escapes") << QByteArray("\xE6\x97\xA5\xE6\x97x\xE6\x97\xA5")
                                                          << (QStringLiteral("\u65E5") + unit(0xDCE6) + unit(0xDC97) + QStringLiteral("x\u65E5"));
        // C0 AF would spell a slash in two bytes, which UTF-8 forbids. Both bytes are kept as
        // escapes, and three valid characters outweigh them.
        QTest::newRow("overlong form escaped") << QByteArray("\xC3\xA9\xC0\xAF\xC3\xA9\xC3\xA9")
                                              << (QStringLiteral("\u00E9") + unit(0xDCC0) + unit(0xDCAF) + QStringLiteral("\u00E9\u00E9"));
        QTest::newRow("encoded surrogate escaped") << QByteArray("\xF0\x9F\x98\x80\xED\xA0\x80" "\xF0\x9F\x98\x80\xC3\xA9\xC3\xA9")
                                                  << (QStringLiteral("\U0001F600") + unit(0xDCED) + unit(0xDCA0) + unit(0xDC80) + QStringLiteral("\U0001F600\u00E9\u00E9"));
        // The highest code point, U+10FFFF, is F4 8F BF BF. F4 90 80 80 is one past it and becomes
        // four escapes, which the five valid characters outnumber.
        QTest::newRow("beyond U+10FFFF escaped") << QByteArray("\xF4\x90\x80\x80" "\xF4\x8F\xBF\xBF" "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9")
                                                << (unit(0xDCF4) + unit(0xDC90) + unit(0xDC80) + unit(0xDC80) + QStringLiteral("\U0010FFFF\u00E9\u00E9\u00E9\u00E9"));
        // Here no valid multi-byte character stands against the bad byte. The mark settles the
        // encoding before any counting, so the byte becomes an escape instead of an ANSI letter.
        QTest::newRow("bad byte after utf8 mark kept") << QByteArray("\xEF\xBB\xBF" "a\xE9")
                                                      << (QStringLiteral("a") + unit(0xDCE9));
        QTest::newRow("after utf8 mark never ansi") << QByteArray("\xEF\xBB\xBF\xFC\xE9")
                                                   << (unit(0xDCFC) + unit(0xDCE9));
        QTest::newRow("utf16le unpaired surrogates kept") << QByteArray("\xFF\xFE\x00\xD8" "a\0\x01\xDC", 8)
                                                         << (unit(0xD800) + QStringLiteral("a") + unit(0xDC01));
        QTest::newRow("utf16be unpaired surrogate kept") << QByteArray("\xFE\xFF\xDC\x80", 4)
                                                        << unit(0xDC80);
        // The last byte is half a unit and does not show in the text. It travels in the file's
        // form, which the odd-length test below checks.
        QTest::newRow("utf16 odd last byte kept aside") << QByteArray("\xFF\xFE" "a\0b", 5) << QStringLiteral("a");
        QTest::newRow("ansi euro") << QByteArray("\x80 5") << QStringLiteral("\u20AC 5");
        QTest::newRow("crlf") << QByteArray("a\r\nb") << QStringLiteral("a\nb");
        QTest::newRow("lone lf") << QByteArray("a\nb\n") << QStringLiteral("a\nb\n");
        QTest::newRow("lone cr") << QByteArray("a\rb") << QStringLiteral("a\nb");
        // Read from the left the breaks are CR, CR LF, LF and CR, four in all. LF followed by CR
        // is two breaks; only CR followed by LF is one.
        QTest::newRow("mixed") << QByteArray("a\r\r\nb\n\rc") << QStringLiteral("a\n\nb\n\nc");
        QTest::newRow("nbsp and line separator stay") << QByteArray("a\xC2\xA0" "b\xE2\x80\xA8" "c")
                                                      << QStringLiteral("a\u00A0b\u2028c");
        QTest::newRow("nul and tab") << QByteArray("a\0\tb", 4) << QString::fromUtf16(u"a\0\tb", 4);
        QTest::newRow("beyond BMP") << QByteArray("\xF0\x9F\x98\x80") << QStringLiteral("\U0001F600");
        // The bytes spell U+FDD0, U+FDD1 and U+FDD2. The first two become three escapes each
        // although they are valid UTF-8, and they do not tip the choice towards ANSI; their
        // neighbour U+FDD2 stays a character.
        QTest::newRow("frame mark noncharacters kept as bytes")
            << QByteArray("a\xEF\xB7\x90\xEF\xB7\x91\xEF\xB7\x92")
            << u'a' + unit(0xDCEF) + unit(0xDCB7) + unit(0xDC90) + unit(0xDCEF) + unit(0xDCB7) + unit(0xDC91)
                   + QStringLiteral("\uFDD2");
    }
    void decode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(decodeDocument(bytes), text);
    }

    // A UTF-16 file of odd length comes back byte for byte, its last byte
    // included, after a line is added; in another encoding that byte has
    // no place.
    void oddUtf16KeepsItsLastByte_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Encoding>("saveAs");
        QTest::addColumn<QByteArray>("saved");
        // The file is a mark, two units and the single byte c. The added line goes between the
        // last break and that byte, which stays at the very end.
        QTest::newRow("LE") << QByteArray("\xFF\xFE" "a\0\n\0c", 7) << Encoding::Utf16LE
                            << QByteArray("\xFF\xFE" "a\0\n\0x\0\n\0c", 11);
        // The file's break is a CR, so the line feed of the added text is written as a CR too.
        QTest::newRow("BE") << QByteArray("\xFE\xFF\0a\0\r\x63", 7) << Encoding::Utf16BE
                            << QByteArray("\xFE\xFF\0a\0\r\0x\0\r\x63", 11);
        // The units are swapped for the other byte order, but the lone last byte is no unit and is
        // appended as it is.
        QTest::newRow("LE saved as BE") << QByteArray("\xFF\xFE" "a\0\n\0c", 7) << Encoding::Utf16BE
                                        << QByteArray("\xFE\xFF\0a\0\n\0x\0\nc", 11);
        QTest::newRow("LE saved as UTF-8") << QByteArray("\xFF\xFE" "a\0\n\0c", 7) << Encoding::Utf8
                                           << QByteArray("a\nx\n");
    }
    void oddUtf16KeepsItsLastByte()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Encoding, saveAs);
        QFETCH(QByteArray, saved);
        files::FileForm form;
        const QString text = decodeDocument(bytes, &form);
        // Comes before the change of encoding: the untouched form must first give back the file
        // exactly, the last byte included.
        QCOMPARE(files::encodeEditText(text, form), bytes);
        // Changes the encoding alone; the break and the spare byte recorded from the file stay in
        // the form and take part in the save below.
        form.setEncoding(saveAs);
        QCOMPARE(files::encodeEditText(text + QStringLiteral("x\n"), form), saved);
    }

    // A legacy single-byte file comes back byte for byte when saved as ANSI.
    void ansiRoundTripsEveryByte()
    {
        QByteArray all;
        // Covers the bytes 1 to 255. Those Windows-1252 leaves unassigned, such as 0x81, are among
        // them and need a character that encodes back to the same byte.
        for (int b = 1; b < 256; ++b)
            all.append(char(b));
        // Set to true first, so that the check below proves the encoder cleared it.
        bool lossy = true;
        QCOMPARE(platform::ansiEncode(platform::ansiDecode(all), &lossy), all);
        QVERIFY(!lossy);
    }

    // Every line break of the edit's text is written as CR LF, each line as
    // it would be on its own, and ANSI is lossy when a line is.
    void editTextEncoding_data()
    {
        // Only texts are listed. The expected bytes are worked out in the test, which lets another
        // test run the same rows.
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("breaks") << QStringLiteral("a\nb\u2029c\n");
        QTest::newRow("only breaks") << QStringLiteral("\n\n");
        QTest::newRow("mixed scripts") << QStringLiteral("caf\u00E9 \u20AC \u4E2D \U0001F600\n\u00A0\u2028");
        QTest::newRow("lone surrogates") << QString(QChar(0xD800)) + u'x' + QChar(0xDC00);
        QTest::newRow("byte escapes") << QStringLiteral("a\n") + QChar(0xDCE9) + QChar(0xDC80) + u'\n';
        QTest::newRow("escape after a high surrogate") << QString(QChar(0xD83D)) + QChar(0xDCE9);
        QTest::newRow("high surrogate, break, escape") << QString(QChar(0xD83D)) + u'\n' + QChar(0xDCE9);
        QTest::newRow("nul") << QString::fromUtf16(u"a\0b", 3);
        QTest::newRow("ascii runs") << QStringLiteral("The quick brown fox\njumps over\u00E9 the lazy dog\u2029and on");
    }
    void editTextEncoding()
    {
        QFETCH(QString, text);
        // Splitting keeps empty parts: two breaks alone give three empty lines, and an empty text
        // gives one. There is thus one line more than there are breaks.
        const QStringList lines = text.split(QRegularExpression(QStringLiteral("[\n\u2029]")));
        for (int e = 0; e < kEncodingCount; ++e)
            for (int b = 0; b < kLineBreakCount; ++b) {
                const Encoding encoding = Encoding(e);
                const LineBreak lineBreak = LineBreak(b);
                // An empty text encodes to the bare mark, so its size tells how much to cut off
                // the other results below.
                const QByteArray mark = encodeEditText(QString(), encoding, lineBreak);
                // With UTF-8 BOM and CR LF the encoder returns EF BB BF 0D 0A; dropping the three
                // mark bytes leaves the two of the break.
                const QByteArray breakBytes = encodeEditText(QStringLiteral("\n"), encoding, lineBreak).mid(mark.size());
                QByteArray expected = mark;
                bool anyLossy = false;
                for (qsizetype i = 0; i < lines.size(); ++i) {
                    bool lossy = false;
                    // Encoding a line alone shows whether a neighbouring line can influence it, as
                    // when a high surrogate ends one line and an escape begins the next.
                    expected += encodeEditText(lines[i], encoding, lineBreak, &lossy).mid(mark.size());
                    anyLossy = anyLossy || lossy;
                    // The break goes between lines and not after the last one; a text that ends in
                    // a break has an empty last line and still comes out right.
                    if (i + 1 < lines.size())
                        expected += breakBytes;
                }
                bool lossy = !anyLossy;
                QCOMPARE(encodeEditText(text, encoding, lineBreak, &lossy), expected);
                QCOMPARE(lossy, anyLossy);
            }
        // A second check against Qt's own converter, which does not know byte escapes. Rows
        // holding either of these two units are left out. The block separators turn into line
        // feeds first, so that one further replacement makes CR LF of both kinds.
        if (!text.contains(QChar(0xD800)) && !text.contains(QChar(0xDCE9)))
            QCOMPARE(encodeEditText(text, Encoding::Utf8, LineBreak::CrLf),
                     QString(text)
                         .replace(QChar::ParagraphSeparator, u'\n')
                         .replace(u'\n', QStringLiteral("\r\n"))
                         .toUtf8());
    }

    // A text given to the encoder in two pieces comes out as the whole does,
    // wherever it is cut (never inside a pair), with its room made at once
    // or as it grows; ANSI is lossy when either piece is.
    void piecesEncodeAsTheWhole_data() { editTextEncoding_data(); }
    // Tries each encoding, each break and both ways of reserving room, with a cut at each
    // permitted place of the text.
    void piecesEncodeAsTheWhole()
    {
        QFETCH(QString, text);
        for (int e = 0; e < kEncodingCount; ++e)
            for (int b = 0; b < kLineBreakCount; ++b)
                for (bool roomAtOnce : {true, false}) {
                    const Encoding encoding = Encoding(e);
                    const LineBreak lineBreak = LineBreak(b);
                    bool wholeLossy = false;
                    const QByteArray whole = encodeEditText(text, encoding, lineBreak, &wholeLossy);
                    // Includes both ends, so one of the two pieces is empty at the first and last
                    // cut. An empty piece must add nothing, not even a second mark.
                    for (qsizetype cut = 0; cut <= text.size(); ++cut) {
                        // Passes over cuts between the halves of a pair, which the encoder's
                        // callers must avoid. A cut behind a high surrogate without a low one is
                        // still tried.
                        if (cut > 0 && cut < text.size() && text[cut - 1].isHighSurrogate() && text[cut].isLowSurrogate())
                            continue;
                        // The third argument is the room to start with. Zero makes the buffer grow
                        // while text is added, which must not change the bytes.
                        TextEncoder encoder(encoding, lineBreak, roomAtOnce ? text.size() : 0);
                        encoder.add(QStringView(text).first(cut));
                        encoder.add(QStringView(text).sliced(cut));
                        // The flag starts as the opposite of the expected value, so an encoder
                        // that does not set it is caught.
                        bool lossy = !wholeLossy;
                        QCOMPARE(encoder.take(&lossy), whole);
                        QCOMPARE(lossy, wholeLossy);
                    }
                }
    }

    // The bytes of one break, and the mark, in each encoding, between runs
    // long enough for the encoders' ASCII paths.
    void breakBytes_data()
    {
        QTest::addColumn<Encoding>("encoding");
        QTest::addColumn<LineBreak>("lineBreak");
        QTest::addColumn<QByteArray>("bytes"); // of "abcd\nefgh"
        // Builds marked UTF-16 from plain letters by pairing each with a zero byte, in front for
        // big-endian and behind for little-endian: "a\r" gives FF FE 61 00 0D 00. It stops at the
        // first NUL, so its input cannot hold one.
        auto units = [](const char *latin1, bool bigEndian) {
            QByteArray out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
            for (const char *c = latin1; *c; ++c)
                out += bigEndian ? QByteArray(1, '\0') + *c : QByteArray(1, *c) + '\0';
            return out;
        };
        QTest::newRow("utf8 crlf") << Encoding::Utf8 << LineBreak::CrLf << QByteArray("abcd\r\nefgh");
        QTest::newRow("utf8 lf") << Encoding::Utf8 << LineBreak::Lf << QByteArray("abcd\nefgh");
        QTest::newRow("utf8 cr") << Encoding::Utf8 << LineBreak::Cr << QByteArray("abcd\refgh");
        QTest::newRow("utf8 bom lf") << Encoding::Utf8Bom << LineBreak::Lf << QByteArray("\xEF\xBB\xBF" "abcd\nefgh");
        QTest::newRow("utf8 bom cr") << Encoding::Utf8Bom << LineBreak::Cr << QByteArray("\xEF\xBB\xBF" "abcd\refgh");
        QTest::newRow("ansi crlf") << Encoding::Ansi << LineBreak::CrLf << QByteArray("abcd\r\nefgh");
        QTest::newRow("ansi lf") << Encoding::Ansi << LineBreak::Lf << QByteArray("abcd\nefgh");
        QTest::newRow("ansi cr") << Encoding::Ansi << LineBreak::Cr << QByteArray("abcd\refgh");
        QTest::newRow("utf16le crlf") << Encoding::Utf16LE << LineBreak::CrLf << units("abcd\r\nefgh", false);
        QTest::newRow("utf16le lf") << Encoding::Utf16LE << LineBreak::Lf << units("abcd\nefgh", false);
        QTest::newRow("utf16le cr") << Encoding::Utf16LE << LineBreak::Cr << units("abcd\refgh", false);
        QTest::newRow("utf16be crlf") << Encoding::Utf16BE << LineBreak::CrLf << units("abcd\r\nefgh", true);
        QTest::newRow("utf16be lf") << Encoding::Utf16BE << LineBreak::Lf << units("abcd\nefgh", true);
        QTest::newRow("utf16be cr") << Encoding::Utf16BE << LineBreak::Cr << units("abcd\refgh", true);
    }
    void breakBytes()
    {
        QFETCH(Encoding, encoding);
        QFETCH(LineBreak, lineBreak);
        QFETCH(QByteArray, bytes);
        QCOMPARE(encodeEditText(QStringLiteral("abcd\nefgh"), encoding, lineBreak), bytes);
        QCOMPARE(encodeEditText(QStringLiteral("abcd\u2029efgh"), encoding, lineBreak), bytes); // a block end too
        FileForm form;
        // The same bytes are read back, so one row checks both directions. A kind of break that
        // the encoder writes but the decoder does not count would show here.
        QCOMPARE(decodeDocument(bytes, &form), QStringLiteral("abcd\nefgh"));
        QCOMPARE(form.encoding, encoding == Encoding::Ansi ? Encoding::Utf8 : encoding); // ASCII reads as UTF-8
        QCOMPARE(form.lineBreak, lineBreak);
        QVERIFY(!form.mixedBreaks);
    }

    // How a file was read: the encoding its mark or its bytes tell, and the
    // break it holds most of.
    void formOfFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Encoding>("encoding");
        QTest::addColumn<LineBreak>("lineBreak");
        QTest::addColumn<bool>("mixed");
        // A file without a break gives no hint of its own, so the platform's kind is expected for
        // it.
        const LineBreak platform = kPlatformLineBreak;
        QTest::newRow("empty") << QByteArray() << Encoding::Utf8 << platform << false;
        QTest::newRow("no break") << QByteArray("caf\xC3\xA9") << Encoding::Utf8 << platform << false;
        QTest::newRow("utf8 mark only") << QByteArray("\xEF\xBB\xBF") << Encoding::Utf8Bom << platform << false;
        QTest::newRow("utf16le mark only") << QByteArray("\xFF\xFE") << Encoding::Utf16LE << platform << false;
        QTest::newRow("utf16be mark only") << QByteArray("\xFE\xFF") << Encoding::Utf16BE << platform << false;
        // No valid UTF-8 sequence stands against the two accented bytes, so this reads as ANSI.
        QTest::newRow("ansi lf") << QByteArray("caf\xE9\nna\xEFve\n") << Encoding::Ansi << LineBreak::Lf << false;
        QTest::newRow("ansi cr") << QByteArray("caf\xE9\r") << Encoding::Ansi << LineBreak::Cr << false;
        QTest::newRow("utf8 crlf") << QByteArray("a\r\nb\r\n") << Encoding::Utf8 << LineBreak::CrLf << false;
        // Counted as pairs there are two CR LF against one LF, and CR LF wins. Counting the bytes
        // singly would give three LF against two CR and the wrong answer.
        QTest::newRow("cr lf counts once") << QByteArray("a\r\nb\r\nc\n") << Encoding::Utf8 << LineBreak::CrLf << true;
        // The breaks are CR, CR LF, LF and CR: two lone CR against one of each other kind.
        QTest::newRow("mostly lone cr") << QByteArray("a\r\r\nb\n\rc") << Encoding::Utf8 << LineBreak::Cr << true;
        QTest::newRow("cr lf in utf16 units") << QByteArray("\xFF\xFE" "a\0\r\0\n\0\n\r", 10) << Encoding::Utf16LE
                                              << LineBreak::CrLf << false; // U+0D0A is no break
        QTest::newRow("utf16be lone cr") << QByteArray("\xFE\xFF\0a\0\r\0b\0\r", 10) << Encoding::Utf16BE
                                         << LineBreak::Cr << false;
        // Chosen at run time so that the tie rows below test the same rule whichever kind of break
        // the platform uses.
        const LineBreak other = platform == LineBreak::Lf ? LineBreak::CrLf : LineBreak::Lf;
        const QByteArray platformBreak = platform == LineBreak::Lf ? "\n" : "\r\n";
        const QByteArray otherBreak = platform == LineBreak::Lf ? "\r\n" : "\n";
        // One break of each kind: the platform's wins although the other comes first in the file.
        QTest::newRow("tie with the platform's") << "a" + otherBreak + "b" + platformBreak << Encoding::Utf8 << platform
                                                 << true;
        // One CR against one break of the other kind, with the platform's absent. CR loses the
        // tie, though it comes first.
        QTest::newRow("tie without the platform's") << QByteArray("a\rb") + otherBreak << Encoding::Utf8 << other
                                                    << true;
    }
    void formOfFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Encoding, encoding);
        QFETCH(LineBreak, lineBreak);
        QFETCH(bool, mixed);
        FileForm form;
        decodeDocument(bytes, &form);
        QCOMPARE(form.encoding, encoding);
        QCOMPARE(form.lineBreak, lineBreak);
        QCOMPARE(form.mixedBreaks, mixed);
        // Counting breaks straight from the bytes must agree with what decoding recorded, also for
        // UTF-16 and for a file with no break.
        QCOMPARE(countFileBreaks(bytes).mostFrequent(), lineBreak);
        QVERIFY(form.unknownEncoding.isEmpty());
    }

    // The names session.ini stores and the status bar shows.
    void names()
    {
        QStringList shown;
        for (int e = 0; e < kEncodingCount; ++e) {
            shown.append(encodingName(Encoding(e)));
            // Each name must lead back to its own encoding, so no two encodings can share a name.
            QCOMPARE(encodingNamed(shown.last()), std::optional<Encoding>(Encoding(e)));
        }
        // The loop follows the numeric values of the enumeration, so this list fixes their order
        // as well as the spelling. A new or moved encoding has to be entered here.
        QCOMPARE(shown, (QStringList{"UTF-8", "UTF-8 BOM", "ANSI", "UTF-16 LE", "UTF-16 BE"}));
        QCOMPARE(encodingNamed(QStringLiteral("utf-8")), std::nullopt); // exact names only
        QStringList keys;
        for (int b = 0; b < kLineBreakCount; ++b) {
            keys.append(lineBreakKey(LineBreak(b)));
            QCOMPARE(lineBreakKeyed(keys.last()), std::optional<LineBreak>(LineBreak(b)));
        }
        QCOMPARE(keys, (QStringList{"CRLF", "LF", "CR"}));
        // The form shown to the user has a space and the stored key has none, so the shown form
        // must not be accepted as a key.
        QCOMPARE(lineBreakKeyed(QStringLiteral("CR LF")), std::nullopt);
        QCOMPARE(lineBreakKeyed(QStringLiteral("lf")), std::nullopt);
        QCOMPARE(lineBreakName(LineBreak::CrLf), QStringLiteral("CR LF"));

        // A name no encoding bears is kept for showing and storing; the text
        // saves as UTF-8.
        FileForm form;
        // Sets UTF-16 first, so that the UTF-8 bytes expected below result from the unknown name
        // and not from the form's initial state.
        form.setEncoding(Encoding::Utf16LE);
        form.setEncodingName(QStringLiteral("utf-8"));
        QCOMPARE(form.encodingName(), QStringLiteral("utf-8"));
        QCOMPARE(encodeEditText(QStringLiteral("\u00E9"), form), QByteArray("\xC3\xA9"));
        // While the unknown name stands, the form claims to be none of the encodings, not even the
        // UTF-8 it saves as.
        for (int e = 0; e < kEncodingCount; ++e)
            QVERIFY(!form.isEncoding(Encoding(e)));
        // A known name set afterwards takes the place of the unknown one, and the form has a real
        // encoding again.
        form.setEncodingName(QStringLiteral("UTF-16 BE"));
        QVERIFY(form.isEncoding(Encoding::Utf16BE));
    }

    // Which reading a file without a mark gets, from files people have.
    // UTF-8 wins when it has more valid multi-byte sequences than invalid
    // bytes; ANSI otherwise (every byte survives that reading too).
    void unmarkedReading_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("utf8");
        const QString german = QStringLiteral("Gr\u00FC\u00DFe aus K\u00F6ln \u2014 sch\u00F6ne Stra\u00DFe, s\u00FC\u00DF.\r\n");
        const QString french = QStringLiteral("\u00C0 la fen\u00EAtre, l\u2019\u00E9t\u00E9 \u00AB d\u00E9j\u00E0 \u00BB pass\u00E9\u2026\r\n");
        QTest::newRow("windows-1252 german prose") << platform::ansiEncode(german.repeated(20)) << false;
        QTest::newRow("windows-1252 french prose") << platform::ansiEncode(french.repeated(20)) << false;
        QTest::newRow("windows-1252 one accent") << platform::ansiEncode(QStringLiteral("caf\u00E9")) << false;
        // The bytes C3 A7 happen to be a valid UTF-8 character, but the FC further on is not. One
        // against one is a tie, and a tie goes to ANSI.
        QTest::newRow("windows-1252 with a valid-looking pair")
            << platform::ansiEncode(QStringLiteral("Fran\u00C3\u00A7ais \u00FCber")) << false;
        // Seven multi-byte characters stand against the one byte at the end.
        QTest::newRow("utf8 prose one bad byte")
            << QStringLiteral("Gr\u00FC\u00DFe aus K\u00F6ln \u2014 \u65E5\u672C\u8A9E").toUtf8() + "\xE9" << true;
        QTest::newRow("utf8 long prose one bad byte") << (german.repeated(20).toUtf8() + "\x92") << true;
        QTest::newRow("utf8 cjk") << QStringLiteral("\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8").toUtf8()
                                  << true;
        // The last character lacks its third byte. Two whole characters against one cut sequence
        // give UTF-8; in the next row one against one gives ANSI.
        QTest::newRow("utf8 cjk cut mid character") << QByteArray("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA") << true;
        QTest::newRow("utf8 one character cut") << QByteArray("\xE6\x97\xA5\xE6\x9C") << false;
        // The bytes C3 A3 in the middle form a valid pair by chance, but the errors around them
        // outnumber it.
        QTest::newRow("gbk cjk") << QByteArray("\xC4\xE3\xBA\xC3\xA3\xAC\xCA\xC0\xBD\xE7") << false;
        QTest::newRow("shift-jis") << QByteArray("\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x65\x83\x4C") << false;
        QTest::newRow("binary data") << binaryData() << false;
        QTest::newRow("png header") << QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\x01\0", 20) << false;
        QTest::newRow("short utf8 one char one bad") << QByteArray("\xC3\xA9\xE9") << false;
        // The smallest majority that suffices: two characters against one bad byte. The row before
        // it is the tie.
        QTest::newRow("short utf8 two chars one bad") << QByteArray("\xC3\xA9\xC3\xA9\xFF") << true;
        QTest::newRow("short one byte") << QByteArray("\xE9") << false;
        // With neither valid multi-byte characters nor bad bytes the reading is UTF-8, so zero
        // against zero is not treated as a tie that ANSI wins.
        QTest::newRow("ascii") << QByteArray("plain") << true;
        // The whole file decides, not a sniff of its first pages.
        const QByteArray longAsciiStart = QByteArray("plain ascii line\r\n").repeated(1024);
        QTest::newRow("windows-1252 after a long ascii start")
            << longAsciiStart + platform::ansiEncode(german.repeated(20)) << false;
        // The other way round: the first byte is bad, and the characters that outweigh it come
        // only after the long plain stretch.
        QTest::newRow("utf8 after one early bad byte and a long ascii start")
            << "\x92" + longAsciiStart + german.repeated(20).toUtf8() << true;
    }
    void unmarkedReading()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, utf8);
        FileForm form;
        const QString text = decodeDocument(bytes, &form);
        // What a reading as ANSI must give, worked out without the decoder's own choice.
        const QString ansi = normalizeBreaks(platform::ansiDecode(bytes));
        // The text equals the ANSI reading when ANSI is expected, and also when both readings
        // agree, as they do for plain ASCII; there the text alone cannot tell which was chosen, so
        // the encoding is compared too.
        QCOMPARE(text == ansi, !utf8 || ansi == normalizeBreaks(QString::fromUtf8(bytes)));
        QCOMPARE(form.encoding, utf8 ? Encoding::Utf8 : Encoding::Ansi);
        // Either way, saving in the form it was read in gives the bytes back;
        // mixed breaks all become the most frequent one.
        QByteArray uniform = bytes;
        const QByteArray breakBytes = form.lineBreak == LineBreak::CrLf ? "\r\n" : form.lineBreak == LineBreak::Lf ? "\n" : "\r";
        // The order matters: CR LF is reduced to LF before lone CRs are, or it would count as two
        // breaks. Replacing single bytes is right here because this table holds no UTF-16 file.
        uniform.replace("\r\n", "\n").replace('\r', '\n').replace("\n", breakBytes);
        // Making the breaks uniform leaves the bytes alone exactly when the file had one kind of
        // break or none.
        QCOMPARE(uniform == bytes, !form.mixedBreaks);
        QCOMPARE(encodeEditText(text, form), uniform);
    }

    // A session cache file written by the UTF-8 encoder comes back as the
    // very same text, whatever share of it are byte escapes. Escapes that an
    // edit moved together into a valid sequence come back as that character:
    // the same bytes on the next save. Those files are what earlier versions
    // wrote, and read as they always did ("restored"). A text with unpaired
    // surrogates of a UTF-16 file has a marked file, and comes back unit for
    // unit; written a piece at a time, the bytes are the same.
    void cacheRoundTrip_data()
    {
        // The second column is what plain UTF-8 without the cache marker comes back as. A null
        // string there means the text itself; the partner slot fills it in.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("restored");
        QTest::newRow("lone high surrogate") << (QStringLiteral("a") + unit(0xD800) + QStringLiteral("b")) << QStringLiteral("a\uFFFDb");
        // Besides both ends of the low surrogates this has 0xDC7F and 0xDD00, the units just
        // outside the escape range, which stand for no byte.
        QTest::newRow("lone low surrogates") << (unit(0xDC00) + unit(0xDFFF) + unit(0xDC7F) + unit(0xDD00)) << QStringLiteral("\uFFFD\uFFFD\uFFFD\uFFFD");
        QTest::newRow("high surrogate last") << (QStringLiteral("x\n") + unit(0xDBFF)) << QStringLiteral("x\n\uFFFD");
        QTest::newRow("reversed pair") << (unit(0xDE00) + unit(0xD83D)) << QStringLiteral("\uFFFD\uFFFD");
        // Written out, the three bytes ED A0 80 would encode the surrogate U+D800. That is not
        // valid UTF-8, so they are read back as the same three escapes.
        QTest::newRow("escapes look like an encoded surrogate") << (unit(0xDCED) + unit(0xDCA0) + unit(0xDC80)) << QString();
        // Puts an unpaired surrogate beside escapes that would join into a valid character, C3 A9.
        // The marked cache must return all of it unit for unit, while the plain reading turns
        // those two into one letter.
        QTest::newRow("escapes beside a lone surrogate")
            << (unit(0xD800) + QStringLiteral("x") + unit(0xDCED) + unit(0xDCA0) + unit(0xDC80) + unit(0xDCC3) + unit(0xDCA9) + QStringLiteral("\n"))
            << (QStringLiteral("\uFFFDx") + unit(0xDCED) + unit(0xDCA0) + unit(0xDC80) + QStringLiteral("\u00E9\n"));
        QString allEscapes;
        // The escapes are in ascending order, so the continuation bytes come before the lead bytes
        // and no two neighbours form a valid sequence.
        for (char16_t c = kFirstByteEscape; c <= kLastByteEscape; ++c)
            allEscapes.append(QChar(c));
        QTest::newRow("only escapes") << allEscapes << QString();
        QTest::newRow("ansi-like escapes") << (QStringLiteral("caf") + unit(0xDCE9) + QStringLiteral(" ") + unit(0xDCFC) + QStringLiteral("ber\n")) << QString();
        QTest::newRow("escapes look like a valid sequence") << (unit(0xDCC3) + unit(0xDCA9)) << QStringLiteral("\u00E9");
        // The first three bytes look like a UTF-8 mark. They come back as the character U+FEFF and
        // are not dropped.
        QTest::newRow("escapes look like a mark") << (unit(0xDCEF) + unit(0xDCBB) + unit(0xDCBF) + QStringLiteral("x")) << QStringLiteral("\uFEFFx");
        QTest::newRow("leading mark character") << QStringLiteral("\uFEFFtext") << QString();
        QTest::newRow("mixed") << (QStringLiteral("\u00E9") + unit(0xDCE9) + QStringLiteral("\U0001F600\n\n\u65E5") + unit(0xDC80)) << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void cacheRoundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QString, restored);
        // Tests for null and not for empty: a default-made string is null, while one made from a
        // literal is not.
        if (restored.isNull())
            restored = text;
        const QByteArray bytes = encodeCache(text);
        // In this table U+FFFD turns up in the second column just where the text has an unpaired
        // surrogate, which is when the marker is needed. A row with a real U+FFFD in its text
        // would break this shortcut.
        const bool marked = restored.contains(QChar::ReplacementCharacter);
        QCOMPARE(bytes.startsWith(files::kCacheMarker), marked);
        QCOMPARE(files::needsMarkedCache(text), marked);
        // With the marker the exact text is expected, without it the plain UTF-8 reading.
        QCOMPARE(decodeCache(bytes), marked ? text : restored);
        // The encoder is told at the start whether to mark, since the marker precedes the text and
        // the pieces arrive later.
        files::CacheEncoder pieces(marked);
        for (qsizetype at = 0; at < text.size();) {
            // Takes two units at a time, or the one that is left at the end.
            qsizetype length = qMin<qsizetype>(2, text.size() - at);
            // Looks ahead when the second unit of the piece is a high surrogate with its low half
            // behind it. For an a followed by U+1F600 the first piece is then the a alone and the
            // second the whole pair.
            if (length == 2 && QChar::isHighSurrogate(text[at + 1].unicode()) && at + 2 < text.size()
                && QChar::isLowSurrogate(text[at + 2].unicode()))
                length = 1; // never between the halves of a pair
            pieces.add(QStringView(text).sliced(at, length));
            at += length;
        }
        QCOMPARE(pieces.take(), bytes);
        // As an earlier version wrote it.
        QCOMPARE(decodeCache(encodeEditText(text, Encoding::Utf8, LineBreak::CrLf)), restored);
    }

    // Every file read as mostly UTF-8 survives the cache unchanged.
    void documentsSurviveTheCache_data() { unmarkedReading_data(); }
    void documentsSurviveTheCache()
    {
        QFETCH(QByteArray, bytes);
        // In these rows the decoder made escapes only of bytes that form no valid sequence, so the
        // cache has nothing to join into a character and the text must return exactly.
        const QString text = decodeDocument(bytes);
        QCOMPARE(decodeCache(encodeCache(text)), text);
    }

    void crlfConversion()
    {
        // CR LF becomes one line feed, so the two at the start give two and not four; the lone CR
        // gives one.
        QCOMPARE(normalizeBreaks(QStringLiteral("\r\n\r\nx\ry")), QStringLiteral("\n\nx\ny"));
    }

    void tags()
    {
        // A tag is the numeric value of the enumeration. Values outside it, above or below, must
        // fall back to UTF-8 for encodings and to the platform's kind for breaks.
        QCOMPARE(encodingForTag(0), Encoding::Utf8);
        QCOMPARE(encodingForTag(3), Encoding::Utf16LE);
        QCOMPARE(encodingForTag(4), Encoding::Utf16BE);
        QCOMPARE(encodingForTag(5), Encoding::Utf8);
        QCOMPARE(encodingForTag(-1), Encoding::Utf8);
        QCOMPARE(lineBreakForTag(0), LineBreak::CrLf);
        QCOMPARE(lineBreakForTag(2), LineBreak::Cr);
        QCOMPARE(lineBreakForTag(3), kPlatformLineBreak);
    }

    // Where a large file is cut into the pieces a load decodes and fills in:
    // behind an LF, never inside a line unless one line is longer than a piece.
    void loadChunkEnds_data()
    {
        // Must stay equal to the piece size of 16 passed in the test below, since the expected
        // ends are worked out from it.
        const qsizetype n = 16;
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qsizetype>("from");
        QTest::addColumn<qsizetype>("end");
        // What is left fits into one piece, so the end is the end of the bytes, although there is
        // a break at index 2.
        QTest::newRow("short text whole") << QByteArray("ab\ncd") << qsizetype(0) << qsizetype(5);
        QTest::newRow("exactly one piece") << QByteArray(n, 'a') << qsizetype(0) << n;
        // A piece from 0 reaches index 15. The last LF within it is at index 12, so the end is 13,
        // one past it.
        QTest::newRow("behind the last break in reach") << QByteArray("aa\nbbbbbbbbb\ncccccccccccc") << qsizetype(0)
                                                        << qsizetype(13);
        QTest::newRow("break as the piece's last byte") << QByteArray(n - 1, 'a') + "\nbbbbb" << qsizetype(0) << n;
        // The LF at index 16 is one past the reach. With no break inside the piece, the end moves
        // on to behind that LF, 17.
        QTest::newRow("break just out of reach") << QByteArray(n, 'a') + "\nbbbbb" << qsizetype(0) << n + 1;
        // The line starts at index 1 and its LF is at index 33, so the end is 34, more than two
        // piece sizes away.
        QTest::newRow("long line to its end") << "x" + QByteArray(2 * n, 'a') + "\nz" << qsizetype(1) << 2 * n + 2;
        // No break follows, so the piece runs to the end of the bytes: 3 plus 32 is 35.
        QTest::newRow("long last line") << "ab\n" + QByteArray(2 * n, 'a') << qsizetype(3) << 2 * n + 3;
        // Starts at 17, behind the first LF. The reach ends at index 32 and the next LF is at 33,
        // which shows that the size counts from the start position, not from the beginning of the
        // file.
        QTest::newRow("from the middle") << QByteArray(n, 'a') + "\n" + QByteArray(n, 'b') + "\nccccccccc" << n + 1
                                         << 2 * n + 2;
    }
    void loadChunkEnds()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qsizetype, from);
        QFETCH(qsizetype, end);
        QCOMPARE(files::loadChunkEnd(bytes, from, 16), end);
    }

    // Decoded piece by piece, a file must give exactly the text it gives
    // decoded as a whole, whatever falls on the edges of the pieces.
    void piecesJoinToTheWholeText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("only a mark") << QByteArray("\xEF\xBB\xBF");
        QTest::newRow("CR LF lines") << QByteArray("line one\r\nline two\r\n").repeated(9);
        QTest::newRow("lone CRs and LFs") << QByteArray("a\rb\nc\r\rd\n\ne\r").repeated(7);
        QTest::newRow("UTF-8 with mark") << "\xEF\xBB\xBF" + QByteArray("caf\xC3\xA9\r\n\xF0\x9F\x98\x80 x\n").repeated(9);
        // The mark's bytes stand at the start of lines, where pieces begin. Only those at the
        // start of the file are a mark; here they must remain U+FEFF in each piece.
        QTest::newRow("mark character at a line start") << QByteArray("ab\n\xEF\xBB\xBF" "cd\n").repeated(9);
        // Twenty-seven valid characters against one bad byte, which comes in the last line.
        QTest::newRow("invalid bytes in mostly UTF-8")
            << QByteArray("caf\xC3\xA9 \xC3\xA9\xC3\xA9\n").repeated(9) + "bad \x92\n";
        // Each piece alone is valid UTF-8 or not; only the whole file says
        // the invalid bytes outnumber the characters: the ANSI code page.
        QTest::newRow("ANSI decided by the whole file")
            << QByteArray("caf\xC3\xA9\n") + QByteArray("na\xEFve \x92\n").repeated(9);
        // Sequences broken off right before an LF, where pieces are cut. They must be counted
        // alike whether the next line is in the same piece or not.
        QTest::newRow("ill-formed sequence before a break") << QByteArray("ab\xE2\x82\nc\xF0\x9F\n").repeated(9);
        // A line of 100 letters is longer than the three smaller piece sizes tried, so a piece has
        // to deal with a line that does not fit.
        QTest::newRow("long line") << QByteArray(100, 'x') + "\r\n" + QByteArray(50, 'y');
        QTest::newRow("UTF-16 LE") << "\xFF\xFE" + QByteArray("a\0\r\0\n\0b\0\n\0", 10).repeated(9);
        QTest::newRow("UTF-16 BE") << "\xFE\xFF" + QByteArray("\0a\0\n\0b\0\r", 8).repeated(9);
    }
    void piecesJoinToTheWholeText()
    {
        QFETCH(QByteArray, bytes);
        // The sizes go from one byte, which cuts as often as possible, to 1000, more than the
        // longest row and so a single piece.
        for (qsizetype size : {1, 5, 16, 1000})
            QVERIFY2(piecesMatchTheWhole(bytes, size), qPrintable(QString::number(size)));
    }

    void piecesJoinToTheWholeTextRandomly()
    {
        // Short fragments that mean different things by their neighbours: a CR beside an LF, a
        // lead byte beside a continuation, the mark's bytes at the start or further on.
        const QList<QByteArray> parts{"a", "\r", "\n", "\r\n", "\xC3\xA9", "\xE9", "\x92", "\xF0\x9F\x98\x80",
                                      "\xEF\xBB\xBF", "\xE2\x82", " "};
        // A fixed seed gives the same 400 inputs in each run.
        QRandomGenerator random(14);
        for (int round = 0; round < 400; ++round) {
            QByteArray bytes;
            // The bound is drawn once, from 0 to 59, so empty input can occur as well.
            for (int n = random.bounded(60); n > 0; --n)
                bytes += parts[random.bounded(int(parts.size()))];
            // The piece size is 1 to 12 bytes, small enough for many edges. On failure the input
            // is shown in hex, from which it can be rebuilt.
            QVERIFY2(piecesMatchTheWhole(bytes, 1 + random.bounded(12)), bytes.toHex().constData());
        }
    }

    // UTF-16 in random pieces: pairs, lone surrogates, CR LF, lone CRs and
    // an odd last byte wherever the edges fall.
    void utf16PiecesJoinToTheWholeTextRandomly()
    {
        const QList<QByteArray> units{"a\0", "\r\0", "\n\0", "\x3D\xD8\x00\xDE", "\x00\xD8", "\xE9\xDC",
                                      "\x0A\x0D", "\x0D\x0A", " \0"};
        QRandomGenerator random(16);
        for (int round = 0; round < 400; ++round) {
            const bool bigEndian = round % 2;
            QByteArray bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
            for (int n = random.bounded(60); n > 0; --n) {
                // A copy, because the swap below changes it and the list must stay as it is for
                // the next draw.
                QByteArray unit = units[random.bounded(int(units.size()))];
                if (bigEndian)
                    for (qsizetype i = 0; i + 1 < unit.size(); i += 2)
                        std::swap(unit[i], unit[i + 1]);
                bytes += unit;
            }
            if (round % 7 == 0)
                bytes += 'z';
            QVERIFY2(piecesMatchTheWhole(bytes, 1 + random.bounded(12)), bytes.toHex().constData());
        }
    }

    // Every form of file comes in several pieces, so none of them holds the
    // window for the whole decoding.
    void everyFormComesInPieces_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // A line is 14 UTF-16 units or 17 UTF-8 bytes, so forty lines give 1120 or 680 bytes, many
        // times the piece size of 64 used below.
        const QString lines = QStringLiteral("caf\u00E9 \U0001F600 line\r\n").repeated(40);
        QTest::newRow("UTF-8") << lines.toUtf8();
        QTest::newRow("UTF-8 with mark") << "\xEF\xBB\xBF" + lines.toUtf8();
        // Copies the units as they lie in memory, which is little-endian order on a little-endian
        // machine.
        QTest::newRow("UTF-16 LE") << "\xFF\xFE" + QByteArray(reinterpret_cast<const char *>(lines.utf16()), 2 * lines.size());
        QString swapped = lines;
        // Exchanges the two bytes of each unit, 0xD83D becoming 0x3DD8, so that the same copy from
        // memory yields the other byte order.
        for (QChar &c : swapped)
            c = QChar(char16_t((c.unicode() >> 8) | (c.unicode() << 8)));
        QTest::newRow("UTF-16 BE") << "\xFE\xFF" + QByteArray(reinterpret_cast<const char *>(swapped.utf16()), 2 * swapped.size());
        QTest::newRow("ANSI") << QByteArray("na\xEFve caf\xE9\r\n").repeated(40);
    }
    void everyFormComesInPieces()
    {
        QFETCH(QByteArray, bytes);
        const QList<QString> pieces = decodedPieces(bytes, 64);
        // Asks for half the number of pieces that 64 bytes each would give, since a piece ends
        // behind a line break and may be shorter or longer. The 680 bytes of UTF-8 need at least
        // 5.
        QVERIFY2(pieces.size() >= bytes.size() / 128, qPrintable(QString::number(pieces.size())));
        QCOMPARE(pieces.join(QString()), files::decodeDocument(bytes));
    }
};

// Runs the tests without creating an application object, so nothing tested here may need one.
QTEST_APPLESS_MAIN(TestTextCodec)
#include "tst_textcodec.moc"
