// The login check of the main window.
#include "app/TVellumark.h"
#include "db/Errors.h"
#include "db/Query.h"
#include "login/PasswordHash.h"
#include "login/StoredPasswords.h"
#include "platform/Dialogs.h"
#include "platform/HourglassCursor.h"

#include <QFrame>
#include <QTimer>

namespace {
// MariaDB and MySQL refuse to change the packet limit for a session; the server's own setting governs.
constexpr int SessionVariableReadOnly = 1621;
} // namespace

bool TVellumark::CheckLogin(const QString& userName, const QString& password)
{
    HourglassCursor hourglass;
    Query q(mySQLDatabase1);

    // The row is found by name and the typed password checked against its hash.
    q.setSql("select * from users where UserName = :UserName");
    q.bindText("UserName", userName);
    q.open();
    if (q.rowCount() == 0)
        return false;
    const QString stored = q.text("password");
    if (!PasswordHash::verify(stored, password))
        return false;
    const QString role = q.text("Role").toUpper();
    const QString storedName = q.text("UserName");
    q.close();
    if (!PasswordHash::isHash(stored)) {
        // A password kept in the clear by an older installation: replace it by its hash now.
        q.setSql("update users set password = :password where UserName = :UserName");
        q.bindText("password", PasswordHash::hash(password));
        q.bindText("UserName", storedName);
        q.exec();
    }
    CurrentRole = role;

    q.setSql("select * from global_settings");
    q.open();
    if (q.rowCount() == 0) {
        Dialogs::instance().showMessage("Cannot retrieve Global Settings");
        return false;
    }
    CommonDir = q.text("commondir");
    AttachmentsDir = q.text("attachments");
    DocumentsDir = q.text("documents");
    DocumentsAsFiles = q.integer("SaveAsFiles") > 0;
    q.close();

    try {
        q.setSql("set max_allowed_packet=16000000");
        q.exec();
    }
    catch (const DatabaseError& e) {
        if (e.code() != SessionVariableReadOnly)
            throw;
    }

    EnsureHistoryTables();
    // Only now is the name used: presence stamps the user who logged in and nobody else.
    CurrentUser = userName.toUpper();
    LogStatus("Logged IN");
    if (CurrentRole == "ADMIN") {
        // Dormant accounts of an older installation would keep their passwords in the clear for ever.
        // The login goes on if this fails; the next administrator login tries again.
        try {
            const int converted = hashPlainPasswords(mySQLDatabase1);
            if (converted > 0)
                LogStatus(QStringLiteral("Passwords stored in the clear replaced by their hashes: %1").arg(converted));
        }
        catch (const AppError& e) {
            Dialogs::instance().showMessage("The passwords stored in the clear could not be replaced by their hashes "
                                            "(the next administrator login tries again):\n" +
                                            e.text());
        }
    }
    RefreshPresence();
    Timer1->start();
    pan_Navigator->show();
    return true;
}
