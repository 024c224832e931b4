/*
 * Shows the result of one query in a read-only grid and opens the chosen row's document. A show
 * event runs the statement, copies its records into the RecentRows model and then lays out the
 * columns; a hide event drops the rows but keeps column names and titles. A double click arrives
 * through an event filter on the grid's viewport and acts on the current row. The Column values
 * are at once positions in the select list, in columnNames() and in the model, so these three must
 * change together.
 */
#include "activity/TRecent_upd_form.h"

#include "app/AppWindows.h"
#include "app/TVellumark.h"
#include "db/Query.h"
#include "platform/Guard.h"
#include "platform/HourglassCursor.h"

#include <QHeaderView>
#include <QShowEvent>
#include <QSqlField>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// Columns of the statement, in its select order.
enum Column { ProjectID, ModifyDate, ModifiedBy, DocumentID, ProjectNameColumn, RequirementName };

// The grid's columns, also when there are no rows to take them from.
QSqlRecord columnNames()
{
    QSqlRecord r;
    for (const char* name : {"ProjectID", "modifyDate", "Modifiedby", "DocumentID", "ProjectName", "RequirementName"})
        r.append(QSqlField(QString::fromLatin1(name)));
    return r;
}
} // namespace

// The reset makes attached views discard their indexes, the current one included, and ask for the
// counts again. m_titles is left alone, so headings outlast a reload.
void RecentRows::setRows(const QList<QSqlRecord>& rows, const QSqlRecord& columns)
{
    beginResetModel();
    m_rows = rows;
    m_columns = columns;
    endResetModel();
}

void RecentRows::clear()
{
    // Handing m_columns back keeps the columns and their headings while the grid is empty.
    setRows({}, m_columns);
}

int RecentRows::rowCount(const QModelIndex& parent) const
{
    // A valid parent asks for the children of a cell, and a table has none.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int RecentRows::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns.count();
}

QVariant RecentRows::data(const QModelIndex& index, int role) const
{
    // Only displayed text is served. A row past the end gives an empty value here; a column past
    // the end does so through QSqlRecord::value.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_rows.size())
        return {};
    return m_rows.at(index.row()).value(index.column());
}

QVariant RecentRows::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // A title from setHeaderData wins over the field name: column 5 reads "Topic:", while column 4
    // has no title and reads "ProjectName".
    return m_titles.contains(section) ? m_titles.value(section) : QVariant(m_columns.fieldName(section));
}

bool RecentRows::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role)
{
    if (orientation != Qt::Horizontal || (role != Qt::EditRole && role != Qt::DisplayRole))
        return false;
    m_titles.insert(section, value);
    emit headerDataChanged(orientation, section, section);
    return true;
}

// The inner joins drop log entries whose document or project has no row any more, and the
// membership condition keeps only projects of the bound user. The limit works on the sorted
// result, so the twenty kept are the newest.
const char* const TRecent_upd_form::QueryText =
    "SELECT activity_log.ProjectID, activity_log.modifyDate, activity_log.Modifiedby, activity_log.DocumentID, "
    "projects.ProjectName, requirements.RequirementName\n"
    "FROM activity_log, requirements,projects,projectmembers\n"
    "Where (activity_log.note='UPD_DOC') and  (requirements.RequirementID = activity_log.DocumentID) and "
    "(projects.ProjectID = activity_log.ProjectID) and (projectmembers.username = :username) and "
    "(activity_log.projectid = projectmembers.projectid)\n"
    "order by ModifyDate DESC\n"
    "limit 20";

TRecent_upd_form::TRecent_upd_form(AppWindows& windows) : w(windows)
{
    setObjectName("Recent_upd_form");
    setWindowTitle("Recent Updates");
    setWindowFlag(Qt::WindowStaysOnTopHint);
    resize(742, 404);

    mySQLQuery1 = new RecentRows(this);
    mySQLQuery1->setObjectName("mySQLQuery1");

    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName("DBGrid1");
    DBGrid1->setModel(mySQLQuery1);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setShowGrid(false);
    DBGrid1->setWordWrap(false);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    DBGrid1->horizontalHeader()->setHighlightSections(false);
    DBGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    DBGrid1->horizontalHeader()->setStyleSheet(
        "QHeaderView::section { background-color: #a6caf0; font-weight: bold; border: none; padding: 2px; }");
    // Ground and text colour come from the same tooltip pair, so they stay legible together
    // whatever the theme.
    QPalette pal = DBGrid1->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::ToolTipBase));
    pal.setColor(QPalette::Text, pal.color(QPalette::ToolTipText));
    DBGrid1->setPalette(pal);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DBGrid1);

    // Also on the blank area below the rows, where the view itself reports no double click.
    DBGrid1->viewport()->installEventFilter(this);
}

// The filter sees the event before the view does, but the first press of the pair has already made
// a clicked row current. The event is then passed on, so the view still handles it.
bool TRecent_upd_form::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == DBGrid1->viewport() && e->type() == QEvent::MouseButtonDblClick)
        runGuardedEvent([this] { DBGrid1DblClick(); });
    return QDialog::eventFilter(watched, e);
}

void TRecent_upd_form::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!e->spontaneous()) // restoring a minimised window reads nothing
        runGuardedEvent([this] { FormShow(); });
}

void TRecent_upd_form::hideEvent(QHideEvent* e)
{
    QDialog::hideEvent(e);
    // A spontaneous hide comes from the window system, such as minimising. The rows must stay
    // then, because the matching show event does not read them again.
    if (!e->spontaneous())
        runGuardedEvent([this] { FormHide(); });
}

void TRecent_upd_form::FormShow()
{
    HourglassCursor hourglass;
    TVellumark* main = w.Vellumark;
    Query q(main->mySQLDatabase1, QueryText);
    q.bindText("username", main->CurrentUser.toUpper());
    q.open();
    QList<QSqlRecord> rows;
    // Everything is copied out before q goes out of scope at the end of the method.
    for (; !q.eof(); q.next())
        rows << q.record();
    mySQLQuery1->setRows(rows, columnNames());
    // Must follow setRows: until its first call the model has no columns to hide or move, and the
    // widths are measured from the rows.
    setUpColumns();
    // A current row lets a double click work before any row was picked. ModifyDate is the leftmost
    // visible column; column 0 is hidden.
    if (!rows.isEmpty())
        DBGrid1->setCurrentIndex(mySQLQuery1->index(0, ModifyDate));
}

void TRecent_upd_form::FormHide()
{
    mySQLQuery1->clear();
}

void TRecent_upd_form::setUpColumns()
{
    struct Shown {
        int column;
        const char* title; // null: the field name
        int width;
    };
    static const Shown shown[] = {
        {ModifyDate, "Date", 100},
        {ModifiedBy, "Updated By:", 80},
        {RequirementName, "Topic:", 300},
        {ProjectNameColumn, nullptr, 250},
    };
    QHeaderView* header = DBGrid1->horizontalHeader();
    // The hidden columns stay in the model, since the double click still reads DocumentID from the
    // row.
    DBGrid1->setColumnHidden(ProjectID, true);
    DBGrid1->setColumnHidden(DocumentID, true);
    for (int visual = 0; visual < int(std::size(shown)); ++visual) {
        const Shown& s = shown[visual];
        if (s.title)
            mySQLQuery1->setHeaderData(s.column, Qt::Horizontal, QString::fromLatin1(s.title));
        // moveSection wants visual positions, and each move shifts other sections, so the position
        // is looked up every time. From 0,1,2,3,4,5 the four moves give 1,0,2,3,4,5, then
        // 1,2,0,3,4,5, then 1,2,5,0,3,4 and last 1,2,5,4,0,3.
        header->moveSection(header->visualIndex(s.column), visual);
        // The widths are the least a column gets: a date with its time, or a long topic, is shown whole.
        DBGrid1->resizeColumnToContents(s.column);
        // A date needing 130 pixels keeps them; one needing 60 is widened to 100.
        if (DBGrid1->columnWidth(s.column) < s.width)
            DBGrid1->setColumnWidth(s.column, s.width);
    }
}

void TRecent_upd_form::DBGrid1DblClick()
{
    const QModelIndex current = DBGrid1->currentIndex();
    if (!current.isValid()) // an empty grid has no row to open
        return;
    const QSqlRecord row = mySQLQuery1->record(current.row());
    w.Vellumark->GoToDocument(row.value("ProjectName").toString(), row.value("DocumentID").toInt());
}
