/*
 * Tests the in-memory dataset's cursor, edit buffer, stored-value rules, field lookup, errors and
 * control notices on copies filled straight from rows, with no database behind them. Each case
 * builds a Copy and drives it with dataset calls or with run()'s step strings. It then checks the
 * current row, eof, state, record count, after-scroll handler runs and the signals that controls
 * receive.
 */
#include "store/Dataset.h"
#include "store/StoreError.h"

#include <QSignalSpy>
#include <QTest>
#include <stdexcept>

using namespace kavrin::store;

namespace {

// A copy opened straight from rows, as a select would give it.
class Copy : public Dataset
{
public:
    // With fixedFields the copy keeps only these three fields, in this order, whatever the
    // result's columns are: column 0 of value() is davcna, 1 naziv, 2 aktiven. Without them the
    // result's four columns become the fields.
    explicit Copy(bool fixedFields = true)
    {
        if (fixedFields)
            setFieldDefs({ { QStringLiteral("davcna"), FieldType::Text, 13 },
                           { QStringLiteral("naziv"), FieldType::Text, 20, true }, // as a char(n) cast gives
                           { QStringLiteral("aktiven"), FieldType::Boolean, 0 } });
    }
    // Opens at once, so a ScrollCounter made afterwards misses the handler run of the opening.
    Copy(int rows, bool fixedFields = true)
        : Copy(fixedFields)
    {
        open(rows);
    }
    void open(int rows)
    {
        // Row i holds Zapst i+1, Davcna SIi, Naziv namei and Aktiven i%2, so row 1 is {2, SI1,
        // name1, 1}: odd rows are active, even rows are not.
        QList<QVector<QVariant>> values;
        for (int i = 0; i < rows; ++i)
            values.append(
                { qlonglong(i + 1), QStringLiteral("SI%1").arg(i), QStringLiteral("name%1").arg(i), qlonglong(i % 2) });
        openCopy({ "Zapst", "Davcna", "Naziv", "Aktiven" }, values);
    }
    using Dataset::openCopy;
};

// Counts the runs of a dataset's after-scroll handler.
struct ScrollCounter
{
    // The handler captures this, so the counter must outlive every move made on the dataset after
    // it.
    explicit ScrollCounter(Dataset& dataset)
    {
        dataset.setAfterScroll([this] { ++count; });
    }
    int count = 0;
};

const char* stateName(Dataset::State state)
{
    switch (state) {
    case Dataset::State::Inactive:
        return "inactive";
    case Dataset::State::Browse:
        return "browse";
    case Dataset::State::Edit:
        return "edit";
    case Dataset::State::Insert:
        return "insert";
    }
    return "?";
}

// Runs a sequence such as "next next move:0 append edit post delete".
void run(Dataset& dataset, const QString& steps)
{
    // Steps are split on single spaces with empty pieces dropped. "edit" writes naziv, which
    // starts an edit on a row or an insertion on an empty copy. An unknown step marks the test
    // failed.
    for (const QString& step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (step == u"first")
            dataset.first();
        else if (step == u"next")
            dataset.next();
        else if (step.startsWith(u"move:"))
            dataset.moveTo(step.mid(5).toInt());
        else if (step == u"append")
            dataset.append();
        else if (step == u"edit")
            dataset.setFieldText(QStringLiteral("naziv"), QStringLiteral("edited"));
        else if (step == u"post")
            dataset.post();
        else if (step == u"cancel")
            dataset.cancel();
        else if (step == u"delete")
            dataset.deleteRow();
        else
            QTest::qFail(qPrintable(QStringLiteral("unknown step ") + step), __FILE__, __LINE__);
    }
}

} // namespace

class TestDataset : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cursorRules_data();
    void cursorRules();
    void editBuffer();
    void appendEndsOpenEdit();
    void deleteOnEmptyCopy();
    void handlerErrorLeavesTheMove();
    void storedValues_data();
    void storedValues();
    void fieldsAndErrors();
    void suspensionIsCounted();
    void noticesForControls();
};

// The scrolls column counts handler runs including the opening's, so a copy opened with rows
// starts at 1 and an empty one at 0. The records column leaves out a row being inserted until it
// is posted.
void TestDataset::cursorRules_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("current");
    QTest::addColumn<bool>("eof");
    QTest::addColumn<int>("scrolls"); // after-scroll handler runs, opening included
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("state");

    QTest::newRow("open with rows") << 3 << "" << 0 << false << 1 << 3 << "browse";
    QTest::newRow("open empty") << 0 << "" << -1 << true << 0 << 0 << "browse";
    QTest::newRow("next to the last row") << 3 << "next next" << 2 << false << 3 << 3 << "browse";
    // Running into the end keeps the cursor on row 2 but sets eof and still runs the handler: the
    // opening plus three nexts make 4.
    QTest::newRow("next runs into the end") << 3 << "next next next" << 2 << true << 4 << 3 << "browse";
    QTest::newRow("next at the end is no move") << 3 << "next next next next" << 2 << true << 4 << 3 << "browse";
    QTest::newRow("first after the end") << 3 << "next next next first" << 0 << false << 5 << 3 << "browse";
    QTest::newRow("one row: next ends") << 1 << "next" << 0 << true << 2 << 1 << "browse";
    // first runs the handler even on an empty copy while next does not, so both of these rows end
    // with one run.
    QTest::newRow("first on empty") << 0 << "first" << -1 << true << 1 << 0 << "browse";
    QTest::newRow("next on empty") << 0 << "next first next" << -1 << true << 1 << 0 << "browse";
    QTest::newRow("grid click") << 3 << "move:2" << 2 << false << 2 << 3 << "browse";
    // moveTo the current row runs no handler, unlike first, which runs it even on row 0.
    QTest::newRow("click on the current row") << 3 << "move:0" << 0 << false << 1 << 3 << "browse";
    QTest::newRow("click after the end clears eof") << 2 << "next next move:0" << 0 << false << 4 << 2 << "browse";
    // An appended row sits at index 2, one past the last row, and stays out of recordCount until
    // posted.
    QTest::newRow("append") << 2 << "append" << 2 << false << 2 << 2 << "insert";
    QTest::newRow("append on empty") << 0 << "append" << 0 << false << 1 << 0 << "insert";
    QTest::newRow("append post") << 0 << "append edit post" << 0 << false << 1 << 1 << "browse";
    // Cancelling an insertion goes back to the last real row, row 1, and runs the handler: open,
    // append and cancel make 3. On an empty copy it goes back to -1 with eof set.
    QTest::newRow("append cancel") << 2 << "append cancel" << 1 << false << 3 << 2 << "browse";
    QTest::newRow("append cancel on empty") << 0 << "append cancel" << -1 << true << 2 << 0 << "browse";
    QTest::newRow("delete in insert state cancels") << 2 << "append delete" << 1 << false << 3 << 2 << "browse";
    // A move away from an insertion drops it when no field was written and posts it when one was:
    // 2 records stay 2 here, and become 3 in the next row.
    QTest::newRow("unchanged insertion dropped by a move") << 2 << "append move:0" << 0 << false << 3 << 2 << "browse";
    QTest::newRow("changed insertion kept by a move") << 2 << "append edit move:0" << 0 << false << 3 << 3 << "browse";
    // next from an unchanged insertion drops it and lands on the last real row with eof set, as a
    // next past the end would.
    QTest::newRow("next from unchanged insertion") << 2 << "append next" << 1 << true << 3 << 2 << "browse";
    QTest::newRow("next from unchanged insertion on empty") << 0 << "append next" << -1 << true << 2 << 0 << "browse";
    // A delete runs the handler once. It leaves the cursor on the row that took the deleted one's
    // place, or on the row before when the last row goes. Deleting the only row leaves -1 with eof
    // set.
    QTest::newRow("delete first row") << 3 << "delete" << 0 << false << 2 << 2 << "browse";
    QTest::newRow("delete last row") << 3 << "move:2 delete" << 1 << false << 3 << 2 << "browse";
    QTest::newRow("delete the only row") << 1 << "delete" << -1 << true << 2 << 0 << "browse";
    QTest::newRow("delete while editing") << 2 << "edit delete" << 0 << false << 2 << 1 << "browse";
    // Writing a field of an empty copy starts an insertion at row 0 and runs the handler as append
    // does. The row is still not counted.
    QTest::newRow("edit on empty starts a row") << 0 << "edit" << 0 << false << 1 << 0 << "insert";
    QTest::newRow("edit and cancel") << 2 << "edit cancel" << 0 << false << 1 << 2 << "browse";
}

void TestDataset::cursorRules()
{
    QFETCH(int, rows);
    QFETCH(QString, steps);
    QFETCH(int, current);
    QFETCH(bool, eof);
    QFETCH(int, scrolls);
    QFETCH(int, records);
    QFETCH(QString, state);

    // The counter is set up before open, so the opening's run is counted too.
    Copy copy;
    ScrollCounter scrolled(copy);
    copy.open(rows);
    run(copy, steps);

    QCOMPARE(copy.currentRow(), current);
    QCOMPARE(copy.eof(), eof);
    QCOMPARE(scrolled.count, scrolls);
    QCOMPARE(copy.recordCount(), records);
    QCOMPARE(QString::fromLatin1(stateName(copy.state())), state);
}

void TestDataset::editBuffer()
{
    Copy copy(3);
    QSignalSpy changed(&copy, &Dataset::rowChanged);
    copy.setFieldText(QStringLiteral("NAZIV"), QStringLiteral("Ana"));
    QCOMPARE(copy.state(), Dataset::State::Edit);
    // Field names match in any letter case, and value() shows the edit buffer on the current row
    // at once while other rows keep their stored values.
    QCOMPARE(copy.fieldText(QStringLiteral("naziv")), QStringLiteral("Ana"));
    QCOMPARE(copy.value(0, 1).toString(), QStringLiteral("Ana"));
    QCOMPARE(copy.value(1, 1).toString(), QStringLiteral("name1"));

    // A move posts the change into the copy.
    copy.next();
    QCOMPARE(copy.state(), Dataset::State::Browse);
    QCOMPARE(copy.value(0, 1).toString(), QStringLiteral("Ana"));

    // An edit that ends with the values it started with leaves the row alone.
    changed.clear();
    // Row 1 already holds name1, so writing it again and moving on sends no rowChanged at all.
    copy.setFieldText(QStringLiteral("naziv"), QStringLiteral("name1"));
    copy.next();
    QCOMPARE(changed.count(), 0);

    // Cancel drops the edit without moving.
    ScrollCounter scrolled(copy);
    // The cursor is on row 2 here, whose aktiven is 0, so the cancel brings back false.
    copy.setFieldBool(QStringLiteral("aktiven"), true);
    QCOMPARE(copy.fieldBool(QStringLiteral("aktiven")), true);
    copy.cancel();
    QCOMPARE(copy.fieldBool(QStringLiteral("aktiven")), false);
    QCOMPARE(scrolled.count, 0);

    // The grid's way in: move to the row, then edit it.
    copy.setValue(1, 2, true);
    QCOMPARE(copy.currentRow(), 1);
    QCOMPARE(copy.value(1, 2).toBool(), true);
    copy.post();
    QCOMPARE(copy.fieldBool(QStringLiteral("aktiven")), true);
}

void TestDataset::appendEndsOpenEdit()
{
    Copy copy(2);
    copy.setFieldText(QStringLiteral("naziv"), QStringLiteral("changed"));
    // append first posts the open edit of row 0, then adds row 2 in insert state.
    copy.append();
    QCOMPARE(copy.value(0, 1).toString(), QStringLiteral("changed"));
    QCOMPARE(copy.currentRow(), 2);
    // The new row starts empty: nothing is copied from the row before.
    QCOMPARE(copy.fieldText(QStringLiteral("davcna")), QString());
    QCOMPARE(copy.fieldText(QStringLiteral("naziv")), QString());
    QCOMPARE(copy.fieldBool(QStringLiteral("aktiven")), false);
    copy.setFieldBool(QStringLiteral("aktiven"), true);
    // After the post the cursor stays on the new row, now counted, so 2 records become 3.
    copy.post();
    QCOMPARE(copy.recordCount(), 3);
    QCOMPARE(copy.currentRow(), 2);
    QCOMPARE(copy.fieldBool(QStringLiteral("aktiven")), true);
    QCOMPARE(copy.fieldText(QStringLiteral("davcna")), QString());
}

void TestDataset::deleteOnEmptyCopy()
{
    Copy copy(0);
    ScrollCounter scrolled(copy);
    try {
        // Raises StoreError with this message and runs no handler.
        copy.deleteRow();
        QFAIL("delete on an empty copy went through");
    } catch (const StoreError& error) {
        QCOMPARE(error.message(), QStringLiteral("Cannot perform this operation on an empty dataset"));
    }
    QCOMPARE(scrolled.count, 0);
    // An empty list reads as empty values, as the delete statement before it does.
    QCOMPARE(copy.fieldText(QStringLiteral("davcna")), QString());
    QCOMPARE(copy.fieldBool(QStringLiteral("aktiven")), false);
}

void TestDataset::handlerErrorLeavesTheMove()
{
    // The error reaches the move's caller; the cursor stands where the move took it.
    Copy copy(3);
    copy.setAfterScroll([&copy] {
        if (copy.currentRow() == 1)
            throw std::runtime_error("File not found");
    });
    // The handler throws on reaching row 1, yet the cursor stays there with eof clear, so the
    // following next goes on to row 2. moveTo back to 1 throws the same way.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, copy.next());
    QCOMPARE(copy.currentRow(), 1);
    QVERIFY(!copy.eof());
    copy.next();
    QCOMPARE(copy.currentRow(), 2);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, copy.moveTo(1));
    QCOMPARE(copy.currentRow(), 1);
}

void TestDataset::storedValues_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("flag");

    // davcna is 13 characters long and keeps its spaces. naziv is 20 long and fixed length, so its
    // trailing spaces go after the cut. In the fourth row the x lies past character 20 and is cut
    // off, so only the spaces after Ana remain, and those are dropped. Booleans read as True or
    // False, and an empty one as empty text and false.
    QTest::newRow("surrounding spaces stay") << "davcna" << QVariant(" SI1  ") << " SI1  " << false;
    QTest::newRow("only spaces stay") << "davcna" << QVariant("   ") << "   " << false;
    QTest::newRow("cut to the field size") << "davcna" << QVariant("12345678901234567") << "1234567890123" << false;
    QTest::newRow("fixed length: cut, then trailing spaces go")
        << "naziv" << QVariant("Ana                 x") << "Ana" << false;
    QTest::newRow("fixed length: only spaces are empty") << "naziv" << QVariant("   ") << "" << false;
    QTest::newRow("boolean true") << "aktiven" << QVariant(true) << "True" << true;
    QTest::newRow("boolean from a number") << "aktiven" << QVariant(qlonglong(0)) << "False" << false;
    QTest::newRow("empty boolean") << "aktiven" << QVariant() << "" << false;
}

void TestDataset::storedValues()
{
    QFETCH(QString, field);
    QFETCH(QVariant, written);
    QFETCH(QString, text);
    QFETCH(bool, flag);

    Copy copy(2);
    // The write goes to row 0 and is posted by next, and first then reads it back from the stored
    // row.
    copy.setValue(0, copy.fieldIndex(field), written);
    copy.next();
    copy.first();
    QCOMPARE(copy.fieldText(field), text);
    if (copy.fields().at(copy.fieldIndex(field)).type == FieldType::Boolean)
        QCOMPARE(copy.fieldBool(field), flag);
}

void TestDataset::fieldsAndErrors()
{
    // Without fixed fields the columns of the result are the fields.
    Copy loose(2, false);
    QCOMPARE(loose.fields().size(), 4);
    // The result's column names become field names, found in any letter case, and the qlonglong
    // column becomes an Integer field.
    QCOMPARE(loose.fieldIndex(QStringLiteral("zapst")), 0);
    QCOMPARE(loose.fields().at(0).type, FieldType::Integer);
    QCOMPARE(loose.fieldText(QStringLiteral("NAZIV")), QStringLiteral("name0"));
    QVERIFY_THROWS_EXCEPTION(StoreError, loose.fieldText(QStringLiteral("nope")));

    // Fixed fields keep only their columns.
    Copy fixed(1);
    QCOMPARE(fixed.fields().size(), 3);
    // Zapst is a result column but not a fixed field, so it is not found.
    QCOMPARE(fixed.fieldIndex(QStringLiteral("Zapst")), -1);
    fixed.close();
    // A fixed field that the result lacks makes the open fail with StoreError and leaves the copy
    // closed.
    fixed.setFieldDefs({ { QStringLiteral("missing"), FieldType::Text, 5 } });
    QVERIFY_THROWS_EXCEPTION(StoreError, fixed.openCopy({ "a" }, { { QVariant(1) } }));
    QVERIFY(!fixed.isActive());

    // A closed copy reads as empty with eof set, but moving, reading a field or appending raises
    // StoreError.
    Copy closed(1);
    closed.close();
    QCOMPARE(closed.recordCount(), 0);
    QVERIFY(closed.eof());
    QVERIFY_THROWS_EXCEPTION(StoreError, closed.first());
    QVERIFY_THROWS_EXCEPTION(StoreError, closed.fieldText(QStringLiteral("naziv")));
    QVERIFY_THROWS_EXCEPTION(StoreError, closed.append());
}

void TestDataset::suspensionIsCounted()
{
    Copy copy(3);
    ScrollCounter scrolled(copy);
    QSignalSpy reset(&copy, &Dataset::controlsReset);
    QSignalSpy current(&copy, &Dataset::currentChanged);
    QSignalSpy changed(&copy, &Dataset::rowChanged);
    QSignalSpy inserted(&copy, &Dataset::rowInserted);
    QSignalSpy removed(&copy, &Dataset::rowRemoved);

    // Disables are counted: two need two enables. While suspended, no control notice goes out, yet
    // the after-scroll handler still runs.
    copy.disableControls();
    copy.disableControls();
    QVERIFY(copy.controlsDisabled());
    // first runs the handler although the cursor is already on row 0. The edits and the post run
    // none. The delete removes the posted row 3 and runs it once more.
    run(copy, QStringLiteral("first next edit next append edit post delete"));
    copy.enableControls();
    QVERIFY(copy.controlsDisabled());
    QCOMPARE(reset.count(), 0);
    copy.enableControls();
    QVERIFY(!copy.controlsDisabled());

    // Ending the suspension sends one controlsReset and none of the row notices held back during
    // it.
    QCOMPARE(reset.count(), 1);
    QCOMPARE(current.count() + changed.count() + inserted.count() + removed.count(), 0);
    QCOMPARE(scrolled.count, 5); // first, next, next, append, delete
    // An enable past zero sends no second reset, and the next move is announced again.
    copy.enableControls();
    QCOMPARE(reset.count(), 1);
    copy.first();
    QCOMPARE(current.count(), 1);
}

void TestDataset::noticesForControls()
{
    Copy copy(2);
    QSignalSpy current(&copy, &Dataset::currentChanged);
    QSignalSpy changed(&copy, &Dataset::rowChanged);
    QSignalSpy inserted(&copy, &Dataset::rowInserted);
    QSignalSpy removed(&copy, &Dataset::rowRemoved);
    QSignalSpy reset(&copy, &Dataset::controlsReset);

    // Each notice carries a row index: append announces row 2 as inserted and current, the write
    // announces it as changed, and cancel announces it as removed.
    copy.append();
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.first().first().toInt(), 2);
    QCOMPARE(current.last().first().toInt(), 2);
    copy.setFieldText(QStringLiteral("naziv"), QStringLiteral("new"));
    QCOMPARE(changed.last().first().toInt(), 2);
    copy.cancel();
    QCOMPARE(removed.last().first().toInt(), 2);
    QCOMPARE(copy.rowCount(), 2);

    copy.deleteRow(); // row 1 was current after the cancel
    // Deleting row 1 of 2 leaves row 0 current, announced with currentChanged(0).
    QCOMPARE(removed.last().first().toInt(), 1);
    QCOMPARE(current.last().first().toInt(), 0);
    QCOMPARE(copy.fieldText(QStringLiteral("davcna")), QStringLiteral("SI0"));

    // close sends a single controlsReset and leaves no rows for controls.
    copy.close();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(copy.rowCount(), 0);
}

QTEST_GUILESS_MAIN(TestDataset)
#include "TestDataset.moc"
