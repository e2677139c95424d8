/*
 * Checks how the raw bytes of a server listing line become text and how text goes back to bytes.
 * decodeListingLine reads a line as UTF-8 only when it has bytes above 0x7F and all of them form
 * valid UTF-8. Otherwise it reads each byte as one Windows-1250 character, and it keeps the raw
 * bytes with the result. encodePart turns a slice of the decoded text back into exactly the bytes
 * it came from. encodeRemoteName writes a name as Windows-1250 when every character fits,
 * otherwise as UTF-8, so that decoding gives the name back.
 */
#include "support/ReferenceWindows1250.h"
#include "text/Windows1250.h"

#include <QTest>

using kavrin::text::decodeListingLine;
using kavrin::text::encodePart;
using kavrin::text::encodeRemoteName;

class TestTextCodePage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void decodes_data();
    void decodes();
    void everyByteIsOneCharacter();
    void agreesWithAnotherDecoder();
    void slices_data();
    void slices();
    void remoteNames_data();
    void remoteNames();
};

// raw is the listing bytes, text the expected result and utf8 whether the line was read as UTF-8.
void TestTextCodePage::decodes_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("utf8");

    // Pure ASCII is valid UTF-8 yet reports false: the flag is set only when bytes above 0x7F are
    // present and valid.
    QTest::newRow("ascii") << QByteArray("-rw-r--r-- 1 ftp ftp 12 Jan 1 12345678_x.xml")
                           << QStringLiteral("-rw-r--r-- 1 ftp ftp 12 Jan 1 12345678_x.xml") << false;
    QTest::newRow("windows-1250 small letters") << QByteArray("\xE8_\x9A_\x9E") << QStringLiteral("č_š_ž") << false;
    QTest::newRow("windows-1250 capitals") << QByteArray("\xC8\x8A\x8E") << QStringLiteral("ČŠŽ") << false;
    QTest::newRow("windows-1250 in a name")
        << QByteArray("12345678_ra\xE8un.xml") << QStringLiteral("12345678_račun.xml") << false;
    QTest::newRow("utf-8 letters") << QByteArray("\xC4\x8D\xC5\xA1\xC5\xBD") << QStringLiteral("čšŽ") << true;
    QTest::newRow("utf-8 in a name") << QByteArray("12345678_ra\xC4\x8Dun.xml") << QStringLiteral("12345678_račun.xml")
                                     << true;
    // One code point outside the BMP becomes two QChars, so text length is not a character count.
    QTest::newRow("utf-8 outside the BMP")
        << QByteArray("\xF0\x9F\x98\x80") << QString::fromUcs4(U"\U0001F600", 1) << true;
    // Not UTF-8, so every byte is read as Windows-1250.
    QTest::newRow("lone continuation byte") << QByteArray("a\x8E"
                                                          "b")
                                            << QStringLiteral("aŽb") << false;
    QTest::newRow("sequence cut off at the end") << QByteArray("x\xC4") << QStringLiteral("xÄ") << false;
    // One invalid byte anywhere turns the whole line to Windows-1250, even the valid UTF-8 before
    // it.
    QTest::newRow("valid utf-8 then an invalid byte") << QByteArray("\xC4\x8D\xE8") << QStringLiteral("ÄŤč") << false;
    // Overlong forms and encoded surrogates are not valid UTF-8, so these lines fall back to
    // Windows-1250 byte by byte.
    QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << QStringLiteral("ŔŻ") << false;
    QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80") << QStringLiteral("í\u00A0€") << false;
    // The rule's known blind spot: these Windows-1250 bytes happen to be valid UTF-8.
    QTest::newRow("windows-1250 that is also utf-8") << QByteArray("\xE8\x9A\x9E") << QStringLiteral("\u869E") << true;
    QTest::newRow("empty") << QByteArray() << QString() << false;
}

void TestTextCodePage::decodes()
{
    QFETCH(QByteArray, raw);
    QFETCH(QString, text);
    QFETCH(bool, utf8);

    // The result carries text, the utf8 flag and the untouched raw bytes, which encodePart later
    // slices.
    const auto line = kavrin::text::decodeListingLine(raw);
    QCOMPARE(line.text, text);
    QCOMPARE(line.utf8, utf8);
    QCOMPARE(line.raw, raw);
}

// All 256 byte values in one line force Windows-1250. Each byte must give exactly one QChar, the
// same one it gives alone. That one-to-one mapping is what lets encodePart turn a text offset into
// a byte offset.
void TestTextCodePage::everyByteIsOneCharacter()
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const auto line = decodeListingLine(all);
    QVERIFY(!line.utf8);
    QCOMPARE(line.text.size(), 256);
    for (int b = 0; b < 256; ++b) {
        const auto single = decodeListingLine(QByteArray(1, char(b)));
        QCOMPARE(single.text.size(), 1);
        QCOMPARE(single.text.at(0), line.text.at(b));
        // Bytes below 0x80 decode to the same code unit.
        if (b < 0x80)
            QCOMPARE(single.text.at(0).unicode(), char16_t(b));
        // Any slice of the text maps back to the same slice of bytes.
        QCOMPARE(encodePart(line, b, 256 - b), all.mid(b));
    }
}

void TestTextCodePage::agreesWithAnotherDecoder()
{
    // The sample first checks that the reference decoder itself reads Windows-1250 before the
    // byte-by-byte comparison.
    const std::optional<QString> sample = referenceWindows1250(QByteArray("\xE8\x9A\x8E"));
    if (!sample)
        QSKIP("No other Windows-1250 decoder to compare with (a Qt built without ICU)");
    QCOMPARE(*sample, QStringLiteral("čšŽ"));

    for (int b = 0; b < 256; ++b) {
        // value_or gives an empty string when the reference cannot decode a byte, which then fails
        // either check below.
        const QString expected = referenceWindows1250(QByteArray(1, char(b))).value_or(QString());
        const QString ours = decodeListingLine(QByteArray(1, char(b))).text;
        if (ours == QStringLiteral("\uFFFD")) {
            // An undefined byte: the other decoder may give a control character or the replacement one.
            QVERIFY2(expected.size() == 1 && (expected.at(0).unicode() < 0xA0 || expected.at(0).unicode() == 0xFFFD),
                     qPrintable(QStringLiteral("byte 0x%1").arg(b, 2, 16)));
            continue;
        }
        QVERIFY2(ours == expected, qPrintable(QStringLiteral("byte 0x%1").arg(b, 2, 16)));
    }
}

// from and length count decoded characters; bytes is what encodePart must return.
void TestTextCodePage::slices_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("length");
    QTest::addColumn<QByteArray>("bytes");

    // The name starts at character 13 after "-rw 1 ftp 10 ". Length 100 runs past the end and
    // yields just the rest of the line.
    QTest::newRow("windows-1250 name at the end")
        << QByteArray("-rw 1 ftp 10 12345678_\xE8\x9A.xml") << 13 << 100 << QByteArray("12345678_\xE8\x9A.xml");
    QTest::newRow("windows-1250 middle slice") << QByteArray("a\xE8"
                                                             "b\x81"
                                                             "c")
                                               << 1 << 3
                                               << QByteArray("\xE8"
                                                             "b\x81");
    // The prefix is ASCII, so character 13 is still byte 13, and the two-byte letters come back
    // whole.
    QTest::newRow("utf-8 name at the end") << QByteArray("-rw 1 ftp 10 12345678_\xC4\x8D\xC5\xA1.xml") << 13 << 100
                                           << QByteArray("12345678_\xC4\x8D\xC5\xA1.xml");
    // Two two-byte letters take four bytes but two characters, so character 3, the first digit, is
    // byte 5.
    QTest::newRow("utf-8 slice after letters")
        << QByteArray("\xC4\x8D\xC5\xA1 12345678.xml") << 3 << 8 << QByteArray("12345678");
    // A one-character slice over a two-byte letter returns both its bytes, never half.
    QTest::newRow("utf-8 slice cut inside") << QByteArray("x\xC4\x8Dy") << 1 << 1 << QByteArray("\xC4\x8D");
}

void TestTextCodePage::slices()
{
    QFETCH(QByteArray, raw);
    QFETCH(int, from);
    QFETCH(int, length);
    QFETCH(QByteArray, bytes);

    const auto line = decodeListingLine(raw);
    QCOMPARE(kavrin::text::encodePart(line, from, length), bytes);
    // Slicing the whole text must give back the raw line unchanged.
    QCOMPARE(kavrin::text::encodePart(line, 0, line.text.size()), raw);
}

void TestTextCodePage::remoteNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("ascii") << QStringLiteral("12345678_x.xml") << QByteArray("12345678_x.xml");
    QTest::newRow("slovenian letters") << QStringLiteral("račun_ČŠŽ.xml") << QByteArray("ra\xE8un_\xC8\x8A\x8E.xml");
    QTest::newRow("euro sign") << QStringLiteral("€") << QByteArray("\x80");
    // One character outside Windows-1250 makes the whole name UTF-8, the Slovenian letters
    // included.
    QTest::newRow("not in the code page")
        << QStringLiteral("račun_日本.xml") << QByteArray("ra\xC4\x8Dun_\xE6\x97\xA5\xE6\x9C\xAC.xml");
    // U+FFFD gets no Windows-1250 byte, so the name goes out as UTF-8.
    QTest::newRow("replacement character") << QStringLiteral("a\uFFFD") << QByteArray("a\xEF\xBF\xBD");
    QTest::newRow("empty") << QString() << QByteArray();
}

void TestTextCodePage::remoteNames()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);

    const QByteArray encoded = kavrin::text::encodeRemoteName(name);
    QCOMPARE(encoded, bytes);
    // The round trip ties both directions together: whatever encodeRemoteName writes,
    // decodeListingLine must read back as the same name.
    QCOMPARE(decodeListingLine(encoded).text, name);
}

QTEST_GUILESS_MAIN(TestTextCodePage)
#include "TestTextCodePage.moc"
