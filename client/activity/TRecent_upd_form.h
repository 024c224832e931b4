#pragma once
// Recent Updates: the twenty newest document saves in the projects of the logged-in user. The
// rows are read when the window is shown and released when it is hidden; a double click opens
// the row's document in the outline.

#include <QAbstractTableModel>
#include <QDialog>
#include <QList>
#include <QMap>
#include <QSqlRecord>

struct AppWindows;
class QTableView;

// Rows copied out of a finished query: the grid keeps no statement open on the shared connection,
// which a reconnect would leave without rows.
class RecentRows : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setRows(const QList<QSqlRecord>& rows, const QSqlRecord& columns);
    void clear();
    QSqlRecord record(int row) const { return m_rows.value(row); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;

private:
    QSqlRecord m_columns;
    QList<QSqlRecord> m_rows;
    QMap<int, QVariant> m_titles;
};

class TRecent_upd_form : public QDialog {
    Q_OBJECT
public:
    explicit TRecent_upd_form(AppWindows& windows);

    // The statement behind the grid; `username` is the logged-in user.
    static const char* const QueryText;

    QTableView* DBGrid1 = nullptr;
    RecentRows* mySQLQuery1 = nullptr; // the grid's rows, copied when the window is shown

    void FormShow();
    void FormHide();
    void DBGrid1DblClick();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void setUpColumns();

    AppWindows& w;
};
