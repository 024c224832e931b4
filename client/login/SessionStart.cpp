// The main window's side of the login: the session it works with, presence, the timer and the navigator.
#include "app/TVellumark.h"
#include "db/Errors.h"
#include "login/LoginCheck.h"
#include "login/StoredPasswords.h"
#include "projects/Rights.h"
#include "platform/Dialogs.h"
#include "platform/HourglassCursor.h"

#include <QFrame>
#include <QTimer>

bool TVellumark::CheckLogin(const QString& userName, const QString& password)
{
    HourglassCursor hourglass;
    QString refusal;
    // The role is taken as soon as the password matched, as the window always did.
    QStringList notes;
    // The project list travels while the password is checked; it is shown only after a login that
    // succeeded, and it is the list of the session the check grants (the row's role, read once).
    std::optional<QStringList> projects;
    std::optional<QList<PlainPassword>> plainPasswords; // an administrator's login replaces them
    const auto readAhead = [&](const Session& promised) {
        QStringList names;
        for (const Rights::VisibleProject& project : Rights::visibleProjects(promised, mySQLDatabase1))
            names << project.name;
        projects = std::move(names);
        if (promised.role == "ADMIN") {
            // A failure here is met again, and reported, where they are replaced.
            try {
                plainPasswords = readPlainPasswords(mySQLDatabase1);
            }
            catch (const AppError&) {
            }
        }
    };
    ProjectListAtLogin.reset();
    const std::optional<Session> started =
        checkLogin(mySQLDatabase1, userName, password, &refusal, &CurrentRole, &notes, readAhead);
    if (!started) {
        // The login window answers a wrong name or password itself.
        if (refusal != LoginRefusedText)
            Dialogs::instance().showMessage(refusal);
        return false;
    }
    // Only now is the name used: presence stamps the user who logged in and nobody else.
    session = *started;
    LogStatus("Logged IN");
    for (const QString& note : notes)
        LogStatus(note);
    if (CurrentRole == "ADMIN") {
        // Dormant accounts of an older installation would keep their passwords in the clear for ever.
        // The login goes on if this fails; the next administrator login tries again.
        try {
            const int converted = hashPlainPasswords(mySQLDatabase1, std::move(plainPasswords));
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
    ProjectListAtLogin = std::move(projects); // for the login window's LoadProjectList, next
    return true;
}
