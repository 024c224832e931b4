#include "workspace/OutlineReader.h"

#include "db/Query.h"

#include <QHash>
#include <vector>

namespace {
// Parent keys per statement. From 1,000 values on, MariaDB turns an IN list into a derived table
// whose join, sorted, needs a temporary table that a large depth spills to disk: slower on the
// server than a few more statements (bench/outline). It also keeps statements far below any
// packet limit.
constexpr int KeysPerStatement = 999;

// The columns of a document row, looked up once per statement rather than once per value.
struct DocumentColumns {
    explicit DocumentColumns(const Query& q)
        : ParentID(q.column("ParentID")), RequirementID(q.column("RequirementID")),
          RequirementName(q.column("RequirementName")), Version(q.column("Version")), Owner(q.column("Owner")),
          Created(q.column("Created")), Status(q.column("Status")), Priority(q.column("Priority")),
          Messages(q.column("Messages")), Attachments(q.column("Attachments"))
    {
    }
    int ParentID, RequirementID, RequirementName, Version, Owner, Created, Status, Priority, Messages, Attachments;
};

TReqRec documentRecord(const Query& q, const DocumentColumns& c)
{
    TReqRec rec;
    rec.ParentID = int(q.integer(c.ParentID));
    rec.RequirementID = int(q.integer(c.RequirementID));
    rec.RequirementName = q.text(c.RequirementName);
    rec.Version = q.number(c.Version);
    rec.Owner = q.text(c.Owner);
    rec.Created = q.text(c.Created);
    rec.Status = q.text(c.Status);
    rec.Priority = q.text(c.Priority);
    rec.Messages = int(q.integer(c.Messages));
    rec.Attachments = int(q.integer(c.Attachments));
    return rec;
}

// Items in the order they are read, each linked to its parent and siblings; put into tree order
// once the reads are over (or one failed).
class OutlineBuilder {
public:
    OutlineBuilder() { add(-1, OutlineItem{}); } // the project

    // Appends `item` as the last child of `parent`; answers its index.
    int add(int parent, OutlineItem item)
    {
        const int i = int(m_items.size());
        item.level = parent < 0 ? 0 : m_items[parent].level + 1;
        m_items.push_back(std::move(item));
        m_parent.push_back(parent);
        m_firstChild.push_back(-1);
        m_lastChild.push_back(-1);
        m_next.push_back(-1);
        if (parent >= 0) {
            if (m_lastChild[parent] < 0)
                m_firstChild[parent] = i;
            else
                m_next[m_lastChild[parent]] = i;
            m_lastChild[parent] = i;
        }
        return i;
    }

    QList<OutlineItem> takeTreeOrder()
    {
        QList<OutlineItem> out;
        out.reserve(qsizetype(m_items.size()));
        for (int i = 0; i >= 0;) {
            out.append(std::move(m_items[i]));
            if (m_firstChild[i] >= 0) {
                i = m_firstChild[i];
                continue;
            }
            while (i >= 0 && m_next[i] < 0)
                i = m_parent[i];
            if (i >= 0)
                i = m_next[i];
        }
        return out;
    }

private:
    std::vector<OutlineItem> m_items;
    std::vector<int> m_parent, m_firstChild, m_lastChild, m_next;
};

using IndexByKey = QHash<int, int>;

// Adds the documents one depth below `parents` and returns them by key, the parents of the next
// depth. Documents under a category have Level 2 and those under a document Level > 2: the two
// key ranges overlap, so the Level tells them apart. A moved document's descendants keep their
// old stored Level, hence "> 2" rather than the exact depth. Rows arrive in the server's name
// order and each is appended to its parent, so siblings keep that order.
IndexByKey addChildDocuments(Database& db, OutlineBuilder& outline, const IndexByKey& parents, bool underCatagories)
{
    IndexByKey children;
    const QList<int> keys = parents.keys();
    for (qsizetype from = 0; from < keys.size(); from += KeysPerStatement) {
        QStringList chunk;
        for (int key : keys.mid(from, KeysPerStatement))
            chunk << QString::number(key);
        Query q(db, QStringLiteral("select ParentID, RequirementID, RequirementName, Version, Owner, Created, Status, "
                                   "Priority, Messages, Attachments from requirements where (Level %1) and "
                                   "(ParentID in (%2)) order by RequirementName, RequirementID")
                        .arg(underCatagories ? "= 2" : "> 2", chunk.join(',')));
        q.open();
        const DocumentColumns columns(q);
        children.reserve(children.size() + q.rowCount());
        for (; !q.eof(); q.next()) {
            TReqRec rec = documentRecord(q, columns);
            const int key = rec.RequirementID;
            const int parent = parents.value(rec.ParentID);
            children.insert(key, outline.add(parent, OutlineItem{0, std::move(rec)}));
        }
    }
    return children;
}
} // namespace

int findProjectId(Database& db, const QString& projectName)
{
    Query q(db, "select ProjectID from projects where projectname = :projectname");
    q.bindText("projectname", projectName);
    q.open();
    return q.eof() ? 0 : int(q.integer("ProjectID"));
}

void readProjectOutline(Database& db, const QString& projectName, ProjectOutline& outline,
                        const std::function<void(int projectID)>& projectFound)
{
    outline = ProjectOutline{projectName, 0, {}};
    OutlineBuilder read;
    try {
        outline.projectID = findProjectId(db, projectName);
        if (projectFound)
            projectFound(outline.projectID);
        Query q(db, "Select * from Catagories where ProjectID = " + QString::number(outline.projectID) +
                        " order by CatagoryName");
        q.open();
        IndexByKey parents;
        for (; !q.eof(); q.next()) {
            TProjRec rec;
            rec.ProjectID = int(q.integer("ProjectID"));
            rec.CatagoryID = int(q.integer("CatagoryID"));
            rec.CatagoryName = q.text("CatagoryName");
            rec.Description = q.text("Description");
            const int key = rec.CatagoryID;
            parents.insert(key, read.add(0, OutlineItem{0, std::move(rec)}));
        }
        q.close();

        // One statement per depth, until a depth comes back empty.
        for (bool underCatagories = true; !parents.isEmpty(); underCatagories = false)
            parents = addChildDocuments(db, read, parents, underCatagories);
    }
    catch (...) {
        outline.items = read.takeTreeOrder();
        throw;
    }
    outline.items = read.takeTreeOrder();
}
