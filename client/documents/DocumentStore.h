#pragma once
// Where documents are kept: a `requirements` row each, and a body in `req_objects` or, when the site
// keeps bodies as files, `<key>.rvf` in the shared documents folder.

#include "login/Session.h"
#include "richview/Body.h"

#include <QString>

class Database;

// A document's body as the store holds it.
struct StoredBody {
    enum class State { Found, Missing, Unreadable };
    State state = State::Missing;
    Body body;     // when found
    QString path;  // the body's file, when the site keeps bodies as files
    QString error; // when unreadable: the file's error, or why its content is not a body
};

class DocumentStore {
public:
    // The settings are looked at on every call: Options may change them while the program runs.
    DocumentStore(Database& db, const SiteSettings& site) : m_db(db), m_site(site) {}

    // The body file of a document in the site's shared documents folder.
    static QString filePath(const SiteSettings& site, int requirementID);
    // Database errors are thrown; a missing or damaged body is an answer.
    StoredBody readBody(int requirementID);

private:
    Database& m_db;
    const SiteSettings& m_site;
};
