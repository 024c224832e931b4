#include "login/LoginCheck.h"

#include "db/Errors.h"
#include "db/Query.h"
#include "history/History.h"
#include "login/PasswordHash.h"
#include "search/SearchIndex.h"

namespace {
// MariaDB and MySQL refuse to change the packet limit for a session; the server's own setting governs.
constexpr int SessionVariableReadOnly = 1621;

std::optional<Session> refuse(QString* refusal, const QString& text)
{
    if (refusal)
        *refusal = text;
    return std::nullopt;
}
} // namespace

std::optional<Session> checkLogin(Database& db, const QString& userName, const QString& password, QString* refusal,
                                  QString* verifiedRole, QStringList* notes)
{
    Query q(db);

    // The row is found by name and the typed password checked against its hash.
    q.setSql("select * from users where UserName = :UserName");
    q.bindText("UserName", userName);
    q.open();
    if (q.rowCount() == 0)
        return refuse(refusal, LoginRefusedText);
    const QString stored = q.text("password");
    if (!PasswordHash::verify(stored, password))
        return refuse(refusal, LoginRefusedText);
    Session session;
    session.role = q.text("Role").toUpper();
    const QString storedName = q.text("UserName");
    q.close();
    if (!PasswordHash::isHash(stored)) {
        // A password kept in the clear by an older installation: replace it by its hash now.
        q.setSql("update users set password = :password where UserName = :UserName");
        q.bindText("password", PasswordHash::hash(password));
        q.bindText("UserName", storedName);
        q.exec();
    }
    if (verifiedRole)
        *verifiedRole = session.role;

    q.setSql("select * from global_settings");
    q.open();
    if (q.rowCount() == 0)
        return refuse(refusal, NoSiteSettingsText);
    session.site.commonDir = q.text("commondir");
    session.site.attachmentsDir = q.text("attachments");
    session.site.documentsDir = q.text("documents");
    session.site.documentsAsFiles = q.integer("SaveAsFiles") > 0;
    q.close();

    try {
        q.setSql("set max_allowed_packet=16000000");
        q.exec();
    }
    catch (const DatabaseError& e) {
        if (e.code() != SessionVariableReadOnly)
            throw;
    }

    const QStringList upgradeNotes = History::ensureTables(db);
    Search::ensureIndexTables(db);
    if (notes)
        *notes = upgradeNotes;
    // The name as typed, in the form the program stores and matches names.
    session.user = userName.toUpper();
    return session;
}
