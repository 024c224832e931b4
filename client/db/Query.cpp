/*
 * Runs SQL text with named placeholders over a shared Database and keeps the answered rows in
 * memory, or, through StreamedRows, hands them over one at a time. Values bound to a Query are
 * used up by the next run, which checks them against the placeholders and then picks a way to
 * send: literals inside the text, slices over the client library, or a statement prepared by Qt's
 * driver. Statements queued by execLater() go ahead of the next one sent, so their order holds.
 * Result sets collect in m_later, and nextResult() makes them current one by one.
 */
#include "db/Query.h"

#include "db/Errors.h"

#include <QFile>
#include <QLocale>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QtNumeric>
#include <algorithm>
#include <mysql.h>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace {
// Any Unicode letter or digit counts, so a placeholder's name may hold letters beyond ASCII.
bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == '_';
}

// Text is measured in UTF-8, as it is sent, not in characters: "é" counts 2. Types other than
// bytes and text count 0 and so never reach a size limit.
qint64 valueBytes(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QByteArray:
        return v.toByteArray().size();
    case QMetaType::QString:
        return v.toString().toUtf8().size();
    default:
        return 0;
    }
}

// Grouped the English way whatever the user's locale, to match the English messages: 16777216
// gives "16,777,216".
QString withThousands(qint64 n)
{
    return QLocale(QLocale::English).toString(n);
}

} // namespace

Query::Query(Database& db, const QString& sql) : m_db(db), m_sql(sql) {}

// Bound values and slice writers belong to the placeholders of the old text, so they go with it;
// left behind, they would make checkValues() refuse the new statement.
void Query::setSql(const QString& sql)
{
    m_sql = sql;
    m_values.clear();
    m_slices.clear();
    close();
}

// The colon is optional and is not stored: ":id" and "id" are the same key, and binding a name
// again replaces its value.
void Query::bind(const QString& name, const QVariant& value)
{
    m_values.insert(name.startsWith(':') ? name.mid(1) : name, value);
}

// Nothing is written yet: the writer is kept and called while the statement is being sent. The
// bytes it hands over must add up to exactly the size given here, or the statement is not
// executed.
void Query::bindBlobSlices(const QString& name, qint64 size, SliceWriter write)
{
    m_slices.insert(name.startsWith(':') ? name.mid(1) : name, {size, std::move(write)});
}

// Reads the whole file into memory at once, so later changes to the file do not reach the
// statement.
void Query::bindBlobFromFile(const QString& name, const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, f.errorString()));
    bindBlob(name, f.readAll());
}

namespace {
// Calls found(start, length, name) for each placeholder of sql, in order, and ended(position) for each
// semicolon that ends a statement; quoted text, quoted names and comments are skipped.
template <class Found, class Ended> void scanStatement(const QString& sql, Found&& found, Ended&& ended)
{
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == '\'' || c == '"' || c == '`') { // quoted text or name: skip to its end
            // A backslash hides the character after it, except inside backticks, where it is an
            // ordinary character. A doubled quote needs no case of its own: in 'it''s' the second
            // quote ends the text and the third opens the next one at once.
            for (++i; i < n && sql[i] != c; ++i)
                if (sql[i] == '\\' && c != '`')
                    ++i;
        }
        else if (c == '#' || (c == '-' && i + 2 < n && sql[i + 1] == '-' && sql[i + 2].isSpace())) {
            // Two dashes open a comment only when white space follows, so "5--3" stays an
            // expression.
            while (i < n && sql[i] != '\n')
                ++i;
        }
        else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            const qsizetype end = sql.indexOf("*/", i + 2);
            i = end < 0 ? n : end + 1;
        }
        else if (c == ':' && i + 1 < n && isNameChar(sql[i + 1]) && (i == 0 || sql[i - 1] != ':')) {
            // In "a = :id" this reports start 4, length 3 and name "id". An assignment ":=" never
            // gets here, because "=" is no name character.
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql[j]))
                ++j;
            found(i, j - i, sql.mid(i + 1, j - i - 1));
            // The loop's own ++i then lands on the first character after the name.
            i = j - 1;
        }
        else if (c == ';') {
            ended(i);
        }
    }
}

template <class Found> void scanPlaceholders(const QString& sql, Found&& found)
{
    scanStatement(sql, std::forward<Found>(found), [](qsizetype) {});
}

// The statements of a text that holds several, separated by semicolons (one that ends the text
// starts no other).
QStringList splitStatements(const QString& sql)
{
    // "a; b;" is cut at 1 and at 4 into "a" and " b"; nothing but an empty rest remains, so no
    // third part is added.
    QStringList parts;
    qsizetype from = 0;
    scanStatement(sql, [](qsizetype, qsizetype, const QString&) {}, [&](qsizetype end) {
        parts << sql.mid(from, end - from);
        from = end + 1;
    });
    // A text without any statement still gives one part, so callers can count on the list not
    // being empty.
    if (!QStringView(sql).mid(from).trimmed().isEmpty() || parts.isEmpty())
        parts << sql.mid(from);
    return parts;
}

// Values written into the statement itself up to this size: beyond it the text protocol's hex
// doubling costs more than the server-side prepared statement's extra round trips.
constexpr qint64 MaxLiteralBytes = 1 << 20;

// As the driver decides what it sends as NULL.
bool isNullValue(const QVariant& v)
{
    // In Qt 6 a QVariant that holds a null QString is not itself null, so the value inside has to
    // be asked as well. A text that is empty but not null stays an empty text.
    if (v.isNull())
        return true;
    switch (v.typeId()) {
    case QMetaType::QString:
        return v.toString().isNull();
    case QMetaType::QByteArray:
        return v.toByteArray().isNull();
    case QMetaType::QDateTime:
        return v.toDateTime().isNull();
    case QMetaType::QDate:
        return v.toDate().isNull();
    case QMetaType::QTime:
        return v.toTime().isNull();
    default:
        return false;
    }
}

// A value as an SQL literal, or nothing when it has none here. Text and bytes go as hex, which
// holds any character and byte exactly whatever the server's quoting rules (sql_mode); the
// introducer gives text the connection's character set, as a bound value has.
std::optional<QString> literal(const QVariant& v)
{
    if (isNullValue(v))
        return QStringLiteral("NULL");
    switch (v.typeId()) {
    case QMetaType::Bool:
        return QString(v.toBool() ? "1" : "0");
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return QString::number(v.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        return QString::number(v.toULongLong());
    case QMetaType::Double: {
        const double d = v.toDouble();
        // Infinity and NaN cannot be written as SQL numbers; without a literal, the value has to
        // go as a parameter.
        if (!qIsFinite(d))
            return std::nullopt;
        // 16 digits after the point make 17 significant ones, enough to get the same double back,
        // and the exponent keeps the server from reading a DECIMAL: 0.1 becomes
        // 1.0000000000000001e-01.
        return QString::number(d, 'e', 16); // a double literal, exact
    }
    case QMetaType::QString: {
        const QByteArray utf8 = v.toString().toUtf8();
        if (utf8.isEmpty())
            return QStringLiteral("''");
        // "é" becomes _utf8mb4 X'c3a9'.
        return "_utf8mb4 X'" + QString::fromLatin1(utf8.toHex()) + "'";
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = v.toByteArray();
        if (bytes.isEmpty())
            return QStringLiteral("''");
        return "X'" + QString::fromLatin1(bytes.toHex()) + "'";
    }
    case QMetaType::QDateTime:
        // In a Qt date format two single quotes stand for one quote character, so the result
        // arrives already quoted.
        return v.toDateTime().toString("''yyyy-MM-dd HH:mm:ss.zzz''");
    case QMetaType::QDate:
        return v.toDate().toString("''yyyy-MM-dd''");
    case QMetaType::QTime:
        return v.toTime().toString("''HH:mm:ss.zzz''");
    default:
        return std::nullopt;
    }
}

// The statement with its placeholders replaced by their values as literals: one round trip, where a
// server-side prepared statement takes three (prepare, reset, execute). Nothing when a value is
// too large for that or has no literal form.
std::optional<QString> withLiterals(const QString& sql, const QMap<QString, QVariant>& values)
{
    qint64 bytes = 0;
    QMap<QString, QString> literals;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // The limit holds for all values together: two of 600,000 bytes make 1,200,000, which is
        // over 1,048,576, though either alone would fit.
        bytes += valueBytes(it.value());
        if (bytes > MaxLiteralBytes) // before its literal is made: a body's would take 4 bytes a byte
            return std::nullopt;
        std::optional<QString> l = literal(it.value());
        if (!l)
            return std::nullopt;
        literals.insert(it.key(), *std::move(l));
    }
    QString out;
    // Two hex digits for each byte, and 32 characters a value for quotes, the introducer or a
    // number, so that the text seldom has to grow while it is built.
    out.reserve(sql.size() + 2 * bytes + 32 * literals.size());
    qsizetype copied = 0;
    // For "a = :id" with 5 bound, this copies "a = ", adds "5" and sets copied to 7, just past the
    // placeholder. Values are put in by position in the original text, so a value that contains
    // ":x" is never scanned again.
    scanPlaceholders(sql, [&](qsizetype start, qsizetype length, const QString& name) {
        out += QStringView(sql).mid(copied, start - copied);
        // A name without a value would leave a gap here without notice; checkValues() has to run
        // first.
        out += literals.value(name);
        copied = start + length;
    });
    out += QStringView(sql).mid(copied);
    return out;
}

// A value at least this large is sent in slices of this size: the client library then copies one
// slice at a time into its packet instead of the whole value (a body of 16 MB).
constexpr qsizetype SliceBytes = 1 << 20;

// Only byte arrays count. One of exactly 1,048,576 bytes is large here and yet still passes the
// literal limit, which is why run() asks this before it uses the literal text.
bool isLarge(const QVariant& v)
{
    return v.typeId() == QMetaType::QByteArray && v.toByteArray().size() >= SliceBytes;
}

// The kinds of value the sliced path binds itself; anything else goes through Qt's driver.
bool slicedPathBinds(const QVariant& v)
{
    // Has to agree with the branches of execInSlices(), where whatever is neither bytes nor text
    // is read as a 64-bit integer: a double or a date let through here would lose its value. A
    // null of any type passes, since only its null flag is sent.
    switch (v.typeId()) {
    case QMetaType::QByteArray:
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Bool:
        return true;
    default:
        return v.isNull();
    }
}

// Gives null when the driver is not one for this client library. The type name is compared first
// because constData() is untyped and the cast would accept any handle.
MYSQL* clientConnection(const QSqlDatabase& db)
{
    const QSqlDriver* driver = db.driver();
    const QVariant handle = driver ? driver->handle() : QVariant();
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "MYSQL*") != 0 && qstrcmp(handle.typeName(), "st_mysql*") != 0))
        return nullptr;
    return *static_cast<MYSQL* const*>(handle.constData());
}

// The statement with each placeholder as "?", and the names in the order they stand (a name used
// twice stands twice).
QString positional(const QString& sql, QStringList* order)
{
    QString out;
    qsizetype copied = 0;
    scanPlaceholders(sql, [&](qsizetype start, qsizetype length, const QString& name) {
        *order << name;
        out += QStringView(sql).mid(copied, start - copied);
        out += QLatin1Char('?');
        copied = start + length;
    });
    out += QStringView(sql).mid(copied);
    return out;
}

// Runs a statement that returns no rows on the client library's connection itself, its large
// values sent in slices. Answers the rows it changed and the key the server gave an inserted row.
using SlicedValues = QMap<QString, std::pair<qint64, Query::SliceWriter>>;

// The client library needs this order: prepare, bind, send the long values, execute. The caller
// has already made sure that the connection is the client library's and that slicedPathBinds()
// holds for the plain values.
std::pair<int, qint64> execInSlices(Database& db, const QString& statement, const QMap<QString, QVariant>& values,
                                    const SlicedValues& written = {})
{
    MYSQL* mysql = clientConnection(db.handle());
    const Database::Watch watch(db);
    MYSQL_STMT* stmt = mysql_stmt_init(mysql);
    if (!stmt)
        throw DatabaseError(QString::fromUtf8(mysql_error(mysql)), int(mysql_errno(mysql)));
    // Closes the statement on every way out, the throws included.
    struct Closer {
        MYSQL_STMT* stmt;
        ~Closer() { mysql_stmt_close(stmt); }
    } closer{stmt};
    // Code and text are read from the statement while it is still open; the Closer runs only once
    // the exception has been built.
    auto fail = [&] {
        const int code = int(mysql_stmt_errno(stmt));
        db.noteError(code);
        throw DatabaseError(QString::fromUtf8(mysql_stmt_error(stmt)), code);
    };

    QStringList order;
    const QByteArray sql = positional(statement, &order).toUtf8();
    if (mysql_stmt_prepare(stmt, sql.constData(), sql.size()) != 0)
        fail();
    // Each bound value as the client library takes it; the storage lives until the statement ran.
    std::vector<MYSQL_BIND> binds(order.size());
    // The binds hold pointers into these vectors, so they get their full size now and must not
    // grow or shrink before the statement has run.
    std::vector<QByteArray> bytes(order.size());
    std::vector<long long> integers(order.size());
    std::vector<my_bool> nulls(order.size());
    std::vector<qsizetype> sliced;
    for (qsizetype i = 0; i < order.size(); ++i) {
        MYSQL_BIND& b = binds[i];
        b.is_null = &nulls[i];
        if (written.contains(order[i])) {
            // No buffer and no length are set: the bytes come later through
            // mysql_stmt_send_long_data().
            b.buffer_type = MYSQL_TYPE_LONG_BLOB;
            sliced.push_back(i); // written as it is sent
            continue;
        }
        const QVariant& v = values[order[i]];
        nulls[i] = v.isNull();
        if (v.typeId() == QMetaType::QByteArray) {
            b.buffer_type = MYSQL_TYPE_LONG_BLOB;
            bytes[i] = v.toByteArray();
            if (bytes[i].size() >= SliceBytes) {
                sliced.push_back(i); // the value follows in slices; the bind carries none
            }
            else {
                b.buffer = bytes[i].data();
                b.buffer_length = static_cast<unsigned long>(bytes[i].size());
            }
        }
        else if (v.typeId() == QMetaType::QString) {
            bytes[i] = v.toString().toUtf8();
            b.buffer_type = MYSQL_TYPE_STRING;
            b.buffer = bytes[i].data();
            b.buffer_length = static_cast<unsigned long>(bytes[i].size());
        }
        else {
            // Booleans and integers share one wire type; true goes as 1. For a null the number is
            // 0 and does not matter, as the null flag decides.
            integers[i] = v.toLongLong();
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = &integers[i];
        }
    }
    if (mysql_stmt_bind_param(stmt, binds.data()) != 0)
        fail();
    // Cuts a piece into calls of at most SliceBytes: 2.5 MiB go as 1, 1 and 0.5 MiB. The server
    // appends them in the order sent; an empty piece sends nothing.
    auto send = [&](qsizetype i, QByteArrayView piece) {
        for (qsizetype at = 0; at < piece.size(); at += SliceBytes)
            if (mysql_stmt_send_long_data(stmt, static_cast<unsigned int>(i), piece.data() + at,
                                          static_cast<unsigned long>(std::min(SliceBytes, piece.size() - at))) != 0)
                fail();
    };
    // Goes by place, not by name: a writer whose placeholder stands twice in the statement is
    // called twice and has to give the same bytes both times.
    for (const qsizetype i : sliced) {
        const auto w = written.constFind(order[i]);
        if (w == written.cend()) {
            send(i, bytes[i]);
            continue;
        }
        // Counted while sending, so that a writer that stops early or writes too much is noticed
        // before the execute.
        qint64 sent = 0;
        const bool whole = w->second([&](QByteArrayView piece) {
            send(i, piece);
            sent += piece.size();
        });
        // The server keeps what was sent only for the execution, which does not come.
        if (!whole || sent != w->first)
            throw DatabaseError(QStringLiteral("The value of ':%1' was not written whole (%2 of %3 bytes); nothing "
                                               "was stored.")
                                    .arg(order[i], withThousands(sent), withThousands(w->first)));
    }
    if (mysql_stmt_execute(stmt) != 0)
        fail();
    // Both numbers belong to the statement and are read before the Closer lets go of it.
    return {int(mysql_stmt_affected_rows(stmt)), qint64(mysql_stmt_insert_id(stmt))};
}
} // namespace

// Each name once, in the order of its first use: "a = :x or b = :y or c = :x" gives x, y.
QStringList Query::placeholders(const QString& sql)
{
    QStringList names;
    scanPlaceholders(sql, [&](qsizetype, qsizetype, const QString& name) {
        if (!names.contains(name))
            names << name;
    });
    return names;
}

void Query::open()
{
    run(true);
}

// On a cluster the node first catches up with what the other nodes have committed, then reads;
// elsewhere this is the same as open().
void Query::openLatest()
{
    run(true, true);
}

void Query::exec()
{
    run(false);
}

// The counterpart for a write whose own reading must see the other nodes' latest commits.
void Query::execLatest()
{
    run(false, true);
}

// The joined text is what checkValues() looks through for placeholders; the list spares run() the
// splitting. The guard also covers a throw from the checks at the start of run(), before run() has
// its own: a list left behind would be taken for the next statement's.
void Query::execAll(const QStringList& statements)
{
    m_sql = statements.join(QStringLiteral(";\n"));
    m_statements = statements;
    struct Done {
        QStringList& statements;
        ~Done() { statements.clear(); }
    } done{m_statements};
    run(false);
}

// Keeps the rows of each statement instead of just the last one's. The first result is current
// afterwards; the caller moves on with nextResult(). Both the list and the flag are reset even
// when the run throws.
void Query::openEach(const QStringList& statements)
{
    m_sql = statements.join(QStringLiteral(";\n"));
    m_statements = statements;
    struct Done {
        QStringList& statements;
        bool& keep;
        ~Done()
        {
            statements.clear();
            keep = false;
        }
    } done{m_statements, m_keepEach};
    m_keepEach = true;
    run(true);
}

// Answers false once nothing is left, and then the rows that were current are gone too.
bool Query::nextResult()
{
    if (m_later.isEmpty()) {
        close();
        return false;
    }
    Rows next = m_later.takeFirst();
    // close() empties m_later as well, so the remaining results are moved aside and put back.
    QList<Rows> rest = std::move(m_later);
    close();
    m_later = std::move(rest);
    m_columns = std::move(next.columns);
    m_names = std::move(next.names);
    m_cells = std::move(next.cells);
    m_rowCount = next.count;
    m_row = 0;
    return true;
}

// Queues the statement inside a transaction; outside one, or with slices bound, it is executed at
// once. run() puts what waits ahead of its own text, so a server error of a queued statement can
// surface from a later call that has nothing to do with it.
void Query::execLater()
{
    if (!m_db.inTransaction() || !m_slices.isEmpty()) {
        exec();
        return;
    }
    close();
    const QMap<QString, QVariant> values = std::exchange(m_values, {});
    // Checked now, while the caller that bound the values is still there to get the error.
    checkValues(values);
    const std::optional<QString> text = values.isEmpty() ? std::optional(m_sql) : withLiterals(m_sql, values);
    if (!text || text->size() > Database::PendingChars) { // sent now, after what waits
        m_db.sendPending();
        // Taken out above, and exec() takes them from m_values again.
        m_values = values;
        exec();
        return;
    }
    m_db.sendLater(splitStatements(*text));
    // The server has not answered yet, so the results of an earlier statement must not be read as
    // this one's.
    m_rowsAffected = 0;
    m_affectedEach.clear();
    m_lastInsertId = 0;
}

// Gives each statement of m_statements its own Query and round trip, with the affected rows added
// up. The statements before one that fails have already run.
void Query::runOneByOne(const QMap<QString, QVariant>& values)
{
    int affected = 0;
    m_affectedEach.clear();
    for (const QString& statement : m_statements) {
        // Only the names the statement uses are bound, since checkValues() refuses a value that
        // has no placeholder.
        Query one(m_db, statement);
        for (const QString& name : placeholders(statement))
            one.bind(name, values.value(name));
        try {
            one.run(m_keepEach);
        }
        catch (...) {
            if (m_keepEach && !m_later.isEmpty())
                nextResult(); // the rows of the statements before the one that failed
            throw;
        }
        affected += one.rowsAffected();
        // The inner run left its result current in "one", so the rows are moved out of there. A
        // statement without rows adds an empty result and keeps the results in step with the
        // statements.
        if (m_keepEach)
            m_later.append({std::move(one.m_columns), std::move(one.m_names), std::move(one.m_cells), one.m_rowCount});
        m_affectedEach << one.rowsAffected();
    }
    m_rowsAffected = affected;
}

// Drops rows only. The affected counts and the inserted key stay, because run() sets them before
// its closing nextResult() comes through here.
void Query::close()
{
    m_later.clear();
    m_columns.clear();
    m_names.clear();
    m_cells = {};
    m_rowCount = 0;
    m_row = 0;
}

// Names have to match both ways: no placeholder without a value, no value without a placeholder.
// withLiterals() relies on this.
void Query::checkValues(const QMap<QString, QVariant>& values, const SlicedValues& written) const
{
    const QStringList used = placeholders(m_sql);
    for (const QString& name : used)
        if (!values.contains(name) && !written.contains(name))
            throw DatabaseError(QStringLiteral("Parameter ':%1' of the statement has no value bound.").arg(name));
    const QSet<QString> usedSet(used.begin(), used.end());
    for (auto it = written.cbegin(); it != written.cend(); ++it) {
        if (!usedSet.contains(it.key()))
            throw DatabaseError(
                QStringLiteral("A value was bound to ':%1', which does not occur in the statement.").arg(it.key()));
        // For slices the announced size is checked; execInSlices() later holds the writer to it.
        // The limit is for each value, not for their sum.
        if (it->first > Database::MaxValueBytes)
            throw DatabaseError(QStringLiteral("The value of ':%1' is %2 bytes; a value may hold at most %3 bytes.")
                                    .arg(it.key(), withThousands(it->first), withThousands(Database::MaxValueBytes)));
    }
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!usedSet.contains(it.key()))
            throw DatabaseError(
                QStringLiteral("A value was bound to ':%1', which does not occur in the statement.").arg(it.key()));
        const qint64 size = valueBytes(it.value());
        if (size > Database::MaxValueBytes)
            throw DatabaseError(QStringLiteral("The value of ':%1' is %2 bytes; a value may hold at most %3 bytes.")
                                    .arg(it.key(), withThousands(size), withThousands(Database::MaxValueBytes)));
    }
}

// Tries the ways to send from the most particular to the most general: slices from a writer, large
// values in slices, several statements one by one, and last the literal text or Qt's prepared
// statement.
void Query::run(bool wantRows, bool latest)
{
    close();
    // Cleared early, so that a run that throws does not leave the counts of the previous one.
    m_affectedEach.clear();
    // The values are sent once; whatever happens below, they are let go of afterwards.
    const QMap<QString, QVariant> values = std::exchange(m_values, {});
    // A further run therefore needs its values bound again.
    const SlicedValues written = std::exchange(m_slices, {});
    checkValues(values, written);
    const bool bound = !values.isEmpty();

    // After the checks, so that a wrong binding is reported without needing a connection.
    m_db.ensureConnected();
    // For this statement only: the rest of the session reads without waiting.
    // Reads wait for the reads' class of statements (1); a write that reads waits for all of them (7),
    // an insert ... select being of the inserts' class.
    const QString sql = latest && m_db.isCluster()
                            ? QStringLiteral("SET STATEMENT wsrep_sync_wait = %1 FOR ").arg(wantRows ? 1 : 7) + m_sql
                            : m_sql;
    if (!written.isEmpty()) {
        // Refused rather than sent another way: the value exists only through its writer, which no
        // other path can call.
        if (wantRows || !m_statements.isEmpty() || splitStatements(m_sql).size() > 1 ||
            !std::all_of(values.cbegin(), values.cend(), slicedPathBinds) || !clientConnection(m_db.handle()))
            throw DatabaseError(QStringLiteral("A value written in slices goes with one statement that returns no rows."));
        // What was queued earlier must reach the server before this statement does.
        m_db.sendPending();
        std::tie(m_rowsAffected, m_lastInsertId) = execInSlices(m_db, sql, values, written);
        m_affectedEach = {m_rowsAffected};
        return;
    }
    // Holds the whole text when it can go in one round trip, and stays empty when the values need
    // parameters.
    std::optional<QString> direct;
    if (!bound)
        direct = sql;
    else
        direct = withLiterals(sql, values);
    if (m_statements.isEmpty())
        m_statements = splitStatements(m_sql);
    // A list left in m_statements would be mistaken for the next run's, so it is cleared on every
    // return and throw from here on.
    struct Forget {
        QStringList& statements;
        ~Forget() { statements.clear(); }
    } forget{m_statements};
    const bool several = m_statements.size() > 1;
    // The test on sql keeps a statement with the cluster prefix out of this path. It does not ask
    // whether literals were possible, so a value of exactly 1 MiB also goes in slices.
    if (!wantRows && !several && sql == m_sql && std::any_of(values.cbegin(), values.cend(), isLarge) &&
        std::all_of(values.cbegin(), values.cend(), slicedPathBinds) && clientConnection(m_db.handle())) {
        m_db.sendPending();
        std::tie(m_rowsAffected, m_lastInsertId) = execInSlices(m_db, m_sql, values);
        m_affectedEach = {m_rowsAffected};
        return;
    }
    if (several && !direct) {
        m_db.sendPending();
        if (m_keepEach) {
            runOneByOne(values);
            nextResult();
            return;
        }
        // Large values go as parameters, which take one statement at a time; the rows are the last one's.
        const QString last = m_statements.takeLast();
        // Handles all but the last statement, which was just taken off the list.
        runOneByOne(values);
        // Saved because the inner run() starts its counts afresh.
        const int affected = m_rowsAffected;
        QList<int> each = m_affectedEach;
        const QString whole = std::exchange(m_sql, last);
        // Left empty, so that the inner run() splits the last statement itself. It finds just one
        // and cannot come back to this branch.
        m_statements.clear();
        for (const QString& name : placeholders(last))
            m_values.insert(name, values.value(name));
        run(wantRows, latest);
        m_sql = whole;
        m_rowsAffected += affected;
        // The last statement's own count is the total less the earlier ones: with 2 and 3 before
        // and 4 for the last, the total is 9 and 9 - 5 gives 4, so the list is 2, 3, 4.
        m_affectedEach = each << m_rowsAffected - affected;
        return;
    }
    // A prepared statement cannot carry other text ahead of it, so what waits needs its own round
    // trip.
    if (!direct)
        m_db.sendPending();
    // What waits to be sent goes ahead of this statement, in its round trip.
    const QStringList ahead = direct ? m_db.takePending() : QStringList();
    const qsizetype total = ahead.size() + m_statements.size();
    QSqlQuery q(m_db.handle());
    const Database::Watch watch(m_db);
    // Has to be set before the execution. readRows() goes through the rows once, first to last, so
    // the driver need not keep them for moving back.
    q.setForwardOnly(true);
    bool ok;
    if (direct) {
        ok = q.exec(ahead.isEmpty() ? *direct : ahead.join(QStringLiteral(";\n")) + QStringLiteral(";\n") + *direct);
    }
    else {
        ok = q.prepare(sql);
        if (ok) {
            // The names are stored without the colon that Qt's named placeholders want.
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                q.bindValue(':' + it.key(), it.value());
            ok = q.exec();
        }
    }
    // The server stops at the first statement of a text that fails; its error comes with its result.
    const auto failed = [&](qsizetype answered) {
        if (m_keepEach && !m_later.isEmpty())
            nextResult(); // the rows of the statements before the one that failed
        const QSqlError e = q.lastError();
        // The native code is text; without an error it is empty and becomes 0.
        const int code = e.nativeErrorCode().toInt();
        // With 3 statements ahead and 2 of its own, a missing second result is reported as
        // "answered 4 of 5", unless the driver gives an error of its own.
        m_db.noteError(code);
        throw DatabaseError(e.isValid() ? sqlErrorText(e)
                                        : QStringLiteral("The server answered %1 of %2 statements.")
                                              .arg(answered)
                                              .arg(total),
                            code);
    };
    if (!ok)
        failed(0);
    // Steps over the results of what went ahead; their counts are not this statement's. With 2
    // ahead, two steps lead from the first result to the first of its own.
    for (qsizetype i = 1; i <= ahead.size(); ++i)
        if (!q.nextResult())
            failed(i);
    m_rowsAffected = 0;
    // Read while q still stands on the first of this run's own results.
    m_lastInsertId = q.lastInsertId().toLongLong();
    for (qsizetype i = 0; i < m_statements.size(); ++i) {
        if (i > 0 && !q.nextResult())
            failed(ahead.size() + i);
        m_rowsAffected += q.numRowsAffected();
        m_affectedEach << q.numRowsAffected();
        // The rows read are the last statement's, or each one's.
        if (m_keepEach || (wantRows && i == m_statements.size() - 1)) {
            Rows rows = readRows(q);
            // q.next() answers false at the end of the rows and on an error alike, so only the
            // error tells whether the rows are complete.
            if (q.lastError().isValid())
                failed(ahead.size() + i);
            m_later.append(std::move(rows));
        }
    }
    // Makes the first kept result current. After exec() nothing was kept and the query stays
    // without rows.
    if (!m_later.isEmpty())
        nextResult();
}

// Copies the rows into one flat list, row after row, so that they outlive q and the connection is
// free for other statements.
Query::Rows Query::readRows(QSqlQuery& q)
{
    Rows rows;
    rows.columns = q.record();
    const int columns = rows.columns.count();
    for (int i = 0; i < columns; ++i)
        rows.names << rows.columns.fieldName(i);
    // The driver answers -1 when it does not know the number of rows.
    if (q.size() > 0)
        rows.cells.reserve(q.size() * columns);
    while (q.next()) {
        for (int i = 0; i < columns; ++i)
            rows.cells.append(q.value(i));
        ++rows.count;
    }
    return rows;
}

// Upper and lower case are alike, and of two fields with the same name the first is found. Only a
// name with a dot goes on to the slower search by table and field.
int Query::column(const QString& field) const
{
    // QSqlRecord::indexOf copies every field it passes; a plain name needs no more than a compare.
    for (int i = 0, n = int(m_names.size()); i < n; ++i)
        if (m_names.at(i).compare(field, Qt::CaseInsensitive) == 0)
            return i;
    const int i = field.contains('.') ? m_columns.indexOf(field) : -1; // table.column
    if (i < 0)
        throw DatabaseError(QStringLiteral("Field '%1' not found").arg(field));
    return i;
}

QVariant Query::value(const QString& field) const
{
    if (eof())
        throw DatabaseError(QStringLiteral("No current row to read field '%1' from.").arg(field));
    // With 4 columns, field 1 of row 2 is cell 2 * 4 + 1 = 9, all counted from 0.
    return m_cells.at(m_row * m_names.size() + column(field));
}

QVariant Query::value(int column) const
{
    // Checked before eof(), because the message there looks up the column's name.
    if (column < 0 || column >= m_names.size())
        throw DatabaseError(QStringLiteral("The result has no column %1.").arg(column));
    if (eof())
        throw DatabaseError(QStringLiteral("No current row to read field '%1' from.").arg(m_names.at(column)));
    return m_cells.at(m_row * m_names.size() + column);
}

QSqlRecord Query::record() const
{
    if (eof())
        throw DatabaseError(QStringLiteral("No current row to read."));
    // The stored record holds only the fields' descriptions; the copy is filled with the current
    // row's cells.
    QSqlRecord r = m_columns;
    const qsizetype first = m_row * r.count();
    for (int i = 0, n = r.count(); i < n; ++i)
        r.setValue(i, m_cells.at(first + i));
    return r;
}

bool Query::isNull(const QString& field) const
{
    return value(field).isNull();
}

namespace {
// Stops a NULL before a conversion could quietly turn it into 0 or an empty text.
QVariant notNull(const QVariant& v, const QString& field, const char* kind)
{
    if (v.isNull())
        throw ConversionError(
            QStringLiteral("Could not convert the NULL value of field '%1' into %2").arg(field, QLatin1String(kind)));
    return v;
}

// Dates follow the short format of the user's system, so this text is for showing: it differs
// between machines and is not fit for comparing or for SQL.
QString asText(const QVariant& v)
{
    if (v.typeId() == QMetaType::QDateTime)
        return QLocale::system().toString(v.toDateTime(), QLocale::ShortFormat);
    if (v.typeId() == QMetaType::QDate)
        return QLocale::system().toString(v.toDate(), QLocale::ShortFormat);
    return v.toString();
}

// Text has to be a whole number: "12" passes, while "1.5" and an empty text throw.
qint64 asInteger(const QVariant& v)
{
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (!ok)
        throw ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(v.toString()));
    return n;
}

double asNumber(const QVariant& v)
{
    if (v.typeId() == QMetaType::QDateTime) { // date-times read as numbers count days, as the desktop does
        // Day 0 is 30 December 1899 and the time is the fraction: noon on 1 January 1900 gives
        // 2.5. 86400000 is the number of milliseconds in a day.
        const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
        return epoch.msecsTo(v.toDateTime()) / 86400000.0;
    }
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok)
        throw ConversionError(QStringLiteral("'%1' is not a valid floating point value").arg(v.toString()));
    return d;
}

QDateTime asDateTime(const QVariant& v)
{
    const QDateTime dt = v.toDateTime();
    if (!dt.isValid())
        throw ConversionError(QStringLiteral("'%1' is not a valid date and time").arg(v.toString()));
    return dt;
}
} // namespace

// The way every typed reader below takes its value: no current row, an unknown field and NULL each
// throw here. "kind" serves only the message.
QVariant Query::checkedValue(const QString& field, const char* kind) const
{
    return notNull(value(field), field, kind);
}

QVariant Query::checkedValue(int column, const char* kind) const
{
    // Read first, since value() refuses a column out of range before m_names.at() is asked for it.
    const QVariant v = value(column);
    return notNull(v, m_names.at(column), kind);
}

// Where NULL may occur, ask isNull() before this or the other typed readers.
QString Query::text(const QString& field) const
{
    return asText(checkedValue(field, "text"));
}

QString Query::text(int column) const
{
    return asText(checkedValue(column, "text"));
}

qint64 Query::integer(const QString& field) const
{
    return asInteger(checkedValue(field, "an integer"));
}

qint64 Query::integer(int column) const
{
    return asInteger(checkedValue(column, "an integer"));
}

double Query::number(const QString& field) const
{
    return asNumber(checkedValue(field, "a number"));
}

double Query::number(int column) const
{
    return asNumber(checkedValue(column, "a number"));
}

QDateTime Query::dateTime(const QString& field) const
{
    return asDateTime(checkedValue(field, "a date-time"));
}

QDateTime Query::dateTime(int column) const
{
    return asDateTime(checkedValue(column, "a date-time"));
}

QByteArray Query::bytes(const QString& field) const
{
    return checkedValue(field, "bytes").toByteArray();
}

// Sends the text as it stands and leaves the rows on the server's side, so a large result does not
// fill the memory. Until the object is gone, the connection is taken up by these rows and can run
// no other statement.
StreamedRows::StreamedRows(Database& db, const QString& sql) : m_db(db)
{
    if (!Query::placeholders(sql).isEmpty())
        throw DatabaseError(QStringLiteral("A statement whose rows are streamed takes no bound values."));
    m_db.ensureConnected();
    // Has to come first: queued statements could not be sent once the rows are being read.
    m_db.sendPending();
    MYSQL* mysql = clientConnection(m_db.handle());
    if (!mysql)
        throw DatabaseError(QStringLiteral("The connection cannot stream rows."));
    const Database::Watch watch(m_db);
    const QByteArray text = sql.toUtf8();
    if (mysql_real_query(mysql, text.constData(), static_cast<unsigned long>(text.size())) != 0 ||
        !(m_result = mysql_use_result(mysql))) {
        // Code 0 means the statement itself succeeded but has no result set, as with an update.
        const int code = int(mysql_errno(mysql));
        m_db.noteError(code);
        throw DatabaseError(code ? QString::fromUtf8(mysql_error(mysql)) : QStringLiteral("The statement answered no rows."),
                            code);
    }
    const MYSQL_FIELD* fields = mysql_fetch_fields(m_result);
    for (unsigned i = 0, n = mysql_num_fields(m_result); i < n; ++i)
        m_names << QString::fromUtf8(fields[i].name);
}

StreamedRows::~StreamedRows()
{
    if (m_result) // reads what is left of the rows, so that the connection can go on
        mysql_free_result(m_result);
}

// Moves to the next row. The views in m_row point into the client library's memory, which holds
// only until the next fetch, so a caller that needs a value longer has to copy it.
bool StreamedRows::next()
{
    m_row.clear();
    MYSQL* mysql = clientConnection(m_db.handle());
    const Database::Watch watch(m_db);
    const MYSQL_ROW row = mysql_fetch_row(m_result);
    if (!row) {
        // A null row means the end or a broken read; only the error code tells them apart.
        if (const int code = int(mysql_errno(mysql))) {
            m_db.noteError(code);
            throw DatabaseError(QString::fromUtf8(mysql_error(mysql)), code);
        }
        return false;
    }
    // Values can contain zero bytes, so their length must come from here and not from a
    // terminator.
    const unsigned long* lengths = mysql_fetch_lengths(m_result);
    // NULL becomes a null view, while an empty value keeps its pointer with length 0, so that
    // isNull() can tell the two apart.
    for (unsigned i = 0, n = mysql_num_fields(m_result); i < n; ++i)
        m_row.append(row[i] ? QByteArrayView(row[i], qsizetype(lengths[i])) : QByteArrayView());
    return true;
}

// Before the first next(), and after one that answered false, the row is empty and any column
// throws.
QByteArrayView StreamedRows::value(int column) const
{
    if (column < 0 || column >= m_row.size())
        throw DatabaseError(QStringLiteral("The row has no column %1.").arg(column));
    return m_row.at(column);
}

// The rows arrive as text, so the number is parsed from its digits.
qint64 StreamedRows::integer(int column) const
{
    const QByteArrayView v = value(column);
    if (v.isNull())
        throw ConversionError(
            QStringLiteral("Could not convert the NULL value of field '%1' into an integer").arg(m_names.at(column)));
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (!ok)
        throw ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(QString::fromUtf8(v)));
    return n;
}
