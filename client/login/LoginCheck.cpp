#include "login/LoginCheck.h"

#include "db/Errors.h"
#include "db/Query.h"
#include "history/History.h"
#include "login/PasswordHash.h"
#include "search/SearchIndex.h"

#include <exception>
#include <future>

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
                                  QString* verifiedRole, QStringList* notes,
                                  const std::function<void(const Session& promised)>& whileChecking)
{
    Query q(db);

    // The row is found by name and the typed password checked against its hash.
    q.setSql("select * from users where UserName = :UserName");
    q.bindText("UserName", userName);
    q.open();
    if (q.rowCount() == 0)
        return refuse(refusal, LoginRefusedText);
    const QString stored = q.text("password");
    Session session;
    session.role = q.value("Role").toString().toUpper(); // promised; read as a value once the check passed
    session.user = userName.toUpper(); // the name as typed, in the form the program stores and matches names

    // The check runs beside the reads below, which write nothing and show nothing. Whatever they
    // meet, a wrong password is answered as it always was.
    std::future<bool> verified =
        std::async(std::launch::async, [stored, password] { return PasswordHash::verify(stored, password); });
    bool siteFound = false;
    std::exception_ptr readFailed;
    // The site's settings and what the login brings up to date, in one round trip; the packet limit
    // last, since the server refuses it for a session and stops there.
    Query ahead(db);
    try {
        try {
            ahead.openEach({"select * from global_settings", History::tablesStatement(), Search::indexTablesStatement(),
                            "set max_allowed_packet=16000000"});
        }
        catch (const DatabaseError& e) {
            if (e.code() != SessionVariableReadOnly)
                throw;
        }
        siteFound = ahead.rowCount() > 0;
        if (siteFound) {
            session.site.commonDir = ahead.text("commondir");
            session.site.attachmentsDir = ahead.text("attachments");
            session.site.documentsDir = ahead.text("documents");
            session.site.documentsAsFiles = ahead.integer("SaveAsFiles") > 0;
        }
        if (siteFound && whileChecking)
            whileChecking(session);
    }
    catch (...) {
        readFailed = std::current_exception();
    }
    if (!verified.get())
        return refuse(refusal, LoginRefusedText);
    session.role = q.text("Role").toUpper();
    const QString storedName = q.text("UserName");
    q.close();
    if (readFailed)
        std::rethrow_exception(readFailed);

    if (!PasswordHash::isHash(stored)) {
        // A password kept in the clear by an older installation: replace it by its hash now.
        q.setSql("update users set password = :password where UserName = :UserName");
        q.bindText("password", PasswordHash::hash(password));
        q.bindText("UserName", storedName);
        q.exec();
    }
    if (verifiedRole)
        *verifiedRole = session.role;
    if (!siteFound)
        return refuse(refusal, NoSiteSettingsText);

    ahead.nextResult();
    const QStringList upgradeNotes = History::ensureTables(db, ahead);
    ahead.nextResult();
    Search::ensureIndexTables(db, ahead);
    if (notes)
        *notes = upgradeNotes;
    return session;
}
