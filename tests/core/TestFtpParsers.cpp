// The pure parsers under the FTP client: the reply reader, the 227 address, the listing lines
// and the size a listing line gives.
#include "ftp/FtpReply.h"
#include "ftp/LineSplit.h"
#include "ftp/ListingSize.h"
#include "ftp/PassiveAddress.h"

#include <QTest>

using kavrin::ftp::FtpReply;
using kavrin::ftp::FtpReplyReader;
using Status = FtpReplyReader::Status;

// Registers the reader's Status enum with QMetaType, so that limits_data can use it as a column
// type and limits can fetch it with QFETCH.
Q_DECLARE_METATYPE(FtpReplyReader::Status)

class TestFtpParsers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls each _data slot first to build a table of named rows, then runs the slot of the
    // same name once per row; that slot reads the row's columns by name with QFETCH.
    void replies_data();
    void replies();
    void replyArrivesInPieces();
    void limits_data();
    void limits();
    void errorSticksUntilCleared();
    void passive_data();
    void passive();
    void lines_data();
    void lines();
    void listingSize_data();
    void listingSize();
};

// Each row feeds its input to a fresh reader in one append. It lists the codes of every Complete
// reply, in order, and the text of the first one only. It also gives the bytes the reader should
// still hold, and only their count is compared.
void TestFtpParsers::replies_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QList<int>>("codes"); // the replies taken, in order
    QTest::addColumn<QByteArray>("firstText");
    QTest::addColumn<QByteArray>("left"); // bytes still held after the last complete reply

    QTest::newRow("single line") << QByteArray("220 Ready\r\n") << QList<int> { 220 } << QByteArray("Ready")
                                 << QByteArray();
    QTest::newRow("code alone") << QByteArray("200\r\n") << QList<int> { 200 } << QByteArray() << QByteArray();
    QTest::newRow("bare LF") << QByteArray("250 Done\n") << QList<int> { 250 } << QByteArray("Done") << QByteArray();
    QTest::newRow("two replies in one read") << QByteArray("331 Password\r\n230 Logged in\r\n")
                                             << QList<int> { 331, 230 } << QByteArray("Password") << QByteArray();
    // The lines are joined with "\n". "220-" is stripped from the first line and "220 " from the
    // closing line, but middle lines are kept as sent: "Welcome", "220-to the test" and "Ready"
    // give "Welcome\n220-to the test\nReady".
    QTest::newRow("multi-line") << QByteArray("220-Welcome\r\n220-to the test\r\n220 Ready\r\n") << QList<int> { 220 }
                                << QByteArray("Welcome\n220-to the test\nReady") << QByteArray();
    // Inside a multi-line reply only "xyz " with the same code ends it.
    QTest::newRow("other codes inside multi-line")
        << QByteArray("230-Hello\r\n150 not the end\r\n230-still not\r\n  230 indented\r\n230 End\r\n")
        << QList<int> { 230 } << QByteArray("Hello\n150 not the end\n230-still not\n  230 indented\nEnd")
        << QByteArray();
    // The closing line is the code with nothing after it, so it adds an empty last line. "Status"
    // + "\n" + "text" + "\n" + "" gives the trailing newline.
    QTest::newRow("multi-line ended by the bare code")
        << QByteArray("211-Status\r\ntext\r\n211\r\n") << QList<int> { 211 } << QByteArray("Status\ntext\n")
        << QByteArray();
    // No reply completes, so the reader keeps all 22 bytes, including the finished "220-Welcome"
    // line, until a closing "220 " line arrives.
    QTest::newRow("incomplete multi-line") << QByteArray("220-Welcome\r\n220 Ready") << QList<int> {} << QByteArray()
                                           << QByteArray("220-Welcome\r\n220 Ready");
    // The first reply is taken whole. The unfinished "226 Trans" stays buffered, and buffered()
    // must report its 9 bytes.
    QTest::newRow("incomplete second reply")
        << QByteArray("200 OK\r\n226 Trans") << QList<int> { 200 } << QByteArray("OK") << QByteArray("226 Trans");
    // A code followed by a space and nothing else still completes a reply, with empty text.
    QTest::newRow("empty text with space")
        << QByteArray("350 \r\n") << QList<int> { 350 } << QByteArray() << QByteArray();
}

// Drains the reader until next() stops returning Complete. That happens either when a reply is
// unfinished (NeedMore) or on an error; in every row here it is unfinished or the buffer is empty.
void TestFtpParsers::replies()
{
    QFETCH(QByteArray, input);
    QFETCH(QList<int>, codes);
    QFETCH(QByteArray, firstText);
    QFETCH(QByteArray, left);

    FtpReplyReader reader;
    reader.append(input);
    QList<int> taken;
    FtpReply reply;
    QByteArray text;
    // next() fills the same FtpReply object each time, so only the first reply's text is saved
    // before the next call overwrites it.
    while (reader.next(reply) == Status::Complete) {
        if (taken.isEmpty())
            text = reply.text();
        taken.append(reply.code);
    }
    QCOMPARE(taken, codes);
    QCOMPARE(text, firstText);
    QCOMPARE(reader.buffered(), left.size());
}

// Feeds a multi-line reply and a single-line reply one byte per append. It drains the reader after
// each byte, so a reply must be put together across reads and be reported only once its final LF
// arrives.
void TestFtpParsers::replyArrivesInPieces()
{
    const QByteArray input("220-Welcome\r\n220 Ready\r\n331 Password\r\n");
    FtpReplyReader reader;
    FtpReply reply;
    QList<int> taken;
    for (char c : input) {
        reader.append(QByteArrayView(&c, 1));
        while (reader.next(reply) == Status::Complete)
            taken.append(reply.code);
    }
    QCOMPARE(taken, (QList<int> { 220, 331 }));
    // After the last LF the reader must hold nothing, so no byte of a finished reply is left
    // behind.
    QCOMPARE(reader.buffered(), 0);
}

void TestFtpParsers::limits_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<Status>("status");

    // The longest line the reader accepts, counted without its line break, as the next two rows
    // show.
    const qsizetype maxLine = FtpReplyReader::maxLineLength;
    QTest::newRow("no code") << QByteArray("Hello\r\n") << Status::Malformed;
    QTest::newRow("letters in the code") << QByteArray("2x0 Ready\r\n") << Status::Malformed;
    QTest::newRow("code starting with 6") << QByteArray("600 Ready\r\n") << Status::Malformed;
    QTest::newRow("code starting with 0") << QByteArray("099 Ready\r\n") << Status::Malformed;
    QTest::newRow("four digits") << QByteArray("2200 Ready\r\n") << Status::Malformed;
    QTest::newRow("two digits") << QByteArray("22\r\n") << Status::Malformed;
    QTest::newRow("empty line") << QByteArray("\r\n") << Status::Malformed;
    // "200 " plus maxLine - 4 letters is exactly maxLine bytes before CR LF, and it is accepted.
    QTest::newRow("longest line") << "200 " + QByteArray(maxLine - 4, 'a') + "\r\n" << Status::Complete;
    // One letter more makes maxLine + 1 bytes before the break, which gives LineTooLong.
    QTest::newRow("line too long") << "200 " + QByteArray(maxLine - 3, 'a') + "\r\n" << Status::LineTooLong;
    // The CR of a line at the end of one read, its LF in the next: the CR is no part of the line.
    QTest::newRow("longest line inside a multi-line reply") << "220-" + QByteArray(maxLine - 4, 'a')
            + "\r\n220 Ready\r\n" << Status::Complete;
    // Known at once, without waiting for a line break that may never come.
    QTest::newRow("unfinished line too long") << "200 " + QByteArray(maxLine, 'a') << Status::LineTooLong;
    // Builds a multi-line reply that never closes: a first line, then 106-byte lines ("220-", 100
    // letters, CR LF) until the total exceeds maxReplySize. ReplyTooLong must therefore come from
    // the size alone.
    QByteArray many("220-Start\r\n");
    while (many.size() <= FtpReplyReader::maxReplySize)
        many += "220-" + QByteArray(100, 'b') + "\r\n";
    QTest::newRow("multi-line reply too long") << many << Status::ReplyTooLong;
}

// Checks each row twice: once with the whole input in one append, then again one byte per append,
// and both must end in the same status.
void TestFtpParsers::limits()
{
    QFETCH(QByteArray, input);
    QFETCH(Status, status);

    FtpReplyReader reader;
    reader.append(input);
    FtpReply reply;
    QCOMPARE(reader.next(reply), status);
    // A rejected reply leaves nothing in the buffer, so a later clear() starts from empty.
    if (status != Status::Complete)
        QCOMPARE(reader.buffered(), 0); // nothing kept of a rejected reply

    // However the reads cut the bytes, the outcome is the same: here one byte per read.
    FtpReplyReader pieces;
    // Stops at the first status other than NeedMore. An error row therefore ends as soon as the
    // limit is passed, and a Complete row ends when its first reply's final LF arrives.
    Status last = Status::NeedMore;
    for (qsizetype i = 0; i < input.size() && last == Status::NeedMore; ++i) {
        pieces.append(QByteArrayView(input).sliced(i, 1));
        last = pieces.next(reply);
    }
    QCOMPARE(last, status);
}

// After an error the reader stays in that error. Valid bytes appended later are dropped, and
// next() repeats Malformed until clear() is called, after which the same bytes parse.
void TestFtpParsers::errorSticksUntilCleared()
{
    FtpReplyReader reader;
    reader.append("bad\r\n");
    FtpReply reply;
    QCOMPARE(reader.next(reply), Status::Malformed);
    reader.append("200 OK\r\n");
    QCOMPARE(reader.next(reply), Status::Malformed);
    QCOMPARE(reader.buffered(), 0);
    reader.clear();
    reader.append("200 OK\r\n");
    QCOMPARE(reader.next(reply), Status::Complete);
    QCOMPARE(reply.code, 200);
}

// host packs the four address numbers with the first in the top byte: 127,0,0,1 gives 0x7f000001.
// port is the fifth number times 256 plus the sixth: 195,80 gives 50000.
void TestFtpParsers::passive_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<quint32>("host");
    QTest::addColumn<int>("port");

    QTest::newRow("usual") << QByteArray("Entering Passive Mode (127,0,0,1,195,80).") << true << 0x7f000001u
                           << 195 * 256 + 80;
    QTest::newRow("another host") << QByteArray("Entering Passive Mode (10,1,2,3,4,1)") << true << 0x0a010203u
                                  << 4 * 256 + 1;
    // Parentheses are optional; six comma-separated numbers are found in the text without them.
    QTest::newRow("no parentheses") << QByteArray("Entering Passive Mode 192,168,0,9,0,21") << true << 0xc0a80009u
                                    << 21;
    // Spaces after the commas are allowed. Port 1,2 gives 1*256 + 2 = 258.
    QTest::newRow("spaces after commas") << QByteArray("=127, 0, 0, 1, 1, 2") << true << 0x7f000001u << 258;
    // The leading "227" is not joined to the address by a comma, so it is not taken as the first
    // number.
    QTest::newRow("digits before the address")
        << QByteArray("227 Passive (127,0,0,1,0,80)") << true << 0x7f000001u << 80;
    // Invalid rows: a number above 255, a number written with four digits even though its value is
    // 1, only five numbers, port 0, and a minus sign. Each gives no address.
    QTest::newRow("number over 255") << QByteArray("(127,0,0,1,256,1)") << false << 0u << 0;
    QTest::newRow("four digits") << QByteArray("(127,0,0,1,0001,1)") << false << 0u << 0;
    QTest::newRow("five numbers") << QByteArray("(127,0,0,1,4)") << false << 0u << 0;
    QTest::newRow("port zero") << QByteArray("(127,0,0,1,0,0)") << false << 0u << 0;
    QTest::newRow("negative") << QByteArray("(127,0,0,1,-4,1)") << false << 0u << 0;
    QTest::newRow("empty") << QByteArray() << false << 0u << 0;
    // A seventh number is ignored; the first six are used.
    QTest::newRow("seventh number") << QByteArray("(127,0,0,1,4,1,9)") << true << 0x7f000001u << 4 * 256 + 1;
}

void TestFtpParsers::passive()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(quint32, host);
    QFETCH(int, port);

    // The result has has_value() and ->, so it is read like std::optional: empty when the text
    // holds no valid address.
    const auto address = kavrin::ftp::parsePassiveAddress(text);
    QCOMPARE(address.has_value(), valid);
    if (valid) {
        QCOMPARE(address->host, host);
        // The port is cast to int because the expected column holds an int.
        QCOMPARE(int(address->port), port);
    }
}

// CR, LF and CR LF each end one line. LF followed by CR counts as two breaks. Text after the last
// break is still a line, and a final break adds no empty line after it.
void TestFtpParsers::lines_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<QByteArray>>("lines");

    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QList<QByteArray> { "a", "b" };
    QTest::newRow("LF") << QByteArray("a\nb\n") << QList<QByteArray> { "a", "b" };
    QTest::newRow("CR") << QByteArray("a\rb\r") << QList<QByteArray> { "a", "b" };
    QTest::newRow("mixed") << QByteArray("a\r\nb\nc\rd") << QList<QByteArray> { "a", "b", "c", "d" };
    QTest::newRow("no final break") << QByteArray("a\r\nb") << QList<QByteArray> { "a", "b" };
    QTest::newRow("empty lines inside") << QByteArray("a\r\n\r\n\nb\r\n") << QList<QByteArray> { "a", "", "", "b" };
    QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << QList<QByteArray> { "a", "", "b" };
    // A lone break gives one empty line, while empty input gives no lines at all.
    QTest::newRow("only a break") << QByteArray("\r\n") << QList<QByteArray> { "" };
    QTest::newRow("empty") << QByteArray() << QList<QByteArray> {};
    // Spaces inside a line are kept, not trimmed.
    QTest::newRow("spaces kept") << QByteArray(" a \r\n") << QList<QByteArray> { " a " };
}

void TestFtpParsers::lines()
{
    QFETCH(QByteArray, text);
    QFETCH(QList<QByteArray>, lines);
    QCOMPARE(kavrin::ftp::splitLines(text), lines);
}

// Each row is one listing line and the size it should give. The size is -1 unless the line is a
// plain file whose size can be read without doubt.
void TestFtpParsers::listingSize_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<qint64>("size"); // -1: none beyond doubt

    QTest::newRow("ls -l, time") << "-rw-r--r--   1 ftp      ftp         12345 Jan 05 14:03 12345678_a.xml"
                                 << qint64(12345);
    QTest::newRow("ls -l, year") << "-rw-r--r-- 1 owner group 0 Dec 31  2023 12345678_a.xml" << qint64(0);
    // This listing has no group column and uses tabs as separators. The size, 6000000000, is above
    // the 32-bit range, so the result needs qint64.
    QTest::newRow("ls -l, no group, tabs")
        << "-rw-------\t1 owner\t6000000000 Feb  9 09:00 a b.xml" << qint64(6000000000);
    // Numeric owner and group look like sizes, and the name "Apr 4 2024 x" looks like a date. Only
    // 77, the number right before the first date, must be taken.
    QTest::newRow("ls -l, numeric owner and group, a name like a date")
        << "-rw-r--r--+ 1 1000 1000 77 Mar 3 10:10 Apr 4 2024 x" << qint64(77);
    // An owner spelt like a month must not be taken for the date.
    QTest::newRow("ls -l, owner named like a month") << "-rw-r--r-- 1 May ftp 5 Jun 1 12:00 x" << qint64(5);
    // A server's "ls" in its own language.
    QTest::newRow("ls -l, Slovenian months") << "-rw-r--r-- 1 ftp ftp 300000 avg  5 14:03 a.xml" << qint64(300000);
    QTest::newRow("ls -l, day first, German") << "-rw-r--r-- 1 ftp ftp 300000  5. Mär 2023 a.xml" << qint64(300000);
    QTest::newRow("ls -l, French, dotted") << "-rw-r--r-- 1 ftp ftp 300000 déc.  5 14:03 a.xml" << qint64(300000);
    QTest::newRow("ls -l, Chinese") << "-rw-r--r-- 1 ftp ftp 300000 1月 5 14:03 a.xml" << qint64(300000);
    // With no group, a numeric owner of 1000 stands just before the size 5, and the date puts the
    // day before the month. The size must be 5, not 1000.
    QTest::newRow("ls -l, small size before a day-first date, numeric owner")
        << "-rw-r--r-- 1 1000 5 1. Mär 2024 a.xml" << qint64(5);
    QTest::newRow("ls -l, long-iso") << "-rw-r--r-- 1 u g 300000 2024-01-01 00:00 name" << qint64(300000);
    QTest::newRow("ls -l, full-iso") << "-rw-r--r-- 1 u g 300000 2024-01-01 00:00:00.000000000 +0100 name"
                                     << qint64(300000);
    QTest::newRow("ls -l, iso, old file") << "-rw-r--r-- 1 u g 300000 2023-01-01  name" << qint64(300000);
    QTest::newRow("ls -l, iso, recent file") << "-rw-r--r-- 1 u g 300000 01-31 12:00 name" << qint64(300000);
    // In EPLF the size is the "s" fact before the tab, and the name follows the tab.
    QTest::newRow("EPLF") << "+i8388621.29609,m824255902,s300000,\t12345678_a.xml" << qint64(300000);
    QTest::newRow("EPLF, retrievable, size last") << "+r,m824255902,s12,\ta b.xml" << qint64(12);
    // In fact lists the size is the size= fact of a type=file entry, and the name follows "; ".
    QTest::newRow("facts") << "type=file;size=300000; name" << qint64(300000);
    // Fact keys match in any letter case. The name "a; b.xml" contains a semicolon of its own.
    QTest::newRow("facts, other keys, other case")
        << "modify=20240101000000;Size=7;perm=r;Type=file; a; b.xml" << qint64(7);
    // A DOS listing gives the size as the number before the name.
    QTest::newRow("DOS") << "01-31-24  09:15AM               4096 12345678_a.xml" << qint64(4096);
    QTest::newRow("DOS, four-digit year, pm") << "12-01-2023  11:59pm  1 x y.xml" << qint64(1);

    // Folders and links give -1 even though their lines carry a number in the size column.
    QTest::newRow("folder") << "drwxr-xr-x 2 ftp ftp 4096 Jan 05 14:03 12345678" << qint64(-1);
    QTest::newRow("link") << "lrwxrwxrwx 1 ftp ftp 9 Jan 05 14:03 12345678_a.xml -> b" << qint64(-1);
    QTest::newRow("DOS folder") << "01-31-24  09:15AM       <DIR>          12345678" << qint64(-1);
    // A size written with a thousands separator is refused rather than guessed.
    QTest::newRow("size with separators") << "01-31-24  09:15AM  4,096 a.xml" << qint64(-1);
    QTest::newRow("no name after the date") << "-rw-r--r-- 1 ftp ftp 12345 Jan 05 14:03" << qint64(-1);
    QTest::newRow("bare name") << "12345678_a.xml" << qint64(-1);
    QTest::newRow("bare name with spaces and a date in it") << "12345678 Jan 05 14:03 a.xml" << qint64(-1);
    QTest::newRow("EPLF folder") << "+i8388621.29609,m824255902,/,\tpub" << qint64(-1);
    QTest::newRow("EPLF without size") << "+i8388621.29609,m824255902,r,\ta.xml" << qint64(-1);
    QTest::newRow("EPLF without tab") << "+s300000, a.xml" << qint64(-1);
    QTest::newRow("facts of a folder") << "type=dir;size=4096; pub" << qint64(-1);
    QTest::newRow("facts without size") << "type=file;modify=20240101000000; a.xml" << qint64(-1);
    QTest::newRow("a name like facts") << "a;b c.xml" << qint64(-1);
    QTest::newRow("ls -l, a word where the day goes") << "-rw-r--r-- 1 ftp ftp 12345 Jan xx 14:03 a.xml" << qint64(-1);
    // This 19-digit size is refused even though its value fits in qint64.
    QTest::newRow("number too long") << "-rw-r--r-- 1 f f 1234567890123456789 Jan 05 14:03 a" << qint64(-1);
    // A block count before the permissions, as from ls -s, makes the line give -1.
    QTest::newRow("blocks first (ls -s)") << "8 -rw-r--r-- 1 ftp ftp 12345 Jan 05 14:03 a.xml" << qint64(-1);
    QTest::newRow("empty") << "" << qint64(-1);
}

void TestFtpParsers::listingSize()
{
    QFETCH(QString, line);
    QFETCH(qint64, size);
    QCOMPARE(kavrin::ftp::sizeFromListingLine(line), size);
}

// Builds main() with QCoreApplication only, so the test needs no display.
QTEST_GUILESS_MAIN(TestFtpParsers)
#include "TestFtpParsers.moc"
