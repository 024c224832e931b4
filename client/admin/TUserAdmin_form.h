#pragma once
// User Account Administration: a grid of all accounts with a menu to edit, add, delete and
// refresh. The grid's query is open while the window is shown.

#include <QDialog>

class QAction;
class QMenu;
class QSqlQueryModel;
class QTableView;
struct AppWindows;

class TUserAdmin_form : public QDialog {
    Q_OBJECT
public:
    explicit TUserAdmin_form(AppWindows& windows);

    QTableView* DBGrid1 = nullptr;
    QSqlQueryModel* mySQLQuery1 = nullptr; // the grid's rows, on the main connection
    QMenu* userMan_pop_up = nullptr;
    QAction *EditUser1 = nullptr, *AddUser1 = nullptr, *DeleteUser1 = nullptr, *DisableUser1 = nullptr,
            *refresh1 = nullptr;

    void FormShow();
    void FormHide();
    void mySQLQuery1AfterOpen();
    // Reopens the grid's query (while the window is shown).
    void RefreshUserList();
    void DBGrid1DblClick();
    void EditUser1Click();
    void AddUser1Click();
    void DeleteUser1Click();
    void refresh1Click();

    // A column's value in the grid's current row; empty without one.
    QString currentValue(const QString& column) const;
    // Closes the query and forgets the rows.
    void clearEntries();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void openQuery();

    AppWindows& w;
};
