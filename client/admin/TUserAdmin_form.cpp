/*
 * Shows all user accounts in a read-only grid and starts editing, adding and deleting them from a
 * context menu. Showing the window runs the query and hiding it empties the model, so the rows are
 * held just while it is visible. The menu handlers first check administrator rights; editing and
 * deleting then take the account from the grid's current row. RefreshUserList repeats the query
 * after a deletion, which also resets the current row.
 */
#include "admin/TUserAdmin_form.h"

#include "admin/Accounts.h"
#include "admin/RadioGroup.h"
#include "admin/TForm_UserCreate.h"
#include "admin/TForm_UserEditor.h"
#include "app/AppWindows.h"
#include "app/TVellumark.h"
#include "db/Errors.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/HourglassCursor.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// The password column is never read.
const char UserListSql[] = "select Role,Username, Firstname,Lastname,Email,Position from users";

struct Column {
    const char* title;
    int width;
};
// Titles and pixel widths by position: the order must match the select list in UserListSql, since
// mySQLQuery1AfterOpen applies entry 0 to Role, entry 1 to Username and so on. UserNameColumn
// below counts in the same order.
const Column Columns[] = {{"Role", 51},       {"UserName *", 88}, {"First Name", 106},
                          {"Last Name", 106}, {"Email", 176},     {"Position", 150}};
constexpr int UserNameColumn = 1;

class BoldDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base class sets option->font from the model and the view, so bold has to be applied
        // after it.
        QStyledItemDelegate::initStyleOption(option, index);
        option->font.setBold(true);
    }
};
} // namespace

TUserAdmin_form::TUserAdmin_form(AppWindows& windows) : w(windows)
{
    setObjectName("UserAdmin_form");
    setWindowTitle("User Account Administration");
    setWindowFlags(Qt::Window);
    setModal(false);
    resize(688, 310);

    mySQLQuery1 = new QSqlQueryModel(this);
    mySQLQuery1->setObjectName("mySQLQuery1");
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName("DBGrid1");
    DBGrid1->setModel(mySQLQuery1);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // The view does not take ownership of a delegate; DBGrid1 as its parent frees it.
    DBGrid1->setItemDelegateForColumn(UserNameColumn, new BoldDelegate(DBGrid1));
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    QPalette pal = DBGrid1->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::ToolTipBase));
    DBGrid1->setPalette(pal);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(DBGrid1);

    userMan_pop_up = new QMenu(this);
    userMan_pop_up->setObjectName("userMan_pop_up");
    EditUser1 = userMan_pop_up->addAction("Edit User");
    userMan_pop_up->addSeparator();
    AddUser1 = userMan_pop_up->addAction("Add User");
    DeleteUser1 = userMan_pop_up->addAction("Delete User");
    DisableUser1 = userMan_pop_up->addAction("Disable User");
    DisableUser1->setEnabled(false);
    userMan_pop_up->addSeparator();
    refresh1 = userMan_pop_up->addAction("Refresh");

    // The position arrives in viewport coordinates, which start below the column titles; mapping
    // it from DBGrid1 itself would shift the menu.
    connect(DBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { userMan_pop_up->popup(DBGrid1->viewport()->mapToGlobal(p)); });
    connect(DBGrid1, &QTableView::doubleClicked, this, guarded([this] { DBGrid1DblClick(); }));
    connect(EditUser1, &QAction::triggered, this, guarded([this] { EditUser1Click(); }));
    connect(AddUser1, &QAction::triggered, this, guarded([this] { AddUser1Click(); }));
    connect(DeleteUser1, &QAction::triggered, this, guarded([this] { DeleteUser1Click(); }));
    connect(refresh1, &QAction::triggered, this, guarded([this] { refresh1Click(); }));
}

void TUserAdmin_form::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    runGuardedEvent([this] { FormShow(); });
}

void TUserAdmin_form::hideEvent(QHideEvent* e)
{
    QDialog::hideEvent(e);
    runGuardedEvent([this] { FormHide(); });
}

void TUserAdmin_form::FormShow()
{
    openQuery();
}

void TUserAdmin_form::FormHide()
{
    clearEntries();
}

void TUserAdmin_form::clearEntries()
{
    mySQLQuery1->clear();
}

void TUserAdmin_form::openQuery()
{
    HourglassCursor hourglass;
    Database& db = w.Vellumark->mySQLDatabase1;
    db.ensureConnected();
    const Database::Watch watch(db);
    mySQLQuery1->setQuery(UserListSql, db.handle());
    // setQuery reports failure through lastError instead of throwing. The error is copied into e
    // before clear() resets the model's own, then its code goes to noteError and, inside the
    // exception, to the caller.
    const QSqlError e = mySQLQuery1->lastError();
    if (e.isValid()) {
        const int code = e.nativeErrorCode().toInt();
        mySQLQuery1->clear();
        db.noteError(code);
        throw DatabaseError(sqlErrorText(e), code);
    }
    // The model may load a large result in batches as the view scrolls; reading to the end here
    // puts all accounts in the grid before anyone works with it.
    while (mySQLQuery1->canFetchMore())
        mySQLQuery1->fetchMore();
    mySQLQuery1AfterOpen();
}

void TUserAdmin_form::mySQLQuery1AfterOpen()
{
    // Titles can be set just for columns the model already has, so this runs after the query has
    // opened, and again after each reopening.
    for (int i = 0; i < int(std::size(Columns)); ++i) {
        mySQLQuery1->setHeaderData(i, Qt::Horizontal, QString::fromLatin1(Columns[i].title));
        DBGrid1->setColumnWidth(i, Columns[i].width);
    }
}

void TUserAdmin_form::RefreshUserList()
{
    if (!isVisible())
        return; // opened again when shown
    mySQLQuery1->clear();
    openQuery();
}

QString TUserAdmin_form::currentValue(const QString& column) const
{
    // A grid without a current row gives -1. Values are looked up by SQL column name, not by the
    // displayed title, so "Firstname" finds the column headed "First Name"; an unknown column or a
    // database null comes back as an empty string.
    const int row = DBGrid1->currentIndex().row();
    if (row < 0)
        return {};
    return mySQLQuery1->record(row).value(column).toString();
}

void TUserAdmin_form::DBGrid1DblClick()
{
    EditUser1Click();
}

void TUserAdmin_form::EditUser1Click()
{
    if (!Accounts::administratorOrRefuse(*w.Vellumark, Accounts::ChangeUsersRightsText))
        return;
    const QString userName = currentValue("Username");
    if (userName.isEmpty())
        return;
    TForm_UserEditor* f = w.Form_UserEditor;
    f->show();
    f->raise();
    f->Lab_Username->setText(userName);
    f->FirstName->setText(currentValue("Firstname"));
    f->LastName->setText(currentValue("Lastname"));
    f->Email->setText(currentValue("Email"));
    f->Position->setText(currentValue("Position"));
    // The role is compared without regard to case: "admin" selects index 1, and other text,
    // including an empty role, selects 0, "User".
    f->RadioGroup1->setItemIndex(currentValue("Role").toUpper() == "ADMIN" ? 1 : 0);
    // The master account keeps its role.
    f->RadioGroup1->setEnabled(!Accounts::isMasterAccount(userName));
    // Filling the fields is no change to update, and a password typed for the account shown before
    // is not this one's.
    f->new_pw->clear();
    f->Button2->setEnabled(false);
    f->Button1->setEnabled(false);
}

void TUserAdmin_form::AddUser1Click()
{
    if (!Accounts::administratorOrRefuse(*w.Vellumark, Accounts::AddUsersRightsText))
        return;
    TForm_UserCreate* f = w.Form_UserCreate;
    f->show();
    f->raise();
    f->Button2->setEnabled(false);
}

void TUserAdmin_form::DeleteUser1Click()
{
    TVellumark* m = w.Vellumark;
    if (!Accounts::administratorOrRefuse(*m, Accounts::ChangeUsersRightsText))
        return;
    const QString userName = currentValue("Username");
    if (userName.isEmpty())
        return;
    if (Accounts::isMasterAccount(userName)) {
        Dialogs::instance().showMessage(Accounts::MasterAccountText);
        return;
    }
    if (!m->ConfirmYesNo("Are you sure you want to delete user: " + userName))
        return;
    {
        HourglassCursor hourglass;
        // Both deletes share one transaction, so the account cannot vanish while its project
        // memberships stay behind. The confirmation is asked before it begins, which keeps the
        // transaction from waiting on the user.
        runInTransaction(m->mySQLDatabase1, [&] {
            Query q(m->mySQLDatabase1, "delete from users where UserName = :UserName");
            q.bindText("UserName", userName);
            q.exec();
            // A later account of the same name must not inherit the projects.
            q.setSql("delete from projectmembers where ucase(trim(UserName)) = :UserName");
            // The column is trimmed and upper-cased in SQL, so a stored " jsmith " compares as
            // JSMITH; the bound name has to be in that same form.
            q.bindText("UserName", Accounts::normalName(userName));
            q.exec();
        });
    }
    RefreshUserList();
}

void TUserAdmin_form::refresh1Click()
{
    if (!Accounts::administratorOrRefuse(*w.Vellumark, Accounts::ChangeUsersRightsText))
        return;
    RefreshUserList();
}
