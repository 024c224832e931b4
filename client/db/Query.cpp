#include "db/Query.h"

#include "db/Errors.h"

#include <QFile>
#include <QLocale>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <algorithm>
#include <mysql.h>
#include <tuple>
#include <utility>
#include <vector>

namespace {
bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == '_';
}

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

QString withThousands(qint64 n)
{
    return QLocale(QLocale::English).toString(n);
}

// A value at least this large is sent in slices of this size: the client library then copies one
// slice at a time into its packet instead of the whole value (a body of 16 MB).
constexpr qsizetype SliceBytes = 1 << 20;

bool isLarge(const QVariant& v)
{
    return v.typeId() == QMetaType::QByteArray && v.toByteArray().size() >= SliceBytes;
}

// The kinds of value the sliced path binds itself; anything else goes through Qt's driver.
bool slicedPathBinds(const QVariant& v)
{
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
// twice stands twice). Quoted text and comments are skipped as placeholders() skips them.
QString positional(const QString& sql, QStringList* order)
{
    QString out;
    const qsizetype n = sql.size();
    qsizetype copied = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == '\'' || c == '"' || c == '`') {
            for (++i; i < n && sql[i] != c; ++i)
                if (sql[i] == '\\' && c != '`')
                    ++i;
        }
        else if (c == '#' || (c == '-' && i + 2 < n && sql[i + 1] == '-' && sql[i + 2].isSpace())) {
            while (i < n && sql[i] != '\n')
                ++i;
        }
        else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            const qsizetype end = sql.indexOf("*/", i + 2);
            i = end < 0 ? n : end + 1;
        }
        else if (c == ':' && i + 1 < n && isNameChar(sql[i + 1]) && (i == 0 || sql[i - 1] != ':')) {
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql[j]))
                ++j;
            *order << sql.mid(i + 1, j - i - 1);
            out += QStringView(sql).mid(copied, i - copied);
            out += QLatin1Char('?');
            copied = j;
            i = j - 1;
        }
    }
    out += QStringView(sql).mid(copied);
    return out;
}

// Runs a statement that returns no rows on the client library's connection itself, its large
// values sent in slices. Answers the rows it changed and the key the server gave an inserted row.
std::pair<int, qint64> execInSlices(Database& db, const QString& statement, const QMap<QString, QVariant>& values)
{
    MYSQL* mysql = clientConnection(db.handle());
    const Database::Watch watch(db);
    MYSQL_STMT* stmt = mysql_stmt_init(mysql);
    if (!stmt)
        throw DatabaseError(QString::fromUtf8(mysql_error(mysql)), int(mysql_errno(mysql)));
    struct Closer {
        MYSQL_STMT* stmt;
        ~Closer() { mysql_stmt_close(stmt); }
    } closer{stmt};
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
    std::vector<QByteArray> bytes(order.size());
    std::vector<long long> integers(order.size());
    std::vector<my_bool> nulls(order.size());
    std::vector<qsizetype> sliced;
    for (qsizetype i = 0; i < order.size(); ++i) {
        const QVariant& v = values[order[i]];
        MYSQL_BIND& b = binds[i];
        nulls[i] = v.isNull();
        b.is_null = &nulls[i];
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
            integers[i] = v.toLongLong();
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = &integers[i];
        }
    }
    if (mysql_stmt_bind_param(stmt, binds.data()) != 0)
        fail();
    for (const qsizetype i : sliced)
        for (qsizetype at = 0; at < bytes[i].size(); at += SliceBytes)
            if (mysql_stmt_send_long_data(stmt, static_cast<unsigned int>(i), bytes[i].constData() + at,
                                          static_cast<unsigned long>(std::min(SliceBytes, bytes[i].size() - at))) != 0)
                fail();
    if (mysql_stmt_execute(stmt) != 0)
        fail();
    return {int(mysql_stmt_affected_rows(stmt)), qint64(mysql_stmt_insert_id(stmt))};
}
} // namespace

Query::Query(Database& db, const QString& sql) : m_db(db), m_sql(sql) {}

void Query::setSql(const QString& sql)
{
    m_sql = sql;
    m_values.clear();
    close();
}

void Query::bind(const QString& name, const QVariant& value)
{
    m_values.insert(name.startsWith(':') ? name.mid(1) : name, value);
}

void Query::bindBlobFromFile(const QString& name, const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, f.errorString()));
    bindBlob(name, f.readAll());
}

QStringList Query::placeholders(const QString& sql)
{
    QStringList names;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == '\'' || c == '"' || c == '`') { // quoted text or name: skip to its end
            for (++i; i < n && sql[i] != c; ++i)
                if (sql[i] == '\\' && c != '`')
                    ++i;
        }
        else if (c == '#' || (c == '-' && i + 2 < n && sql[i + 1] == '-' && sql[i + 2].isSpace())) {
            while (i < n && sql[i] != '\n')
                ++i;
        }
        else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            const qsizetype end = sql.indexOf("*/", i + 2);
            i = end < 0 ? n : end + 1;
        }
        else if (c == ':' && i + 1 < n && isNameChar(sql[i + 1]) && (i == 0 || sql[i - 1] != ':')) {
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql[j]))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            if (!names.contains(name))
                names << name;
            i = j - 1;
        }
    }
    return names;
}

void Query::open()
{
    run(true);
}

void Query::openLatest()
{
    run(true, true);
}

void Query::exec()
{
    run(false);
}

void Query::close()
{
    m_columns.clear();
    m_names.clear();
    m_cells = {};
    m_rowCount = 0;
    m_row = 0;
}

void Query::run(bool wantRows, bool latest)
{
    close();
    // The values are sent once; whatever happens below, they are let go of afterwards.
    const QMap<QString, QVariant> values = std::exchange(m_values, {});
    const QStringList used = placeholders(m_sql);
    for (const QString& name : used)
        if (!values.contains(name))
            throw DatabaseError(QStringLiteral("Parameter ':%1' of the statement has no value bound.").arg(name));
    const QSet<QString> usedSet(used.begin(), used.end());
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!usedSet.contains(it.key()))
            throw DatabaseError(
                QStringLiteral("A value was bound to ':%1', which does not occur in the statement.").arg(it.key()));
        const qint64 size = valueBytes(it.value());
        if (size > Database::MaxValueBytes)
            throw DatabaseError(QStringLiteral("The value of ':%1' is %2 bytes; a value may hold at most %3 bytes.")
                                    .arg(it.key(), withThousands(size), withThousands(Database::MaxValueBytes)));
    }

    m_db.ensureConnected();
    if (!wantRows && std::any_of(values.cbegin(), values.cend(), isLarge) &&
        std::all_of(values.cbegin(), values.cend(), slicedPathBinds) && clientConnection(m_db.handle())) {
        std::tie(m_rowsAffected, m_lastInsertId) = execInSlices(m_db, m_sql, values);
        return;
    }
    // For this statement only: the rest of the session reads without waiting.
    const QString sql = latest && m_db.isCluster() ? "SET STATEMENT wsrep_sync_wait = 1 FOR " + m_sql : m_sql;
    QSqlQuery q(m_db.handle());
    const Database::Watch watch(m_db);
    q.setForwardOnly(true);
    bool ok;
    if (used.isEmpty()) {
        ok = q.exec(sql);
    }
    else {
        ok = q.prepare(sql);
        if (ok) {
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                q.bindValue(':' + it.key(), it.value());
            ok = q.exec();
        }
    }
    if (!ok) {
        const QSqlError e = q.lastError();
        const int code = e.nativeErrorCode().toInt();
        m_db.noteError(code);
        throw DatabaseError(sqlErrorText(e), code);
    }
    m_rowsAffected = q.numRowsAffected();
    m_lastInsertId = q.lastInsertId().toLongLong();
    if (wantRows) {
        m_columns = q.record();
        const int columns = m_columns.count();
        for (int i = 0; i < columns; ++i)
            m_names << m_columns.fieldName(i);
        if (q.size() > 0)
            m_cells.reserve(q.size() * columns);
        while (q.next()) {
            for (int i = 0; i < columns; ++i)
                m_cells.append(q.value(i));
            ++m_rowCount;
        }
        if (q.lastError().isValid()) {
            close();
            const int code = q.lastError().nativeErrorCode().toInt();
            m_db.noteError(code);
            throw DatabaseError(sqlErrorText(q.lastError()), code);
        }
    }
}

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
    return m_cells.at(m_row * m_names.size() + column(field));
}

QVariant Query::value(int column) const
{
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
QVariant notNull(const QVariant& v, const QString& field, const char* kind)
{
    if (v.isNull())
        throw ConversionError(
            QStringLiteral("Could not convert the NULL value of field '%1' into %2").arg(field, QLatin1String(kind)));
    return v;
}

QString asText(const QVariant& v)
{
    if (v.typeId() == QMetaType::QDateTime)
        return QLocale::system().toString(v.toDateTime(), QLocale::ShortFormat);
    if (v.typeId() == QMetaType::QDate)
        return QLocale::system().toString(v.toDate(), QLocale::ShortFormat);
    return v.toString();
}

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

QVariant Query::checkedValue(const QString& field, const char* kind) const
{
    return notNull(value(field), field, kind);
}

QVariant Query::checkedValue(int column, const char* kind) const
{
    const QVariant v = value(column);
    return notNull(v, m_names.at(column), kind);
}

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
