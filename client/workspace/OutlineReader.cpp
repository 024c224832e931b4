#include "workspace/OutlineReader.h"

#include "db/Query.h"

#include <QHash>
#include <vector>

namespace {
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

// Adds the categories of the rows to the project; answers them by key.
IndexByKey addCatagories(Query& q, OutlineBuilder& read)
{
    IndexByKey added;
    for (; !q.eof(); q.next()) {
        TProjRec rec;
        rec.ProjectID = int(q.integer("ProjectID"));
        rec.CatagoryID = int(q.integer("CatagoryID"));
        rec.CatagoryName = q.text("CatagoryName");
        rec.Description = q.text("Description");
        const int key = rec.CatagoryID;
        added.insert(key, read.add(0, OutlineItem{0, std::move(rec)}));
    }
    return added;
}

// Adds the documents of the rows, each parent before its children.
void addDocuments(Query& q, OutlineBuilder& read, const IndexByKey& catagories)
{
    if (q.eof())
        return;
    const DocumentColumns columns(q);
    const int depth = q.column("Depth");
    IndexByKey documents;
    documents.reserve(q.rowCount());
    for (; !q.eof(); q.next()) {
        TReqRec rec = documentRecord(q, columns);
        const int key = rec.RequirementID;
        const int parent = q.integer(depth) == 0 ? catagories.value(rec.ParentID) : documents.value(rec.ParentID);
        documents.insert(key, read.add(parent, OutlineItem{0, std::move(rec)}));
    }
}

// The project of that name: the lowest key when an older database holds the name twice.
QString projectByName()
{
    return QStringLiteral(
        "(select ProjectID from projects where projectname = :projectname order by ProjectID limit 1)");
}
} // namespace

int findProjectId(Database& db, const QString& projectName)
{
    Query q(db, "select ProjectID from projects where projectname = :projectname order by ProjectID limit 1");
    q.bindText("projectname", projectName);
    q.open();
    return q.eof() ? 0 : int(q.integer("ProjectID"));
}

void readProjectOutline(Database& db, const QString& projectName, ProjectOutline& outline,
                        const std::function<void(int projectID)>& projectFound)
{
    outline = ProjectOutline{projectName, 0, {}};
    OutlineBuilder read;
    // The project, its categories and every document below them, in one round trip. Documents under a
    // category have Level 2 and those under a document Level > 2: the two key ranges overlap, so the
    // Level tells them apart. A moved document's descendants keep their old stored Level, hence "> 2"
    // rather than the exact depth. Each document comes after its parent (by depth) and siblings in
    // the server's name order, so appending each to its parent keeps that order.
    Query q(db);
    q.bindText("projectname", projectName);
    const QString project = projectByName();
    try {
        try {
            const QString documents = QStringLiteral("ParentID, RequirementID, RequirementName, Version, Owner, "
                                                     "Created, Status, Priority, Messages, Attachments");
            q.openEach({"select ProjectID from " + project + " p",
                        "select c.* from Catagories c join " + project +
                            " p on p.ProjectID = c.ProjectID order by CatagoryName",
                        "with recursive outline (" + documents + ", Depth) as (select r." +
                            QString(documents).replace(", ", ", r.") +
                            ", 0 from requirements r join Catagories c on c.CatagoryID = r.ParentID join " + project +
                            " p on p.ProjectID = c.ProjectID where r.Level = 2 union all select r." +
                            QString(documents).replace(", ", ", r.") +
                            ", o.Depth + 1 from requirements r join outline o on r.ParentID = o.RequirementID "
                            "where r.Level > 2) select * from outline order by Depth, RequirementName, RequirementID"});
        }
        catch (...) {
            // What came before the statement that failed is kept.
            if (q.columnCount() > 0) {
                outline.projectID = q.eof() ? 0 : int(q.integer("ProjectID"));
                if (projectFound)
                    projectFound(outline.projectID);
                if (q.nextResult())
                    addCatagories(q, read);
            }
            throw;
        }
        outline.projectID = q.eof() ? 0 : int(q.integer("ProjectID"));
        if (projectFound)
            projectFound(outline.projectID);
        q.nextResult();
        const IndexByKey catagories = addCatagories(q, read);
        q.nextResult();
        addDocuments(q, read, catagories);
    }
    catch (...) {
        outline.items = read.takeTreeOrder();
        throw;
    }
    outline.items = read.takeTreeOrder();
}
