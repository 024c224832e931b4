#include "documents/DocumentStore.h"

#include "db/Query.h"
#include "richview/BodyFormat.h"

#include <QDir>
#include <QFile>

QString DocumentStore::filePath(const SiteSettings& site, int requirementID)
{
    // The separator goes in even when the folder already ends with one.
    return site.documentsDir + QDir::separator() + QString::number(requirementID) + ".rvf";
}

StoredBody DocumentStore::readBody(int requirementID)
{
    StoredBody out;
    QByteArray bytes;
    if (m_site.documentsAsFiles) {
        out.path = filePath(m_site, requirementID);
        if (!QFile::exists(out.path))
            return out;
        QFile file(out.path);
        if (!file.open(QIODevice::ReadOnly)) {
            out.state = StoredBody::State::Unreadable;
            out.error = file.errorString();
            return out;
        }
        bytes = file.readAll();
    }
    else {
        // The select itself tells whether the document has a body.
        Query q(m_db, "select Document from req_objects where RequirementID = :RequirementID");
        q.bindInteger("RequirementID", requirementID);
        q.open();
        if (q.eof())
            return out;
        bytes = q.bytes("Document");
    }
    out.state =
        BodyReader::read(bytes, out.body, &out.error) ? StoredBody::State::Found : StoredBody::State::Unreadable;
    return out;
}
