#include "activity/TRecent_upd_form.h"

#include "app/AppWindows.h"
#include "app/TVellumark.h"
#include "db/Errors.h"
#include "platform/Guard.h"
#include "platform/HourglassCursor.h"

#include <QHeaderView>
#include <QShowEvent>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// Columns of the statement, in its select order.
enum Column { ProjectID, ModifyDate, ModifiedBy, DocumentID, ProjectNameColumn, RequirementName };

void throwIfFailed(Database& db, const QSqlError& e)
{
    if (!e.isValid())
        return;
    const int code = e.nativeErrorCode().toInt();
    db.noteError(code);
    throw DatabaseError(sqlErrorText(e), code);
}
}  // namespace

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

    mySQLQuery1 = new QSqlQueryModel(this);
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
    QPalette pal = DBGrid1->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::ToolTipBase));
    pal.setColor(QPalette::Text, pal.color(QPalette::ToolTipText));
    DBGrid1->setPalette(pal);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DBGrid1);

    connect(DBGrid1, &QTableView::doubleClicked, this, guarded([this] { DBGrid1DblClick(); }));
}

void TRecent_upd_form::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!e->spontaneous())  // restoring a minimised window reads nothing
        runGuarded([this] { FormShow(); });
}

void TRecent_upd_form::hideEvent(QHideEvent* e)
{
    QDialog::hideEvent(e);
    if (!e->spontaneous())
        runGuarded([this] { FormHide(); });
}

void TRecent_upd_form::FormShow()
{
    HourglassCursor hourglass;
    TVellumark* main = w.Vellumark;
    Database& db = main->mySQLDatabase1;
    db.ensureConnected();
    QSqlQuery q(db.handle());
    if (!q.prepare(QueryText))
        throwIfFailed(db, q.lastError());
    q.bindValue(":username", main->CurrentUser.toUpper());
    if (!q.exec())
        throwIfFailed(db, q.lastError());
    mySQLQuery1->setQuery(std::move(q));
    throwIfFailed(db, mySQLQuery1->lastError());
    setUpColumns();
    if (mySQLQuery1->rowCount() > 0)
        DBGrid1->setCurrentIndex(mySQLQuery1->index(0, ModifyDate));
}

void TRecent_upd_form::FormHide() { mySQLQuery1->clear(); }

void TRecent_upd_form::setUpColumns()
{
    struct Shown {
        int column;
        const char* title;  // null: the field name
        int width;
    };
    static const Shown shown[] = {
        {ModifyDate, "Date", 100},
        {ModifiedBy, "Updated By:", 80},
        {RequirementName, "Topic:", 300},
        {ProjectNameColumn, nullptr, 250},
    };
    QHeaderView* header = DBGrid1->horizontalHeader();
    DBGrid1->setColumnHidden(ProjectID, true);
    DBGrid1->setColumnHidden(DocumentID, true);
    for (int visual = 0; visual < int(std::size(shown)); ++visual) {
        const Shown& s = shown[visual];
        if (s.title)
            mySQLQuery1->setHeaderData(s.column, Qt::Horizontal, QString::fromLatin1(s.title));
        header->moveSection(header->visualIndex(s.column), visual);
        DBGrid1->setColumnWidth(s.column, s.width);
    }
}

void TRecent_upd_form::DBGrid1DblClick()
{
    const QModelIndex current = DBGrid1->currentIndex();
    if (!current.isValid())  // an empty grid has no row to open
        return;
    const QSqlRecord row = mySQLQuery1->record(current.row());
    w.Vellumark->GoToDocument(row.value("ProjectName").toString(), row.value("DocumentID").toInt());
}
