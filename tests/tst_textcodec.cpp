#include "files/textcodec.h"
#include "platform/ansicodepage.h"

#include <QTest>

using namespace files;

class TestTextCodec : public QObject
{
    Q_OBJECT
private slots:
    void encode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("lossy");
        const QString abc = QStringLiteral("abc");
        QTest::newRow("abc utf8") << abc << kUtf8 << QByteArray("abc") << false;
        QTest::newRow("abc utf8 bom") << abc << kUtf8Bom << QByteArray("\xEF\xBB\xBF" "abc") << false;
        QTest::newRow("abc ansi") << abc << kAnsi << QByteArray("abc") << false;
        QTest::newRow("abc utf16") << abc << kUtf16LE << QByteArray("\xFF\xFE" "a\0b\0c\0", 8) << false;
        const QString e = QStringLiteral("\u00E9");
        QTest::newRow("e-acute utf8") << e << kUtf8 << QByteArray("\xC3\xA9") << false;
        QTest::newRow("e-acute utf8 bom") << e << kUtf8Bom << QByteArray("\xEF\xBB\xBF\xC3\xA9") << false;
        QTest::newRow("e-acute utf16") << e << kUtf16LE << QByteArray("\xFF\xFE\xE9\x00", 4) << false;
        QTest::newRow("e-acute ansi") << e << kAnsi << QByteArray("\xE9") << false;
        QTest::newRow("two lines") << QStringLiteral("a\r\nb") << kUtf8 << QByteArray("a\r\nb") << false;
        QTest::newRow("two lines utf16") << QStringLiteral("a\r\nb") << kUtf16LE
                                         << QByteArray("\xFF\xFE" "a\0\r\0\n\0b\0", 10) << false;
        QTest::newRow("empty utf8") << QString() << kUtf8 << QByteArray() << false;
        QTest::newRow("empty utf8 bom") << QString() << kUtf8Bom << QByteArray("\xEF\xBB\xBF") << false;
        QTest::newRow("empty ansi") << QString() << kAnsi << QByteArray() << false;
        QTest::newRow("empty utf16") << QString() << kUtf16LE << QByteArray("\xFF\xFE") << false;
        QTest::newRow("unknown name saves utf8") << e << QStringLiteral("utf-8") << QByteArray("\xC3\xA9") << false;
        QTest::newRow("beyond BMP utf16") << QStringLiteral("\U0001F600") << kUtf16LE
                                          << QByteArray("\xFF\xFE\x3D\xD8\x00\xDE", 6) << false;
        QTest::newRow("euro ansi") << QStringLiteral("\u20AC") << kAnsi << QByteArray("\x80") << false;
        QTest::newRow("unrepresentable ansi") << QStringLiteral("a\u2713b") << kAnsi << QByteArray("a?b") << true;
        QTest::newRow("beyond BMP ansi is one mark") << QStringLiteral("a\U0001F600b") << kAnsi << QByteArray("a?b")
                                                     << true;
        QTest::newRow("nul kept") << QString(QChar(0)) << kUtf8 << QByteArray(1, '\0') << false;
    }
    void encode()
    {
        QFETCH(QString, text);
        QFETCH(QString, encoding);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, lossy);
        bool wasLossy = !lossy;
        QCOMPARE(encodeDocument(text, encoding, &wasLossy), bytes);
        QCOMPARE(wasLossy, lossy);
    }

    void decode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("utf8 mark only") << QByteArray("\xEF\xBB\xBF") << QString();
        QTest::newRow("utf16 mark only") << QByteArray("\xFF\xFE") << QString();
        QTest::newRow("utf16le") << QByteArray("\xFF\xFE" "a\0\xE9\0", 6) << QStringLiteral("a\u00E9");
        QTest::newRow("utf16be") << QByteArray("\xFE\xFF\0a\0\xE9", 6) << QStringLiteral("a\u00E9");
        QTest::newRow("utf8 with mark") << QByteArray("\xEF\xBB\xBF\xC3\xA9") << QStringLiteral("\u00E9");
        QTest::newRow("second mark is text") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFx") << QStringLiteral("\uFEFFx");
        QTest::newRow("utf8 without mark") << QByteArray("caf\xC3\xA9") << QStringLiteral("caf\u00E9");
        QTest::newRow("invalid utf8 is ansi") << QByteArray("caf\xE9") << QStringLiteral("caf\u00E9");
        QTest::newRow("ansi euro") << QByteArray("\x80 5") << QStringLiteral("\u20AC 5");
        QTest::newRow("crlf") << QByteArray("a\r\nb") << QStringLiteral("a\nb");
        QTest::newRow("lone lf") << QByteArray("a\nb\n") << QStringLiteral("a\nb\n");
        QTest::newRow("lone cr") << QByteArray("a\rb") << QStringLiteral("a\nb");
        QTest::newRow("mixed") << QByteArray("a\r\r\nb\n\rc") << QStringLiteral("a\n\nb\n\nc");
        QTest::newRow("nbsp and line separator stay") << QByteArray("a\xC2\xA0" "b\xE2\x80\xA8" "c")
                                                      << QStringLiteral("a\u00A0b\u2028c");
        QTest::newRow("nul and tab") << QByteArray("a\0\tb", 4) << QString::fromUtf16(u"a\0\tb", 4);
        QTest::newRow("beyond BMP") << QByteArray("\xF0\x9F\x98\x80") << QStringLiteral("\U0001F600");
    }
    void decode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(decodeDocument(bytes), text);
    }

    // A legacy single-byte file comes back byte for byte when saved as ANSI.
    void ansiRoundTripsEveryByte()
    {
        QByteArray all;
        for (int b = 1; b < 256; ++b)
            all.append(char(b));
        bool lossy = true;
        QCOMPARE(platform::ansiEncode(platform::ansiDecode(all), &lossy), all);
        QVERIFY(!lossy);
    }

    // Encoding the edit's text directly gives what converting the breaks
    // first and encoding then gives, for every encoding.
    void editTextEncoding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("breaks") << QStringLiteral("a\nb\u2029c\n");
        QTest::newRow("only breaks") << QStringLiteral("\n\n");
        QTest::newRow("mixed scripts") << QStringLiteral("caf\u00E9 \u20AC \u4E2D \U0001F600\n\u00A0\u2028");
        QTest::newRow("lone surrogates") << QString(QChar(0xD800)) + u'x' + QChar(0xDC00);
        QTest::newRow("nul") << QString::fromUtf16(u"a\0b", 3);
    }
    void editTextEncoding()
    {
        QFETCH(QString, text);
        for (const QString &encoding : encodingNames() + QStringList{QStringLiteral("other")}) {
            bool lossyA = false, lossyB = false;
            QCOMPARE(encodeEditText(text, encoding, &lossyA), encodeDocument(toCrLf(text), encoding, &lossyB));
            QCOMPARE(lossyA, lossyB);
            if (encoding == kAnsi)
                QCOMPARE(fitsAnsi(text), !lossyA);
        }
        QCOMPARE(encodeDocument(text, kUtf8), text.toUtf8());
    }

    void crlfConversion()
    {
        QCOMPARE(toCrLf(QStringLiteral("a\nb\n")), QStringLiteral("a\r\nb\r\n"));
        QCOMPARE(normalizeBreaks(toCrLf(QStringLiteral("\n\nx"))), QStringLiteral("\n\nx"));
    }

    void tags()
    {
        QCOMPARE(encodingForTag(0), kUtf8);
        QCOMPARE(encodingForTag(3), kUtf16LE);
        QCOMPARE(encodingForTag(4), kUtf8);
        QCOMPARE(encodingForTag(-1), kUtf8);
    }
};

QTEST_APPLESS_MAIN(TestTextCodec)
#include "tst_textcodec.moc"
