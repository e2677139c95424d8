/*
 * Checks, row by row, that kavrin::text::withFullStop appends a full stop only when the text's
 * last character has a code above '.', and returns any other text unchanged, including empty text.
 */
#include "text/ErrorText.h"

#include <QTest>

class TestTextErrorText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fullStopRule_data();
    void fullStopRule();
};

void TestTextErrorText::fullStopRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // A stop is added only after a character whose code is above '.'.
    QTest::newRow("letter") << "database is locked"
                            << "database is locked.";
    // '/' is 0x2F, one above '.' at 0x2E, so it is the lowest character that still gets a stop.
    QTest::newRow("slash, just above") << "a/"
                                       << "a/.";
    // 'ž' is U+017E, far above '.', so letters outside ASCII get the stop as well.
    QTest::newRow("Slovenian letter") << "Napaka pri branju ž"
                                      << "Napaka pri branju ž.";
    QTest::newRow("full stop") << "Already connected."
                               << "Already connected.";
    QTest::newRow("exclamation mark, below") << "Stop!"
                                             << "Stop!";
    QTest::newRow("closing bracket, below") << "error (5)"
                                            << "error (5)";
    // A space (0x20) is below '.', so trailing blanks are neither trimmed nor followed by a stop.
    QTest::newRow("trailing space, below") << "odd "
                                           << "odd ";
    QTest::newRow("empty") << ""
                           << "";
}

void TestTextErrorText::fullStopRule()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(kavrin::text::withFullStop(text), shown);
}

QTEST_MAIN(TestTextErrorText)
#include "TestTextErrorText.moc"
