#pragma once
// The bodies of a list of documents, and who owns each and when it was last saved, read in few
// statements: the facts of all the documents together, then the bodies in batches of about
// BatchBytes, in the order of the list. The batched reading of the document store's bodies (which
// reads one at a time), for a whole project.

#include "login/Session.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

class Database;

class PdfBodies {
public:
    static constexpr qint64 BatchBytes = 8'000'000;
    static constexpr int KeysPerStatement = 999;

    // Reads the facts of every document of `ids`, from the site's store. Throws DatabaseError.
    PdfBodies(Database& db, const SiteSettings& site, const QList<int>& ids);

    struct Facts {
        bool exists = false; // the document's row is still there
        QString owner;
        QDateTime saved; // invalid when not known
    };
    Facts facts(int requirementID) const { return m_facts.value(requirementID); }

    // The stored bytes of the document at `index` of the list, once; nullopt with the reason when
    // there are none to be had. Throws DatabaseError.
    std::optional<QByteArray> take(int index, QString* reason);

private:
    void readFacts();
    void fetchBatch(int from);

    Database& m_db;
    SiteSettings m_site;
    QList<int> m_ids;
    QHash<int, Facts> m_facts;
    QHash<int, int> m_objectOf;   // RequirementID: ObjectID of its body row
    QHash<int, qint64> m_bytesOf; // RequirementID: the size of that row's body
    QHash<int, QByteArray> m_fetched;
};
