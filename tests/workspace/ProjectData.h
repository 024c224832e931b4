/*
 * Writes rows with bound values and reads each new key back from the server, so that calls can be
 * chained: the key from project() goes into catagory(), and the key from catagory() or document()
 * goes into document(). Parents are not looked up first, which lets a test store orphans. The
 * object holds a reference to the test database, which must outlive it.
 */
#pragma once
// Rows for outline tests, written straight into a test database: projects, members, categories
// and documents, each returning its new key.

#include "TestServer.h"

#include <QStringList>

class ProjectData {
public:
    explicit ProjectData(const TestDatabase& db) : m_db(db) {}

    int project(const QString& name, const QString& manager = "ADMIN", const QStringList& members = {}) const
    {
        m_db.exec("insert into projects (ProjectName, Description, ProjectManager) values (:n, :d, :m)",
                  {{"n", name}, {"d", "About " + name}, {"m", manager}});
        // Read before the member rows go in, since a later insert may change what last_insert_id()
        // returns.
        const int id = lastId();
        for (const QString& user : members)
            member(id, user);
        return id;
    }

    void member(int projectID, const QString& user) const
    {
        m_db.exec("insert into projectmembers (UserName, ProjectID) values (:u, :p)", {{"u", user}, {"p", projectID}});
    }

    int catagory(int projectID, const QString& name, const QString& description = {}) const
    {
        m_db.exec("insert into catagories (ProjectID, CatagoryName, Description) values (:p, :n, :d)",
                  {{"p", projectID}, {"n", name}, {"d", description.isNull() ? QString("") : description}});
        return lastId();
    }

    // level 2: parentID is a category key; deeper: a document key.
    int document(int parentID, int level, const QString& name, int messages = 0, int attachments = 0,
                 const QString& owner = "ADMIN") const
    {
        m_db.exec("insert into requirements (Level, ParentID, RequirementName, Owner, Messages, Attachments) "
                  "values (:l, :p, :n, :o, :m, :a)",
                  {{"l", level}, {"p", parentID}, {"n", name}, {"o", owner}, {"m", messages}, {"a", attachments}});
        return lastId();
    }

private:
    // last_insert_id() is kept per connection, so this must follow its insert directly and on the
    // same connection.
    int lastId() const { return m_db.scalar("select last_insert_id()").toInt(); }

    const TestDatabase& m_db;
};
