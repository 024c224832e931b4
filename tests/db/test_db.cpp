// The connection and the statement pattern against a real server, and the prepared database.
#include "Relay.h"
#include "TestServer.h"
#include "db/Database.h"
#include "db/Errors.h"
#include "db/Query.h"
#include "db/Transaction.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

// Counts round trips; it uses Qt's integer types.
#include "../../bench/outline/DelayProxy.h"

namespace {
// Fills in the settings before open(), because an open Database refuses a changed host or database
// name. Host and port travel in one string, "host:port". A test that needs its own timing calls
// setTiming() before this helper.
void openOn(Database& d, const TestDatabase& t)
{
    d.setHostName(t.server().host + ":" + QString::number(t.server().port));
    d.setDatabaseName(t.name());
    d.setUserName(t.server().user);
    d.setPassword(t.server().password);
    d.open();
}

// VM_SOURCE_DIR has to be a string literal given by the build: it is joined to "/scripts/" at
// compile time, inside QStringLiteral.
QString script(const char* name)
{
    return QStringLiteral(VM_SOURCE_DIR "/scripts/") + name;
}
} // namespace

// QtTest runs each private slot as a test, and a slot with a matching _data slot once for each row
// that slot adds. Most tests create their own TestDatabase and a Database with its own connection
// name, and rely on known contents: for example, users starts with the single row ADMIN.
class TestDb : public QObject {
    Q_OBJECT
private slots:
    void placeholdersFound_data();
    void placeholdersFound();
    void boundNamesMustMatchPlaceholders_data();
    void boundNamesMustMatchPlaceholders();
    void nullIsAConversionError();
    void rowsReadInOrderByNameAndWhole();
    void textWithApostropheRoundTrips();
    void boundValuesRoundTripExactly_data();
    void boundValuesRoundTripExactly();
    void smallValuesTakeOneRoundTrip();
    void severalStatementsRunInOrderAndStopAtAFailure_data();
    void severalStatementsRunInOrderAndStopAtAFailure();
    void largestBodyRoundTripsAndLargerIsRefused();
    void largeValueSentInSlices();
    void valuesAreLetGoOfAfterEachRun();
    void droppedConnectionReopensOnNextStatement();
    void transactionRoundTrips_data();
    void transactionRoundTrips();
    void writeSentLaterFailsItsTransaction_data();
    void writeSentLaterFailsItsTransaction();
    void eachStatementsRowsKept();
    void refusedCommitReplaysTheWholeTransaction_data();
    void refusedCommitReplaysTheWholeTransaction();
    void lockWaitAfterTheReplayWindowIsReported();
    void singleServerReadsLatestAsItIs();
    void serverStoppedAndStartedAgain_data();
    void serverStoppedAndStartedAgain();
    void preparedDatabaseDefaults();
    void textAndBlobDefaultsAreExpressions();
    void settingsChangeRefusedWhileOpen();
    void localhostMeansTcp();
    void silentServerTimesOut();
    void slowStatementIsNotCutOff();
    void frozenServerIsGivenUpWithinTheConnectTimeout();
};

// Each row pairs a statement with the names expected from it. A name is listed once, at its first
// appearance, so ":hash,:Level, :hash" gives hash, Level.
void TestDb::placeholdersFound_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("plain") << "select * from users where UserName = :UserName" << QStringList{"UserName"};
    QTest::newRow("repeated, in order") << "values (:hash,:Level, :hash)" << QStringList{"hash", "Level"};
    QTest::newRow("inside quotes") << "select ':x', \":y\", `:z` from t where a = :a" << QStringList{"a"};
    // The SQL text here is 'it\'s :no'. The backslash keeps the quote from ending the literal, so
    // the literal runs on past :no and only :yes counts. A scanner that ended it at the backslash
    // would report "no" as well.
    QTest::newRow("escaped quote") << "select 'it\\'s :no' , :yes" << QStringList{"yes"};
    // A "--" or "#" comment ends at the line break, so :d on the second line is found again while
    // :c, :e and :f are skipped.
    QTest::newRow("comments") << "select 1 -- :c\n, :d /* :e */ # :f\n" << QStringList{"d"};
    // A colon inside a quoted time and the double colon of a::b both stand for themselves, so the
    // list is empty.
    QTest::newRow("time literal and cast") << "select '10:30', a::b" << QStringList{};
}

void TestDb::placeholdersFound()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, names);
    QCOMPARE(Query::placeholders(sql), names);
}

// The names bound must be the placeholders of the statement exactly: none missing, none extra, and
// in the same letter case. "Username" for :UserName is refused, although field names of a result
// are found in any case.
void TestDb::boundNamesMustMatchPlaceholders_data()
{
    QTest::addColumn<QStringList>("bound");
    QTest::addColumn<bool>("refused");
    QTest::newRow("exact") << QStringList{"UserName"} << false;
    QTest::newRow("misspelt") << QStringList{"Username"} << true;
    QTest::newRow("missing") << QStringList{} << true;
    QTest::newRow("extra") << QStringList{"UserName", "Role"} << true;
}

void TestDb::boundNamesMustMatchPlaceholders()
{
    QFETCH(QStringList, bound);
    QFETCH(bool, refused);
    TestDatabase t;
    Database d("check");
    openOn(d, t);
    Query q(d, "select * from users where UserName = :UserName");
    // For the "missing" row the list is empty, so nothing is bound and open() meets a placeholder
    // without a value.
    for (const QString& name : bound)
        q.bindText(name, "ADMIN");
    if (refused) {
        // The refusal comes from open(), not from bindText(): only when the statement is run are
        // the bound names held against the placeholders.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, q.open());
    }
    else {
        q.open();
        QCOMPARE(q.rowCount(), 1);
    }
}

void TestDb::nullIsAConversionError()
{
    TestDatabase t;
    Database d("null");
    openOn(d, t);
    // Column 0 is NULL for the one user and column 1 is not, so the same row shows both cases.
    // NULL is reported by isNull() and makes the typed reads throw ConversionError instead of
    // giving an empty text or 0.
    Query q(d, "select lastPollRequest, UserName from users");
    q.open();
    QVERIFY(q.isNull("lastPollRequest"));
    QVERIFY_THROWS_EXCEPTION(ConversionError, q.text("lastPollRequest"));
    QVERIFY_THROWS_EXCEPTION(ConversionError, q.integer("lastPollRequest"));
    QVERIFY_THROWS_EXCEPTION(ConversionError, q.dateTime("lastPollRequest"));
    QCOMPARE(q.text("username"), QString("ADMIN")); // field names in any case
    QVERIFY_THROWS_EXCEPTION(DatabaseError, q.text("NoSuchField"));
    QVERIFY_THROWS_EXCEPTION(ConversionError, q.text(q.column("lastPollRequest")));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, q.column("NoSuchField"));
    // The statement has two columns, 0 and 1, so 2 is the first index past the end.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, q.text(2));
}

// Rows after the first, read by name, by column index and as whole records.
void TestDb::rowsReadInOrderByNameAndWhole()
{
    TestDatabase t;
    Database d("rows");
    openOn(d, t);
    // The values follow from the row number, so the loop below can compute them. Row 1 (counted
    // from 0) holds ID 2, month 2, day 3, time 04:05:06 and 20 messages.
    t.exec("insert into requirements (RequirementID, RequirementName, Created, Messages) values "
           "(1, 'One', '2024-01-02 03:04:05', 10), (2, 'Two', '2024-02-03 04:05:06', 20), "
           "(3, 'Three', '2024-03-04 05:06:07', 30)");
    // The join has no condition, so this single row goes with each requirement and the result
    // stays at three rows. Its 99 matches none of the IDs 1 to 3, so a read from the wrong one of
    // the two RequirementID columns would show.
    t.exec("insert into req_objects (RequirementID) values (99)");
    // Two columns share a name; the table tells them apart.
    Query q(d, "select requirements.RequirementID, RequirementName, Created, Messages, req_objects.RequirementID "
               "from requirements join req_objects order by requirements.RequirementID");
    q.open();
    QCOMPARE(q.rowCount(), 3);
    // Column indexes count from 0 in the order of the select list. The name qualified by its table
    // gives 4, the last column, and not 0, where the other RequirementID stands.
    const int name = q.column("REQUIREMENTNAME"), other = q.column("req_objects.RequirementID");
    QCOMPARE(name, 1);
    QCOMPARE(other, 4);
    const QStringList names{"One", "Two", "Three"};
    // next() runs after each pass, so the third call steps past the last row and leaves the query
    // at its end, as the checks after the loop need.
    for (int row = 0; row < 3; ++row, q.next()) {
        QVERIFY(!q.eof());
        // A bare name that fits two columns gives the first in the select list, here the one from
        // requirements.
        QCOMPARE(q.integer("requirementid"), row + 1);
        QCOMPARE(q.text("REQUIREMENTNAME"), names[row]);
        QCOMPARE(q.text(name), names[row]);
        const QDateTime created(QDate(2024, row + 1, row + 2), QTime(row + 3, row + 4, row + 5));
        QCOMPARE(q.dateTime("Created"), created);
        QCOMPARE(q.dateTime(q.column("Created")), created);
        QCOMPARE(q.integer("Messages"), 10 * (row + 1));
        QCOMPARE(q.number(q.column("Messages")), 10.0 * (row + 1));
        QCOMPARE(q.integer("req_objects.RequirementID"), 99);
        QCOMPARE(q.integer(other), 99);
        QCOMPARE(q.integer("requirements.RequirementID"), row + 1);
    }
    QVERIFY(q.eof());
    // Past the last row there is no current row: reading by name, by index or as a whole record
    // throws instead of repeating the last values.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, q.text("RequirementName"));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, q.text(name));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, q.record());

    // The whole row: every column's name and the current row's values.
    q.first();
    // first() goes back to the start even from past the end, so this step lands on the second row,
    // 'Two'.
    q.next();
    const QSqlRecord r = q.record();
    QCOMPARE(r.count(), 5);
    QCOMPARE(r.fieldName(1), QString("RequirementName"));
    QCOMPARE(r.value("RequirementName").toString(), QString("Two"));
    QCOMPARE(r.value(3).toInt(), 20);
    QCOMPARE(r.value(4).toInt(), 99);

    q.close();
    // A closed query has no rows and stands at its end. Asking for either does not throw.
    QCOMPARE(q.rowCount(), 0);
    QVERIFY(q.eof());
}

void TestDb::textWithApostropheRoundTrips()
{
    TestDatabase t;
    Database d("apostrophe");
    openOn(d, t);
    // Each of these characters could end or change a statement if it were pasted in unescaped:
    // both kinds of quote, the backslash, the semicolon and the comment mark. The last letter is
    // outside ASCII and also checks the connection's character set.
    const QString name = "O'Brien \"Q\" \\ ; -- é";
    Query q(d, "insert into users (UserName, password) values (:n, 'x')");
    q.bindText("n", name);
    q.exec();
    q.setSql("select UserName from Users where UserName = :n"); // table names in any case
    // The value is bound again because a run lets go of the values it used.
    q.bindText("n", name);
    q.open();
    QCOMPARE(q.rowCount(), 1);
    QCOMPARE(q.text("UserName"), name);
}

// Each row names the column of the probe table to use and the value for it. The column also
// decides which typed read compares the result.
void TestDb::boundValuesRoundTripExactly_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QByteArray everyByte;
    for (int b = 0; b < 256; ++b)
        everyByte.append(char(b));
    QTest::newRow("quotes, backslashes, comment marks") << "s" << QVariant(QString("it's \\' \" -- # /* :x ;"));
    QTest::newRow("text beyond the basic plane") << "s" << QVariant(QString::fromUtf8("été \xF0\x9F\x98\x80 中文"));
    // Code that takes the text as a zero-terminated string would store only "a".
    QTest::newRow("a zero character in text") << "s" << QVariant(QString("a") + QChar(0) + "b");
    QTest::newRow("empty text") << "s" << QVariant(QString(""));
    // A null QString is stored as NULL, whereas the empty but non-null QString("") in the row
    // above is stored as an empty text.
    QTest::newRow("null text is NULL") << "s" << QVariant(QString());
    QTest::newRow("every byte") << "b" << QVariant(everyByte);
    // 256 bytes repeated 5000 times make 1,280,000 bytes, still under the limit on a single value.
    QTest::newRow("bytes beyond the literal size") << "b" << QVariant(everyByte.repeated(5000));
    QTest::newRow("empty bytes") << "b" << QVariant(QByteArray(""));
    // This is -(2^53 + 1), which a double cannot hold, so a detour through floating point would
    // change the last digit.
    QTest::newRow("negative integer") << "i" << QVariant(qint64(-9007199254740993LL));
    // The sum is 0.30000000000000004 and needs all 17 significant digits, so a shorter decimal
    // form would read back as a different number.
    QTest::newRow("number") << "d" << QVariant(0.1 + 0.2);
    QTest::newRow("date and time to the millisecond")
        << "dt" << QVariant(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 123)));
}

// Whether a value travels inside the statement or as a prepared statement's parameter, it is
// stored and read back exactly.
void TestDb::boundValuesRoundTripExactly()
{
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    TestDatabase t;
    Database d("values");
    openOn(d, t);
    // A temporary table belongs to the connection that created it, so the statements on it must
    // all go through d. The (3) keeps the milliseconds of the date value, which a plain datetime
    // column would drop.
    Query(d, "create temporary table probe (id int primary key, s text, b longblob, i bigint, d double, "
             "dt datetime(3))")
        .exec();
    Query q(d, "insert into probe (id, " + column + ") values (1, :v)");
    q.bind("v", value);
    q.exec();
    // Only the text column has a row with a null value. The empty byte array must not be taken for
    // one, hence the check on the column.
    const bool null = column == "s" && value.toString().isNull();
    // Selecting by the value itself sends it a second time, in a comparison, so the row is found
    // only if the stored and the sent value agree. NULL equals nothing in SQL, so it needs "is
    // null", which leaves no placeholder to bind.
    q.setSql("select " + column + " from probe where " + column + (null ? " is null" : " = :v"));
    if (!null)
        q.bind("v", value);
    q.open();
    QCOMPARE(q.rowCount(), 1);
    if (null)
        QVERIFY(q.isNull(column));
    else if (column == "s")
        QCOMPARE(q.text(column), value.toString());
    else if (column == "b")
        QCOMPARE(q.bytes(column), value.toByteArray());
    else if (column == "i")
        QCOMPARE(q.integer(column), value.toLongLong());
    else if (column == "d")
        QCOMPARE(q.number(column), value.toDouble());
    else
        QCOMPARE(q.dateTime(column), value.toDateTime());
}

// A statement with small bound values is sent as one statement, without the server-side prepare
// (and reset) that would each take a round trip; a large value still goes as a parameter. Text
// compared with a number is compared as the number it spells, as a bound parameter is.
void TestDb::smallValuesTakeOneRoundTrip()
{
    TestDatabase t;
    Database d("trips");
    openOn(d, t);
    // Reads the session's own counter of server-side prepares, so it must run on d. Since the
    // check after the small values expects an unchanged number, this query must not cause a
    // prepare either.
    const auto prepares = [&d] {
        Query q(d, "show session status like 'Com_stmt_prepare'");
        q.open();
        return q.integer("Value");
    };
    const qint64 before = prepares();
    // The count is 1 only if both conditions hold for the single settings row: the text "12" must
    // equal the number 12, and the bound a'b must equal the SQL literal 'a''b'.
    Query q(d, "select count(*) as n from global_settings where 12 = :twelve and :name = 'a''b'");
    q.bindText("twelve", "12");
    q.bindText("name", "a'b");
    q.open();
    QCOMPARE(q.integer("n"), qint64(1));
    QCOMPARE(prepares(), before);

    // 2 << 20 is 2,097,152 bytes. The server computes the length of what it received, so the count
    // of 1 shows that the value arrived whole, and the counter must have risen by exactly one.
    q.setSql("select count(*) as n from global_settings where length(:body) = " + QString::number(2 << 20));
    q.bindBlob("body", QByteArray(2 << 20, 'x'));
    q.open();
    QCOMPARE(q.integer("n"), qint64(1));
    QCOMPARE(prepares(), before + 1);
}

// The same statements and checks run for both sizes, since the way the values travel must not
// change the results.
void TestDb::severalStatementsRunInOrderAndStopAtAFailure_data()
{
    QTest::addColumn<int>("valueBytes"); // small values go in the text, large ones one statement at a time
    QTest::newRow("in one round trip") << 10;
    QTest::newRow("one by one") << (2 << 20);
}

void TestDb::severalStatementsRunInOrderAndStopAtAFailure()
{
    QFETCH(int, valueBytes);
    TestDatabase t;
    Database d("several");
    openOn(d, t);
    Query(d, "create temporary table probe (id int primary key, b longblob)").exec();
    const QByteArray value(valueBytes, 'v');
    Query q(d);
    q.bind("b", value);
    // The insert adds ids 1 and 2, the update turns 2 into 12, and the delete removes 1, which
    // gives 2, 1 and 1 rows and 4 in total. The quoted ';' and ':b' are plain text: they must
    // neither split the statement nor be replaced, and their comparison is true, so the id alone
    // decides.
    q.execAll({"insert into probe (id, b) values (1, :b), (2, :b)", "update probe set id = id + 10 where id = 2",
               "delete from probe where id = 1 and ';' <> ':b'"});
    QCOMPARE(q.rowsAffected(), 4);
    QCOMPARE(q.rowsAffectedEach(), (QList<int>{2, 1, 1}));
    Query rows(d, "select id, length(b) as n from probe");
    rows.open();
    QCOMPARE(rows.rowCount(), 1);
    QCOMPARE(rows.integer("id"), qint64(12));
    QCOMPARE(rows.integer("n"), qint64(valueBytes));

    // A text of several statements: a read answers with the last one's rows.
    Query both(d, "update probe set b = :b where id = 12; select id, length(b) as n from probe where b = :b");
    // One byte more than the stored value, so the length read back shows that the select ran after
    // the update in the same text and found the new value.
    both.bind("b", value + "w");
    both.open();
    QCOMPARE(both.rowCount(), 1);
    QCOMPARE(both.integer("n"), qint64(valueBytes + 1));

    // The second fails (a duplicate key): the third never runs, the error names the server's reason.
    q.bind("b", value);
    try {
        // No transaction surrounds the list, so the row with id 20 stays although the next
        // statement fails on id 12. Together with row 12 that makes the two rows counted below;
        // had the delete run, there would be none.
        q.execAll({"insert into probe (id, b) values (20, :b)", "insert into probe (id) values (12)",
                   "delete from probe"});
        QFAIL("no error");
    }
    catch (const DatabaseError& e) {
        QCOMPARE(e.code(), 1062);
    }
    rows.open();
    QCOMPARE(rows.rowCount(), 2);
    // The connection goes on answering.
    Query after(d, "select count(*) as n from probe");
    after.open();
    QCOMPARE(after.integer("n"), qint64(2));
}

// Stores a value of exactly Database::MaxValueBytes, then tries one byte more. The refusal must
// come as an exception and leave both the connection and the stored row as they were.
void TestDb::largestBodyRoundTripsAndLargerIsRefused()
{
    TestDatabase t;
    Database d("blob");
    openOn(d, t);
    QByteArray body(Database::MaxValueBytes, '\0');
    for (qsizetype i = 0; i < body.size(); ++i)
        body[i] = char((i * 131) ^ (i >> 9));
    Query q(d, "insert into req_objects (RequirementID, Document) values (7, :doc)");
    q.bindBlob("doc", body);
    q.exec();

    q.setSql("update req_objects set Document = :doc where RequirementID = 7");
    // The message has to name the size with separators, 16,000,001, which is the limit of
    // 16,000,000 plus this one byte.
    q.bindBlob("doc", body + 'x');
    try {
        // QFAIL is reached only if exec() does not throw. The check of the error text sits in the
        // handler for that reason.
        q.exec();
        QFAIL("a value over the limit was sent");
    }
    catch (const DatabaseError& e) {
        QVERIFY2(e.text().contains("16,000,001"), qPrintable(e.text()));
    }

    // The connection survived and the stored body is the one written.
    q.setSql("select Document from req_objects where RequirementID = :RequirementID");
    q.bindInteger("RequirementID", 7);
    q.open();
    QCOMPARE(q.rowCount(), 1);
    QVERIFY(q.bytes("Document") == body);
}

// A statement that carries a large value sends it in slices; the statement's other values, a name
// that stands twice and ':names' in quotes or comments keep their meaning.
void TestDb::largeValueSentInSlices()
{
    TestDatabase t;
    Database d("slices");
    openOn(d, t);
    // Counts the session's requests that carry a piece of a long value. The counter belongs to the
    // connection, so it is read through d before and after.
    auto slicesSent = [&] {
        Query q(d, "show session status like 'Com_stmt_send_long_data'");
        q.open();
        return q.integer("Value");
    };
    const qint64 before = slicesSent();
    // Three times 1 MiB plus 123 bytes, so a slice size of 1 MiB gives three full slices and a
    // short last one: the 4 expected below. The loop fills in varying bytes: byte 1 is 131, and
    // byte 512 is 0 ^ 1 = 1, so one block of 512 bytes differs from the next.
    QByteArray body(3 * (1 << 20) + 123, '\0');
    for (qsizetype i = 0; i < body.size(); ++i)
        body[i] = char((i * 131) ^ (i >> 9));
    const QString name = QString::fromUtf8("Größe ':x' -- ;");
    // Three values are bound for four uses, as :id stands twice. The quoted ':not a name' is
    // stored as text, and :neither is in a comment and needs no value. The bound name itself
    // contains ':x', which must not be taken for a placeholder either.
    Query q(d, "insert into req_history (RequirementID, RequirementName, SavedBy, BodySize, Document) "
               "values (:id, :name, ':not a name', :id, :doc) -- :neither");
    q.bindInteger("id", 42);
    q.bindText("name", name);
    q.bindBlob("doc", body);
    q.exec();
    QCOMPARE(q.rowsAffected(), 1);
    // The generated key is how the row is found again below.
    const qint64 key = q.lastInsertId();
    QVERIFY(key > 0);
    QCOMPARE(slicesSent() - before, 4);

    q.setSql("select RequirementID, RequirementName, SavedBy, BodySize, Document from req_history "
             "where HistoryID = " +
             QString::number(key));
    q.open();
    QCOMPARE(q.rowCount(), 1);
    QCOMPARE(q.integer("RequirementID"), 42);
    QCOMPARE(q.text("RequirementName"), name);
    QCOMPARE(q.text("SavedBy"), QString(":not a name"));
    QCOMPARE(q.integer("BodySize"), 42);
    QVERIFY(q.bytes("Document") == body);
}

// QByteArray shares its data between copies, and isDetached() tells whether this copy is the only
// holder. That makes it visible here whether the query still keeps a large value in memory.
void TestDb::valuesAreLetGoOfAfterEachRun()
{
    TestDatabase t;
    Database d("release");
    openOn(d, t);
    Query q(d, "insert into req_objects (RequirementID, Document) values (7, :doc)");
    // Shared with the query while bound; the caller's alone again once the statement ran.
    const QByteArray body(1 << 20, 'b');
    q.bindBlob("doc", body);
    // Binding takes a share of the data and makes no deep copy, so the caller is not the sole
    // holder for now.
    QVERIFY(!body.isDetached());
    q.exec();
    QVERIFY(body.isDetached());

    // Also when the server refuses the statement.
    q.setSql("insert into no_such_table (Document) values (:doc)");
    q.bindBlob("doc", body);
    // The release must not depend on success: an exception from the server's refusal has to leave
    // the caller as sole holder too.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, q.exec());
    QVERIFY(body.isDetached());

    // Running again needs its values bound again: nothing is sent with a forgotten value.
    q.setSql("select RequirementID from req_objects where RequirementID = :id");
    q.bindInteger("id", 7);
    q.open();
    QCOMPARE(q.rowCount(), 1);
    // The statement text stays but its value is gone, so this run is refused like any other with a
    // missing value. Binding again is enough, without another setSql().
    QVERIFY_THROWS_EXCEPTION(DatabaseError, q.open());
    q.bindInteger("id", 7);
    q.open();
    QCOMPARE(q.integer("RequirementID"), 7);
}

void TestDb::droppedConnectionReopensOnNextStatement()
{
    TestDatabase t;
    Database d("dropped");
    openOn(d, t);
    Query q(d, "select connection_id() as id");
    q.open();
    const qint64 id = q.integer("id");
    // Sent through the test database's own connection, as the one under test is the target.
    t.exec("kill " + QString::number(id));

    q.setSql("select count(*) as n from users");
    // The drop is reported to the caller, and the statement is not repeated behind its back. The
    // reconnect happens on the next open(), which works with the same Query and the same text.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, q.open()); // the statement that met the dropped connection
    q.open();                                          // the next one reconnects
    QCOMPARE(q.integer("n"), 1);
}

namespace {
// A client of the test database through a proxy that counts round trips and adds no delay.
struct CountedClient {
    // Opens the database through the proxy's port instead of the server's, so what d sends and
    // receives passes the counter. Take the count after construction, or the trips of connecting
    // are included.
    explicit CountedClient(const TestDatabase& t)
        : proxy(t.server().port, std::chrono::microseconds(0)), d("counted")
    {
        d.setHostName("127.0.0.1:" + QString::number(proxy.port()));
        d.setDatabaseName(t.name());
        d.setUserName(t.server().user);
        d.setPassword(t.server().password);
        d.open();
        // The opening ends with a command the server does not answer: one answered read, so that
        // the next statement's request counts as a round trip.
        Query(d, "select 1").open();
    }
    // The proxy must stay declared before d: members are destroyed in reverse order, so the
    // connection closes while the proxy still exists.
    DelayProxy proxy;
    Database d;
};

// Joins the notes in the order they were written. group_concat over no rows is NULL, which
// coalesce turns into an empty text. The read goes through the test database and not the client
// under test, so it sees committed rows only and adds no round trip to the count.
QString notes(const TestDatabase& t)
{
    return t.scalar("select coalesce(group_concat(Note order by LogID), '') from activity_log").toString();
}
} // namespace

// The start of a transaction and the writes sent later wait for the next request and travel with
// it. Hence a transaction without statements costs nothing, and the commit is a trip of its own
// only when nothing waits for it.
void TestDb::transactionRoundTrips_data()
{
    // What the transaction does: "w" a write, "l" a write sent later, "r" a read of the notes so far.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("roundTrips");
    QTest::addColumn<QString>("readSeen"); // the notes the last read saw
    QTest::newRow("nothing sent") << "" << 0 << "";
    QTest::newRow("the start with the first write") << "w" << 2 << "";
    // Start and first write, second write, commit: three trips.
    QTest::newRow("two writes") << "ww" << 3 << "";
    QTest::newRow("later writes with the commit") << "wll" << 2 << "";
    // The first trip carries the start, both later writes and the read, which therefore sees l1
    // and l2. The write and the commit take one trip each.
    QTest::newRow("later writes before a read, in order") << "llrw" << 3 << "l1,l2";
    // Start, write and commit all go in a single request.
    QTest::newRow("only later writes") << "l" << 1 << "";
}

void TestDb::transactionRoundTrips()
{
    QFETCH(QString, steps);
    QFETCH(int, roundTrips);
    QFETCH(QString, readSeen);
    TestDatabase t;
    CountedClient c(t);
    QString seen, expected;
    qint64 lastKey = 0;
    const qint64 before = c.proxy.roundTrips();
    runInTransaction(c.d, [&] {
        for (int i = 0; i < steps.size(); ++i) {
            // The note is the step's letter and its position from 1. For "llrw" the notes are l1,
            // l2 and w4, as the read at position 3 writes none.
            const QString note = steps[i] + QString::number(i + 1);
            Query q(c.d, "insert into activity_log (Note) values (:note)");
            q.bindText("note", note);
            if (steps[i] == 'w') {
                q.exec();
                QCOMPARE(q.rowsAffected(), 1); // its own rows only, not those of what went with it
                lastKey = q.lastInsertId();
            }
            else if (steps[i] == 'l') {
                q.execLater();
            }
            else {
                Query r(c.d, "select coalesce(group_concat(Note order by LogID), '') as Notes from activity_log");
                r.open();
                seen = r.text("Notes");
                // A read adds no row, so it must skip the line that extends the expected notes.
                continue;
            }
            expected += (expected.isEmpty() ? "" : ",") + note;
        }
    });
    QCOMPARE(c.proxy.roundTrips() - before, qint64(roundTrips));
    QCOMPARE(seen, readSeen);
    QVERIFY(!c.d.inTransaction());
    QCOMPARE(notes(t), expected);
    // lastKey stays 0 when no "w" step ran. Otherwise it must be the key of the last direct write,
    // not that of a later write or of anything else sent in the same request.
    if (lastKey)
        QCOMPARE(t.scalar("select max(LogID) from activity_log where Note like 'w%'").toLongLong(), lastKey);
}

void TestDb::writeSentLaterFailsItsTransaction_data()
{
    // A write sent later fails (a duplicate key), with the statement it goes with or with the commit;
    // or the transaction's first statement fails after the start that went with it.
    QTest::addColumn<QString>("failing");
    QTest::addColumn<bool>("readAfter");
    QTest::addColumn<int>("code");
    // With no read after it, the waiting write goes out with the commit, so its error appears only
    // there. In the next row it goes out with the read, and that statement throws.
    QTest::newRow("with the commit") << "later" << false << 1062;
    QTest::newRow("with the next read") << "later" << true << 1062;
    QTest::newRow("the first statement") << "first" << false << 1146;
}

// Whichever request brings the error, the caller gets the server's code from runInTransaction()
// once, with no replay, and the transaction leaves no row behind.
void TestDb::writeSentLaterFailsItsTransaction()
{
    QFETCH(QString, failing);
    QFETCH(bool, readAfter);
    QFETCH(int, code);
    TestDatabase t;
    Database d("later");
    openOn(d, t);
    // Counted beforehand, so the rollback can be checked by the same number afterwards.
    const qint64 logged = t.scalar("select count(*) from activity_log").toLongLong();
    int runs = 0;
    bool readRan = false;
    try {
        runInTransaction(d, [&] {
            ++runs;
            if (failing == "first") {
                Query(d, "insert into no_such_table values (1)").exec();
                return;
            }
            Query(d, "insert into activity_log (Note) values ('KEPT?')").exec();
            // ADMIN exists already, so this insert must fail. execLater() only queues it and
            // reports nothing here.
            Query(d, "insert into users (UserName) values ('ADMIN')").execLater();
            if (readAfter) {
                Query r(d, "select count(*) as n from activity_log");
                r.open();
                readRan = true;
            }
        });
        QFAIL("no error");
    }
    catch (const DatabaseError& e) {
        QCOMPARE(e.code(), code);
    }
    QCOMPARE(runs, 1);
    // The read was sent with the failed write, and open() threw, so the line after it was not
    // reached.
    QVERIFY(!readRan);
    QVERIFY(!d.inTransaction());
    // Everything of the transaction rolled back, the write before the failure too.
    QCOMPARE(t.scalar("select count(*) from activity_log").toLongLong(), logged);
    // The connection goes on, outside any transaction.
    Query(d, "insert into activity_log (Note) values ('AFTER')").exec();
    // Counted through the other connection, which could not see the row if it were still inside an
    // open transaction.
    QCOMPARE(t.scalar("select count(*) from activity_log where Note = 'AFTER'").toInt(), 1);
}

void TestDb::eachStatementsRowsKept()
{
    TestDatabase t;
    CountedClient c(t);
    Query(c.d, "create temporary table probe (id int primary key, name varchar(20))").exec();
    Query(c.d, "insert into probe values (1, 'one'), (2, 'two'), (3, 'three')").exec();
    const qint64 before = c.proxy.roundTrips();
    Query q(c.d);
    q.bindText("name", "two");
    // One request carries all three statements, and the bound name is used by the first only. The
    // third already reads 'TWO', so the update ran before it.
    q.openEach({"select id from probe where name = :name", "update probe set name = 'TWO' where id = 2",
                "select name from probe where id > 1 order by id"});
    QCOMPARE(c.proxy.roundTrips() - before, qint64(1));
    QCOMPARE(q.rowCount(), 1);
    QCOMPARE(q.integer("id"), qint64(2));
    // nextResult() moves on by one statement, including one that gives no rows, and answers false
    // after the last. For three statements it succeeds twice.
    QVERIFY(q.nextResult());
    QCOMPARE(q.columnCount(), 0); // the update's: no rows
    QVERIFY(q.nextResult());
    QCOMPARE(q.rowCount(), 2);
    QCOMPARE(q.text("name"), QString("TWO"));
    q.next();
    QCOMPARE(q.text("name"), QString("three"));
    QVERIFY(!q.nextResult());

    // The second fails: the first's rows stay, the third never runs.
    try {
        q.openEach({"select count(*) as n from probe", "insert into probe values (1, 'again')",
                    "delete from probe"});
        QFAIL("no error");
    }
    catch (const DatabaseError& e) {
        QCOMPARE(e.code(), 1062);
    }
    // Although openEach() threw, the query stands on the first statement's result and can still be
    // read. No result follows it, neither for the failed statement nor for the one never run.
    QCOMPARE(q.integer("n"), qint64(3));
    QVERIFY(!q.nextResult());
    Query n(c.d, "select count(*) as n from probe");
    n.open();
    QCOMPARE(n.integer("n"), qint64(3));
}

// Conflicts (1213) and lock waits (1205) lead to a replay; a duplicate key or a lost connection
// does not. The runs are one more than the replays: two refusals in a row mean a third run, which
// commits.
void TestDb::refusedCommitReplaysTheWholeTransaction_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("refusals");
    QTest::addColumn<bool>("nested"); // the statements run inside a transaction of their own, joined
    QTest::addColumn<int>("runs");
    QTest::addColumn<bool>("stored");
    QTest::newRow("conflict") << 1213 << 1 << false << 2 << true;
    QTest::newRow("lock wait, twice") << 1205 << 2 << false << 3 << true;
    QTest::newRow("conflict, nested") << 1213 << 1 << true << 2 << true;
    // The first run and MaxReplays replays are all refused, so the replays are used up, the error
    // reaches the caller and nothing is stored.
    QTest::newRow("conflict every time") << 1213 << Database::MaxReplays + 1 << false << Database::MaxReplays + 1
                                         << false;
    QTest::newRow("duplicate key: not replayed") << 1062 << 1 << false << 1 << false;
    QTest::newRow("connection lost: not replayed") << 2013 << 1 << true << 1 << false;
}

void TestDb::refusedCommitReplaysTheWholeTransaction()
{
    QFETCH(int, code);
    QFETCH(int, refusals);
    QFETCH(bool, nested);
    QFETCH(int, runs);
    QFETCH(bool, stored);
    TestDatabase t;
    Database d("replay");
    openOn(d, t);
    // Makes the next commits, as many as refusals says, fail with this text and code, so no second
    // client has to provoke a real conflict.
    d.failCommits(refusals, "refused", code);
    int ran = 0;
    const auto statements = [&] {
        ++ran;
        Query q(d, "insert into activity_log (Note) values ('ONE')");
        q.exec();
        q.setSql("insert into activity_log (Note) values ('TWO')");
        q.exec();
        return int(q.lastInsertId());
    };
    QString error;
    int key = 0;
    try {
        // runInTransaction() returns what the function returned. A nested call joins the outer
        // transaction and does not commit on its own, so the refused commit is the outer one and
        // the replay runs the whole of it, the inner part included.
        key = runInTransaction(d, [&] { return nested ? runInTransaction(d, statements) : statements(); });
    }
    catch (const DatabaseError& e) {
        error = e.text();
        QCOMPARE(e.code(), code);
    }
    QCOMPARE(ran, runs);
    QCOMPARE(d.replays(), runs - 1);
    QCOMPARE(error, stored ? QString() : QString("refused"));
    QVERIFY(!d.inTransaction());
    // Each run's rows or none: a replay leaves nothing of the runs before it.
    QCOMPARE(t.scalar("select group_concat(Note order by LogID) from activity_log").toString(),
             stored ? QString("ONE,TWO") : QString());
    // The key must come from the run that was committed. InnoDB does not hand out again the
    // numbers used by a run that was rolled back, so a key kept from an earlier run would not
    // match.
    if (stored)
        QCOMPARE(t.scalar("select LogID from activity_log where Note = 'TWO'").toInt(), key);
}

// A real lock wait: the server's error, and no run after the replay window, however many replays
// were left.
void TestDb::lockWaitAfterTheReplayWindowIsReported()
{
    TestDatabase t;
    Database d("lockwait");
    // Set before opening. The replay window of one second is as long as the lock wait set below,
    // so by the time the error arrives no time is left for another run.
    d.setTiming({.connectSeconds = 30, .readWriteSeconds = 60, .retrySeconds = 30, .replayWindowSeconds = 1});
    openOn(d, t);
    Query(d, "set session innodb_lock_wait_timeout = 1").exec();
    // A second connection must hold the row lock, as a session never waits for its own locks.
    QSqlDatabase holder = t.connection();
    QSqlQuery hold(holder);
    QVERIFY(hold.exec("start transaction"));
    QVERIFY(hold.exec("select * from users where UserName = 'ADMIN' for update"));
    int runs = 0;
    int code = 0;
    try {
        runInTransaction(d, [&] {
            ++runs;
            Query(d, "update users set FirstName = 'Waited' where UserName = 'ADMIN'").exec();
        });
    }
    catch (const DatabaseError& e) {
        code = e.code();
    }
    // Released only after the attempt, so the lock covers the whole of the transaction under test.
    QVERIFY(hold.exec("rollback"));
    QCOMPARE(code, 1205);
    QCOMPARE(runs, 1);
    QCOMPARE(t.scalar("select count(*) from users where FirstName = 'Waited'").toInt(), 0);
}

// Off a cluster, openLatest() runs the statement as an ordinary read. "for update" is accepted
// outside a transaction too.
void TestDb::singleServerReadsLatestAsItIs()
{
    TestDatabase t;
    Database d("latest");
    openOn(d, t);
    QVERIFY(!d.isCluster());
    Query q(d, "select UserName from users where UserName = :UserName for update");
    q.bindText("UserName", "ADMIN");
    q.openLatest();
    QCOMPARE(q.text("UserName"), QString("ADMIN"));
}

void TestDb::serverStoppedAndStartedAgain_data()
{
    // How long a failed reopening may take and still count as refused at once.
    QTest::addColumn<int>("quickFailureMilliseconds");
    QTest::addColumn<bool>("triedAgainAtOnce");
    // An hour as the threshold makes a failed reopening count as quick however long it took. The 0
    // in the next row does the opposite: even an immediate refusal counts as having waited.
    QTest::newRow("refused at once: the next statement tries again") << 3600000 << true;
    QTest::newRow("waited for the server: held until a retry is allowed") << 0 << false;
}

void TestDb::serverStoppedAndStartedAgain()
{
    QFETCH(int, quickFailureMilliseconds);
    QFETCH(bool, triedAgainAtOnce);
    // A server of this test's own, so stopping it disturbs no other test.
    QTemporaryDir dir;
    const TestServerInfo shared = testServer();
    int port = 0;
    // Tries the ports after the shared server's until the script reports a start with exit code 0.
    // port stays 0 if none of the 49 can be used, and the check below then ends the test.
    for (int p = shared.port + 1; p < shared.port + 50 && port == 0; ++p)
        if (QProcess::execute(script("dbserver.sh"), {"start", dir.path(), QString::number(p)}) == 0)
            port = p;
    QVERIFY(port != 0);
    QCOMPARE(
        QProcess::execute(script("dbserver.sh"), {"sql", dir.path(), "-e",
                                                  "create database vm; create user 'u'@'127.0.0.1' identified by 'pw';"
                                                  "grant all on vm.* to 'u'@'127.0.0.1'"}),
        0);
    Database d("restart");
    d.setTiming({.connectSeconds = 30,
                 .readWriteSeconds = 60,
                 .retrySeconds = 0,
                 .quickFailureMilliseconds = quickFailureMilliseconds});
    d.setHostName("127.0.0.1:" + QString::number(port));
    d.setDatabaseName("vm");
    d.setUserName("u");
    d.setPassword("pw");
    d.open();
    Query q(d, "select 1 as one");
    q.open();

    QCOMPARE(QProcess::execute(script("dbserver.sh"), {"stop", dir.path()}), 0);
    // Two failures of different kinds: the first open() meets the dropped connection, and the
    // second tries to reopen it while the server is still down.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, q.open()); // met the drop
    QVERIFY_THROWS_EXCEPTION(DatabaseError, q.open()); // the reopening failed: still down, no hang
    // Same directory and same port, so the settings in d still fit.
    QCOMPARE(QProcess::execute(script("dbserver.sh"), {"start", dir.path(), QString::number(port)}), 0);
    // Back. A reopening that waited is tried again only when a retry is allowed (the presence tick).
    if (!triedAgainAtOnce) {
        // The server is up again, yet the statement is refused, because the last reopening counted
        // as a wait. retryConnection() lifts that, and the next open() connects.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, q.open());
        d.retryConnection();
    }
    q.open();
    QCOMPARE(q.integer("one"), 1);
    // The server has to stop before dir goes out of scope, which deletes the directory it runs in.
    QProcess::execute(script("dbserver.sh"), {"stop", dir.path()});
}

// Inserts rows that leave columns out and checks what the schema fills in. The table names are
// written in varying letter case on purpose of the check, since statements must find them either
// way.
void TestDb::preparedDatabaseDefaults()
{
    TestDatabase t;
    Database d("defaults");
    openOn(d, t);
    Query q(d);
    q.setSql("insert into Catagories (ProjectID, CatagoryName) values (1, :n)");
    q.bindText("n", "Plans");
    q.exec();
    q.setSql("select * from catagories");
    q.open();
    // text() throws on NULL, so this shows that the omitted column got an empty text and not NULL.
    QCOMPARE(q.text("Description"), QString());

    // The value names must follow the spelling of the placeholders, not of the columns: the column
    // is modified, the placeholder :Modified.
    q.setSql("insert into Requirements (hash,Level, ParentID, RequirementName, Created, Owner,modified,modifiedBy ) "
             "values (:hash,:Level, :ParentID, :RequirementName, :Created, :Owner,:Modified,:ModifiedBy)");
    q.bindInteger("hash", 42);
    q.bindInteger("Level", 2);
    q.bindInteger("ParentID", 1);
    q.bindText("RequirementName", "1.0 Scope");
    q.bindDateTime("Created", QDateTime::currentDateTime());
    q.bindText("Owner", "ADMIN");
    q.bindDateTime("Modified", QDateTime::currentDateTime());
    q.bindText("ModifiedBy", "ADMIN");
    q.exec();
    q.setSql("select * from requirements where RequirementName = :n and hash = 42");
    q.bindText("n", "1.0 Scope");
    q.open();
    QCOMPARE(q.rowCount(), 1);
    QCOMPARE(q.number("Version"), 1.0);
    QCOMPARE(q.text("Status"), QString("Submitted"));
    QCOMPARE(q.text("Priority"), QString("Unassigned"));
    QCOMPARE(q.integer("Messages"), 0);
    QCOMPARE(q.integer("Attachments"), 0);

    q.setSql("select * from global_settings");
    q.open();
    QCOMPARE(q.rowCount(), 1);
    QCOMPARE(q.integer("SaveAsFiles"), 0);
    // The stored path for documents must lie under this test database's shared directory.
    QVERIFY(q.text("documents").startsWith(t.sharedDir()));
}

void TestDb::textAndBlobDefaultsAreExpressions()
{
    // MySQL 8 accepts a default on a TEXT or BLOB column only as an expression: DEFAULT ('').
    QFile schema(VM_SOURCE_DIR "/db/schema.sql");
    QVERIFY(schema.open(QIODevice::ReadOnly));
    // Captures the column name, the type and the rest of the line. The \w* before TEXT or BLOB
    // lets longer types match too: "Body LONGTEXT NOT NULL DEFAULT ('')" gives Body, TEXT and the
    // part from NOT on.
    static const QRegularExpression column(R"(^\s*(\w+)\s+\w*(TEXT|BLOB)\b(.*)$)",
                                           QRegularExpression::CaseInsensitiveOption);
    QStringList columns;
    for (const QString& line : QString::fromUtf8(schema.readAll()).split('\n')) {
        const auto m = column.match(line);
        if (!m.hasMatch())
            continue;
        columns << m.captured(1);
        QVERIFY2(m.captured(3).contains("DEFAULT ('')"), qPrintable(line));
    }
    // Without a minimum, a pattern that matched no line would let the loop above pass without
    // checking anything.
    QVERIFY(columns.size() >= 6);

    // The server that loaded the script gives each of them the empty default.
    TestDatabase t;
    QSqlQuery q(t.connection());
    QVERIFY(q.exec("select table_name, column_name, column_default, is_nullable from information_schema.columns "
                   "where table_schema = database() and (data_type like '%text' or data_type like '%blob')"));
    QStringList found;
    while (q.next()) {
        found << q.value(1).toString();
        // The server reports the default as the text of an expression, so an empty default reads
        // as two quote characters and not as an empty string.
        QCOMPARE(q.value(2).toString(), QString("''"));
        QCOMPARE(q.value(3).toString(), QString("NO"));
    }
    // The script and the server list the columns in different orders, so both lists are sorted
    // first. A name used in several tables stands in each list as often as it occurs, so a column
    // missing on one side still shows.
    found.sort();
    columns.sort();
    QCOMPARE(found, columns);
}

void TestDb::settingsChangeRefusedWhileOpen()
{
    TestDatabase t;
    Database d("settings");
    openOn(d, t);
    // Only a real change is refused, so code that sets up the same connection twice keeps working.
    d.setDatabaseName(t.name()); // the same value is accepted
    QVERIFY_THROWS_EXCEPTION(DatabaseError, d.setDatabaseName("other"));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, d.setHostName("elsewhere"));
}

void TestDb::localhostMeansTcp()
{
    TestDatabase t;
    Database d("localhost");
    // The MySQL client library takes the name "localhost" as a request for the Unix socket and
    // then ignores the port, so the name must not reach it as it stands.
    d.setHostName("localhost:" + QString::number(t.server().port));
    d.setDatabaseName(t.name());
    d.setUserName(t.server().user); // this account exists for 127.0.0.1 only: a socket login would fail
    d.setPassword(t.server().password);
    d.open();
    QCOMPARE(d.port(), t.server().port);
}

void TestDb::silentServerTimesOut()
{
    // Accepts connections (the kernel completes them) and never says a word.
    QTcpServer silent;
    // No port is given, so the system picks a free one, which serverPort() then reports.
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    Database d("silent");
    d.setHostName("127.0.0.1:" + QString::number(silent.serverPort()));
    d.setTiming({.connectSeconds = 2});
    QElapsedTimer timer;
    timer.start();
    QVERIFY_THROWS_EXCEPTION(DatabaseError, d.open());
    // The limit is 2 seconds; 20 leaves room for a slow machine and still tells a timeout from an
    // endless wait.
    QVERIFY(timer.elapsed() < 20000);
    QVERIFY(!d.isOpen());
}

void TestDb::slowStatementIsNotCutOff()
{
    TestDatabase t;
    Database d("slow");
    // The statement below sleeps for 2 seconds, so a check after every 500 ms of waiting falls due
    // while it runs.
    d.setTiming({.hangCheckMilliseconds = 500});
    openOn(d, t);
    Query q(d, "select sleep(2) as interrupted");
    q.open();
    // sleep() returns 0 when it ran its full time and 1 when it was interrupted.
    QCOMPARE(q.integer("interrupted"), 0);
    // The server was checked while the statement waited, answered, and the statement ran on.
    QVERIFY(d.hangChecks() > 0);
    QCOMPARE(d.hangsCut(), 0);
}

void TestDb::frozenServerIsGivenUpWithinTheConnectTimeout()
{
    TestDatabase t;
    // The relay stands between the client and the real server, so the link can go silent without
    // the server being stopped or the connection being closed.
    Relay relay(t.server().host, t.server().port);
    Database d("frozen");
    // A read may wait far longer than a connect: only the check of the server ends the wait sooner.
    const Database::Timing timing{.connectSeconds = 2, .readWriteSeconds = 120, .retrySeconds = 0};
    d.setTiming(timing);
    d.setHostName(relay.address());
    d.setDatabaseName(t.name());
    d.setUserName(t.server().user);
    d.setPassword(t.server().password);
    d.open();
    Query q(d, "select count(*) as n from users");
    // A first run shows that the way through the relay works, so the failure below can only come
    // from the freeze.
    q.open();

    relay.freeze(); // accepts connections and bytes, and never answers
    QElapsedTimer waited;
    waited.start();
    int code = 0;
    try {
        q.open();
    }
    catch (const DatabaseError& e) {
        code = e.code();
    }
    // The bound is the read timeout of 120 seconds: ending sooner shows that the check of the
    // server cut the wait, and hangsCut() below confirms it.
    QVERIFY2(waited.elapsed() < timing.readWriteSeconds * 1000, qPrintable(QString::number(waited.elapsed())));
    QCOMPARE(code, 2013); // a drop, which reopens the connection next time
    QCOMPARE(d.hangsCut(), 1);

    relay.resume();
    // The same Query runs again without a new setSql(), and the connection is reopened on the way.
    q.open();
    QCOMPARE(q.integer("n"), 1);
}

// Creates a QCoreApplication, so the tests run without a display. The .moc include that follows is
// needed because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDb)
#include "test_db.moc"
