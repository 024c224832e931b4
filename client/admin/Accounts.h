#pragma once
// What the account windows share: the administrator test of every account handler, the entry
// fields and the texts of their refusals.

#include <QList>
#include <QPair>
#include <QString>

class QDialog;
class QGridLayout;
class QLabel;
class QLineEdit;
class QWidget;
class TVellumark;

namespace Accounts {
inline const QString AddUsersRightsText = QStringLiteral("You must have Admin rights to Add New Users");
inline const QString ChangeUsersRightsText = QStringLiteral("You must have Admin rights to change User Accounts");
inline const QString NameInUseText = QStringLiteral("Username Already in use - try another");
inline const QString PasswordsDifferText = QStringLiteral("Password entries are not identical. Try Again");
inline const QString EmptyPasswordText = QStringLiteral("The password must not be empty.");
inline const QString EmptyUserNameText = QStringLiteral("The user name must not be empty.");
inline const QString MasterAccountText = QStringLiteral("You cannot delete the Master Admin Account");
// The account was deleted meanwhile (by another administrator).
QString vanishedText(const QString& userName);

// The windows outlive a Log Off: every handler asks again. Shows refusalText when refused.
bool administratorOrRefuse(const TVellumark& m, const QString& refusalText);

// The form in which names are stored and matched: trimmed, upper case.
QString normalName(const QString& userName);
bool isMasterAccount(const QString& userName);

// Entry fields that force upper case, whether typed or set.
void forceUpperCase(QLineEdit* e);
// A password entry: upper case, masked with "*", on a navy ground.
void makePasswordEntry(QLineEdit* e);

// The account windows: modeless dialogs that stay on top, on the menu colour.
void setUpAccountWindow(QDialog* window, const char* name, const QString& title);
QLabel* namedLabel(QWidget* parent, const char* name, const QString& text);
QLineEdit* namedEdit(QWidget* parent, const char* name);
// Each label beside its field, one row each from the top, in columns 0 and 1.
void addFieldRows(QGridLayout* grid, const QList<QPair<QLabel*, QLineEdit*>>& rows);
} // namespace Accounts
