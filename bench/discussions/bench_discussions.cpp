// Discussion tree benchmark: one document with 1,000 messages three levels deep (100 threads, three
// replies to each, two replies to each reply), all visible to the user, rebuilt by
// But_Disc_RefreshClick over loopback TCP against a private server. Prints the statements one
// rebuild sends and the wall time of each rebuild.
//
// Uses the test run's server when VELLUMARK_TEST_SERVER names one; otherwise starts its own in a
// temporary folder and stops it at the end.
#include "ClientFixture.h"
#include "PrivateServer.h"
#include "ProjectData.h"
#include "app/TVellumark.h"
#include "db/Query.h"
#include "BenchClient.h"
#include "BenchStats.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>

namespace {
constexpr int Threads = 100;
constexpr int Replies = 3;        // to each thread
constexpr int RepliesToReply = 2; // to each reply
constexpr int Runs = 7;
constexpr int Messages = Threads * (1 + Replies * (1 + RepliesToReply));

// Inserts a message and the user's unread mark; returns its key.
int message(QSqlQuery& q, int project, int document, int parent, const QString& subject)
{
    q.prepare("insert into req_messages (Subject, Name, msg, RequirementID, hash, ParentID, ProjectID) "
              "values (:s, 'BOB', :b, :d, 0, :p, :pr)");
    q.bindValue(":s", subject);
    q.bindValue(":b", "The text of " + subject + ".\r\nA second line of it.");
    q.bindValue(":d", document);
    q.bindValue(":p", parent);
    q.bindValue(":pr", project);
    if (!q.exec())
        qFatal("insert failed");
    const int id = q.lastInsertId().toInt();
    q.prepare("insert into msg_state (RequirementID, msgID, username, state) values (:d, :m, 'ADMIN', :s)");
    q.bindValue(":d", document);
    q.bindValue(":m", id);
    q.bindValue(":s", 1 + id % 2);
    if (!q.exec())
        qFatal("insert failed");
    return id;
}

int nodeCount(const QTreeWidget* tree)
{
    int n = 0;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it)
        ++n;
    return n;
}
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    PrivateServer server;

    ClientFixture f;
    ProjectData data(f.db);
    const int project = data.project("Benchmark", "ADMIN", {"ADMIN", "BOB"});
    const int document = data.document(data.catagory(project, "Talk"), 2, "Busy document");
    data.document(data.catagory(project, "Talk"), 2, "Quiet document");
    {
        QSqlDatabase db = f.db.connection();
        db.transaction();
        QSqlQuery q(db);
        for (int t = 0; t < Threads; ++t) {
            const int top = message(q, project, document, 0, QString("Thread %1").arg(t + 1));
            for (int r = 0; r < Replies; ++r) {
                const int reply = message(q, project, document, top, QString("Re %1.%2").arg(t + 1).arg(r + 1));
                for (int rr = 0; rr < RepliesToReply; ++rr)
                    message(q, project, document, reply, QString("Re %1.%2.%3").arg(t + 1).arg(r + 1).arg(rr + 1));
            }
        }
        db.commit();
    }

    f.start();
    f.writeSettings();
    if (!f.login("ADMIN", "ADMIN"))
        benchFailed("login failed");
    TVellumark* m = f.main();
    m->Combo_projects->setCurrentIndex(m->Combo_projects->findText("Benchmark"));
    m->CurrentDocumentID = document;
    m->But_Disc_RefreshClick(); // warm-up: server caches
    // Timing a tree that shows less would time less.
    const int shown = nodeCount(m->DiscTree);
    if (shown != Messages || !f.dialogs.errors.isEmpty())
        benchFailed(QStringLiteral("%1 of %2 messages shown %3").arg(shown).arg(Messages).arg(f.dialogs.errors.join(' ')));

    const qint64 showCost = [&] { // a status query counts itself
        const qint64 a = questions(m);
        return questions(m) - a;
    }();
    const qint64 before = questions(m);
    m->But_Disc_RefreshClick();
    const qint64 statements = questions(m) - before - showCost;

    std::vector<double> ms;
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer t;
        t.start();
        m->But_Disc_RefreshClick();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    if (nodeCount(m->DiscTree) != shown || !f.dialogs.errors.isEmpty())
        benchFailed("a rebuild changed the tree: " + f.dialogs.errors.join(' '));

    std::printf("messages stored: %lld, nodes shown: %d, top level: %d\n",
                static_cast<long long>(f.db.scalar("select count(*) from req_messages").toLongLong()), shown,
                m->DiscTree->topLevelItemCount());
    std::printf("statements per But_Disc_RefreshClick: %lld\n", static_cast<long long>(statements));
    std::printf("But_Disc_RefreshClick over loopback, %d runs: min %.1f ms, median %.1f ms, max %.1f ms\n", Runs,
                ms.front(), ms[ms.size() / 2], ms.back());
    if (!f.dialogs.messages.isEmpty())
        std::printf("messages shown: %s\n", qPrintable(f.dialogs.messages.join(" | ")));
    return 0;
}
