#include "admin/Accounts.h"

#include "app/TVellumark.h"
#include "platform/Dialogs.h"

#include <QLineEdit>

namespace Accounts {

QString vanishedText(const QString& userName)
{
    return QStringLiteral("The user account %1 no longer exists.").arg(userName);
}

bool administratorOrRefuse(const TVellumark& m, const QString& refusalText)
{
    if (m.CurrentRole.toUpper() == "ADMIN")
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
    return normalName(userName) == "ADMIN";
}

void forceUpperCase(QLineEdit* e)
{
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

} // namespace Accounts
