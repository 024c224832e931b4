/*
 * Sets up a small project site for search tests and runs queries on it. Each builder first writes
 * an item's row, then passes the resulting id and the same texts to the index writer, so table and
 * index agree. Parents come before children, because the ids returned by one builder are arguments
 * of the next. Queries are parsed first and then run for a given session, whose name and role
 * decide what may be found.
 */
#pragma once
// Rows of a small site written straight into a test database, indexed by the index writer as the
// client's handlers would, and searches over them with a user's rights.

#include "CoreFixture.h"
#include "ProjectData.h"
#include "richview/BodyFormat.h"
#include "search/SearchIndex.h"
#include "search/Searcher.h"

#include <QtTest>

// Makes one paragraph with a single text item for each string, so an empty string still gives a
// paragraph.
inline QByteArray bodyOf(const QStringList& paragraphs)
{
    Body body;
    for (const QString& text : paragraphs) {
        BodyParagraph p;
        p.items.append({BodyItem::Kind::Text, 0, text, -1});
        body.paragraphs.append(p);
    }
    return BodyWriter::write(body);
}

struct SearchSite {
    // Members are initialised in this order, and the ones below take their database, connection
    // and settings from those above, so the order must stay.
    CoreFixture f;
    ProjectData data{f.db};
    SiteSettings site;
    Search::IndexWriter writer{f.connection, site};

    static Session user(const QString& name, const QString& role = "USER")
    {
        Session s;
        s.user = name;
        s.role = role;
        return s;
    }

    // A document with its body stored and indexed.
    int document(int projectID, int parentID, const QString& topic, const QString& text,
                 const QString& owner = "ADMIN", int level = 2)
    {
        const int id = data.document(parentID, level, topic, 0, 0, owner);
        // Each line of the text becomes a paragraph: "a\nb" gives two, which matters to phrase
        // searches.
        const QByteArray body = bodyOf(text.split('\n'));
        f.db.exec("insert into req_objects (RequirementID, Document) values (:id, :b)", {{"id", id}, {"b", body}});
        writer.documentSaved(id, projectID, topic, &body);
        return id;
    }

    // A message that reached the given members.
    int message(int projectID, int documentID, const QString& subject, const QString& text,
                const QStringList& readers, const QString& author = "ADMIN")
    {
        f.db.exec("insert into req_messages (Subject, Name, msg, created, RequirementID, ProjectID) values "
                  "(:s, :n, :m, now(), :d, :p)",
                  {{"s", subject}, {"n", author}, {"m", text}, {"d", documentID}, {"p", projectID}});
        // Read straight after the insert, before the inserts into msg_state can change what the
        // server returns.
        const int id = f.db.scalar("select last_insert_id()").toInt();
        for (const QString& r : readers)
            f.db.exec("insert into msg_state (RequirementID, msgID, username, state) values (:d, :m, :u, 1)",
                      {{"d", documentID}, {"m", id}, {"u", r}});
        writer.messagePosted(id, projectID, documentID, subject, text);
        return id;
    }

    int project(const QString& name, const QStringList& members)
    {
        const int id = data.project(name, "ADMIN", members);
        writer.projectSaved(id, name);
        return id;
    }

    int catagory(int projectID, const QString& name)
    {
        const int id = data.catagory(projectID, name);
        writer.categorySaved(id, projectID, name);
        return id;
    }

    Search::SearchOutcome run(const Session& who, const QString& query, int limit = 20)
    {
        QString error;
        const std::optional<Search::SearchQuery> q = Search::parseQuery(query, &error);
        // A query that cannot be parsed never reaches the searcher; its message comes back in the
        // outcome, where callers also find the searcher's own problems.
        if (!q) {
            Search::SearchOutcome o;
            o.problem = error;
            return o;
        }
        return Search::Searcher(f.connection, who).run(*q, limit);
    }

    // The titles found, best first.
    QStringList titles(const Session& who, const QString& query, int limit = 20)
    {
        QStringList out;
        const Search::SearchOutcome o = run(who, query, limit);
        // A problem becomes the only entry of the list, so a test can compare it like any other
        // result.
        if (!o.problem.isEmpty())
            return {"problem: " + o.problem};
        for (const Search::SearchResult& r : o.results)
            out << r.title;
        return out;
    }
    QStringList titles(const QString& query) { return titles(user("ADMIN", "ADMIN"), query); }
};
