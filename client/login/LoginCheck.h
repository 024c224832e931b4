#pragma once
// The login check: the user's name and password against `users`, then the site's settings and what
// the connection needs before anyone works with it.

#include "login/Session.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class Database;

inline const QString LoginRefusedText = QStringLiteral("Invalid User Name or Password. Try Again");
inline const QString NoSiteSettingsText = QStringLiteral("Cannot retrieve Global Settings");

// The session of the user, or nothing with the reason in *refusal (one of the texts above). A role
// is known once the password matched, even when the login is refused after that: *verifiedRole
// receives it. *notes receives what the login could not bring up to date in an older database, for
// the status log. Database errors are thrown.
//
// The password check takes a moment of processor time; it runs on another thread while the reads that
// follow travel, and `whileChecking` (given the session the row promises, not yet granted) may add
// reads of its own there. Nothing is written before the check has passed.
std::optional<Session> checkLogin(Database& db, const QString& userName, const QString& password, QString* refusal,
                                  QString* verifiedRole = nullptr, QStringList* notes = nullptr,
                                  const std::function<void(const Session& promised)>& whileChecking = {});
