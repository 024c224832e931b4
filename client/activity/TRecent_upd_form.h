#pragma once
// Recent Updates: the twenty newest document saves in the projects of the logged-in user. The
// rows are read when the window is shown and released when it is hidden; a double click opens
// the row's document in the outline.

#include <QDialog>

struct AppWindows;
class QSqlQueryModel;
class QTableView;

class TRecent_upd_form : public QDialog {
    Q_OBJECT
public:
    explicit TRecent_upd_form(AppWindows& windows);

    // The statement behind the grid; `username` is the logged-in user.
    static const char* const QueryText;

    QTableView* DBGrid1 = nullptr;
    QSqlQueryModel* mySQLQuery1 = nullptr;  // the grid's rows, on the main window's connection

    void FormShow();
    void FormHide();
    void DBGrid1DblClick();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void setUpColumns();

    AppWindows& w;
};
