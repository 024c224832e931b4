#pragma once
// The statement pattern of every handler: create a Query on the connection, give it SQL, bind
// values by name, open it (rows fetched whole) or execute it, read fields by name, let it go.
//
// Every placeholder must be bound and every bound name must occur in the SQL: the driver would
// silently send NULL for a misspelt name. Values above the server's packet limit are refused here,
// before anything is sent, since the server drops the connection over them.
//
// A query lets go of its bound values once it has run (bind again before running it again) and of
// its rows when closed, when its statement is replaced or when a run fails: a query that lives as
// long as its window must not keep a 16 MB body.

#include "db/Database.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

struct st_mysql_res;

class QSqlQuery;

class Query {
public:
    explicit Query(Database& db, const QString& sql = {});

    // Replaces the statement text and forgets the bound values.
    void setSql(const QString& sql);
    // The statement as lines (design-time statements keep their line breaks).
    void setSql(const QStringList& lines) { setSql(lines.join('\n')); }
    QString sql() const { return m_sql; }

    void bind(const QString& name, const QVariant& value);
    void bindText(const QString& name, const QString& value) { bind(name, value); }
    void bindInteger(const QString& name, qint64 value) { bind(name, value); }
    void bindDateTime(const QString& name, const QDateTime& value) { bind(name, value); }
    // No bytes are an empty value, not NULL.
    void bindBlob(const QString& name, const QByteArray& bytes) { bind(name, bytes.isNull() ? QByteArray("") : bytes); }
    // A large value written as it is sent, never held whole: `write` hands its `size` bytes to the
    // sink it is given, a slice at a time, and answers whether it wrote them all (false, or another
    // count of bytes, fails the statement before it runs). Only for a single statement that returns
    // no rows. `write` may be called again when the statement runs again.
    using SliceSink = std::function<void(QByteArrayView slice)>;
    using SliceWriter = std::function<bool(const SliceSink& sink)>;
    void bindBlobSlices(const QString& name, qint64 size, SliceWriter write);
    // Loads a large-object value from a file; throws FileError.
    void bindBlobFromFile(const QString& name, const QString& path);

    // Runs a statement that returns rows and fetches them all; the cursor stands on the first row.
    void open();
    // The same for a read that decides what to write: on a replicated cluster the node first applies
    // every commit the other nodes made before it (a node may lag a moment behind). On a single
    // server it is open(), at no cost.
    void openLatest();
    // Runs a statement that returns no rows.
    void exec();
    // The same for a write whose outcome depends on rows it reads (insert ... select): on a cluster
    // the node first applies the commits the other nodes made before it, as openLatest() does.
    void execLatest();
    // Runs statements that return no rows, in order, in one round trip when their values are small
    // (otherwise one by one); the values bound are shared by all of them. The first that fails stops
    // the rest and is thrown as by exec(). rowsAffected() is their sum.
    void execAll(const QStringList& statements);
    // Runs statements in order, in one round trip when their values are small, and keeps the rows of
    // each: the cursor stands on the first statement's rows, nextResult() moves to the next one's. The
    // values bound are shared by all of them. The first that fails stops the rest and is thrown; the
    // rows of those before it stay readable.
    void openEach(const QStringList& statements);
    // Moves to the rows of the next statement of openEach(); false when there is none.
    bool nextResult();
    // Inside a transaction: the statement is sent ahead of the next one (or with the commit), in its
    // round trip. For a write whose rows and key nobody reads, and whose failure fails the transaction:
    // its error comes out of the statement it travels with. Outside a transaction, or with a value too
    // large to write into the text, it runs at once as exec().
    void execLater();
    // Lets go of the rows.
    void close();

    int rowCount() const { return int(m_rowCount); }
    // The columns of the rows read (none when no statement's rows are at hand).
    int columnCount() const { return int(m_names.size()); }
    int rowsAffected() const { return m_rowsAffected; }
    // The same of each statement of the last run, in order (one for a single statement).
    const QList<int>& rowsAffectedEach() const { return m_affectedEach; }
    // The key the server gave the row the last insert added (0 when it gave none).
    qint64 lastInsertId() const { return m_lastInsertId; }
    bool eof() const { return m_row >= m_rowCount; }
    void next() { ++m_row; }
    void first() { m_row = 0; }

    // Field values of the current row, by column name (any case). NULL throws ConversionError.
    QString text(const QString& field) const;
    qint64 integer(const QString& field) const;
    double number(const QString& field) const;
    QDateTime dateTime(const QString& field) const;
    QByteArray bytes(const QString& field) const;
    QVariant value(const QString& field) const; // raw, NULL allowed
    bool isNull(const QString& field) const;
    // The same by column index, for loops over many rows: column() looks the name up once.
    int column(const QString& field) const;
    QString text(int column) const;
    qint64 integer(int column) const;
    double number(int column) const;
    QDateTime dateTime(int column) const;
    QVariant value(int column) const;
    // The whole current row with its columns' descriptions, for copying it out.
    QSqlRecord record() const;

    // The names of the placeholders in sql, in order of first occurrence (quoted text and comments skipped).
    static QStringList placeholders(const QString& sql);

private:
    struct Rows {
        QSqlRecord columns;
        QStringList names;
        QVariantList cells;
        qsizetype count = 0;
    };
    void run(bool wantRows, bool latest = false);
    void runOneByOne(const QMap<QString, QVariant>& values);
    void checkValues(const QMap<QString, QVariant>& values,
                     const QMap<QString, std::pair<qint64, SliceWriter>>& written = {}) const;
    static Rows readRows(QSqlQuery& q);
    QVariant checkedValue(const QString& field, const char* kind) const;
    QVariant checkedValue(int column, const char* kind) const;

    Database& m_db;
    QString m_sql;
    QMap<QString, QVariant> m_values;
    QMap<QString, std::pair<qint64, SliceWriter>> m_slices; // of bindBlobSlices(), by name
    // The rows as plain values, row after row: a QSqlRecord per row would copy every column's
    // description with it, which costs more than the values when a result has many rows.
    QSqlRecord m_columns; // names and types, no values
    QStringList m_names;
    QVariantList m_cells;
    qsizetype m_rowCount = 0;
    qsizetype m_row = 0;
    int m_rowsAffected = 0;
    QStringList m_statements; // of execAll() and openEach(), while it runs
    bool m_keepEach = false;  // openEach() runs
    QList<Rows> m_later;      // the rows of openEach()'s statements after the current one
    QList<int> m_affectedEach; // of each statement of the last run
    qint64 m_lastInsertId = 0;
};

// The rows of a statement fetched one at a time as the server sends them, none stored: for a large
// value read in slices (one row a slice), so that neither the client library nor the driver ever
// holds it whole. The statement takes no bound values. Until the rows are read or this is dropped,
// the connection runs nothing else.
class StreamedRows {
public:
    // Runs the statement; throws DatabaseError.
    StreamedRows(Database& db, const QString& sql);
    ~StreamedRows();
    StreamedRows(const StreamedRows&) = delete;
    StreamedRows& operator=(const StreamedRows&) = delete;

    // The next row, false after the last; throws DatabaseError when the server or the connection fails.
    bool next();
    // A column of the current row, valid until next(); NULL is a null view.
    QByteArrayView value(int column) const;
    qint64 integer(int column) const;

private:
    Database& m_db;
    st_mysql_res* m_result = nullptr;
    QStringList m_names;
    QList<QByteArrayView> m_row;
};
