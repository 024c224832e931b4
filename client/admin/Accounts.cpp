/*
 * Gives the account dialogs their shared checks, name form and widget set-up. The functions keep
 * no state: each works on its arguments, and the rights check looks at the session again on every
 * call. normalName defines when two user names count as the same, and isMasterAccount relies on
 * it.
 */
#include "admin/Accounts.h"

#include "app/TVellumark.h"
#include "platform/Dialogs.h"
#include "projects/Rights.h"

#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace Accounts {

QString vanishedText(const QString& userName)
{
    return QStringLiteral("The user account %1 no longer exists.").arg(userName);
}

bool administratorOrRefuse(const TVellumark& m, const QString& refusalText)
{
    if (Rights::isAdministrator(m.session))
        return true;
    Dialogs::instance().showMessage(refusalText);
    return false;
}

QString normalName(const QString& userName)
{
    return userName.trimmed().toUpper();
}

bool isMasterAccount(const QString& userName)
{
    // Case and outer blanks do not matter: " Admin " becomes "ADMIN" and matches.
    return normalName(userName) == "ADMIN";
}

void forceUpperCase(QLineEdit* e)
{
    // setText emits textChanged again; on that nested pass the text is already upper case, so the
    // recursion ends. It also moves the cursor to the end, hence the restore: typing b between A
    // and C gives "AbC" with the cursor at 2, then "ABC" with the cursor back at 2.
    QObject::connect(e, &QLineEdit::textChanged, e, [e](const QString& t) {
        const QString upper = t.toUpper();
        if (upper != t) {
            const int pos = e->cursorPosition();
            e->setText(upper);
            e->setCursorPosition(pos);
        }
    });
}

void makePasswordEntry(QLineEdit* e)
{
    forceUpperCase(e);
    e->setEchoMode(QLineEdit::Password);
    e->setStyleSheet("QLineEdit { background: navy; color: white; lineedit-password-character: 42; }");
}

void setUpAccountWindow(QDialog* window, const char* name, const QString& title)
{
    window->setObjectName(name);
    window->setWindowTitle(title);
    window->setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
    window->setModal(false);
    window->setAutoFillBackground(true);
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button)); // menu colour
    window->setPalette(pal);
}

QLabel* namedLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

QLineEdit* namedEdit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

void addFieldRows(QGridLayout* grid, const QList<QPair<QLabel*, QLineEdit*>>& rows)
{
    for (int i = 0; i < rows.size(); ++i) {
        grid->addWidget(rows[i].first, i, 0);
        grid->addWidget(rows[i].second, i, 1);
    }
}

} // namespace Accounts
