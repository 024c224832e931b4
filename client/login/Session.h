#pragma once
// Who is logged in, with which role, and the site's settings they work with: what a successful login
// hands to the main window and to the command line.

#include <QString>

// The site's `global_settings` row.
struct SiteSettings {
    QString commonDir;      // the shared folder offered for exports
    QString attachmentsDir; // where attached files are copied
    QString documentsDir;   // the bodies' folder when bodies are kept as files
    bool documentsAsFiles = false;
};

struct Session {
    QString user; // upper case
    QString role; // "ADMIN" or "USER"
    SiteSettings site;
};
