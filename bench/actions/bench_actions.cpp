// Common actions through the main window's own handlers, over loopback TCP and through a proxy that
// adds a round trip, against a private server: for each, the statements it sends and the median
// wall time of several runs.
//
//   bench_actions [round trip in ms, default 30]
//
// Uses the test run's server when VELLUMARK_TEST_SERVER names one; otherwise starts its own in a
// temporary folder and stops it at the end.
#include "BenchClient.h"
#include "BenchProjects.h"
#include "BenchStats.h"
#include "ClientFixture.h"
#include "DelayProxy.h"
#include "PrivateServer.h"
#include "ProjectData.h"
#include "activity/TRecent_upd_form.h"
#include "app/TVellumark.h"
#include "discussions/TDisc_Entry_Form.h"
#include "documents/TForm_CreateRequirement.h"
#include "login/TLogin_Form.h"
#include "platform/Memory.h"
#include "platform/TimeZone.h"
#include "projects/TCreateProjectsForm.h"
#include "richview/RichEditor.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTreeWidget>
#include <cstdio>
#include <functional>
#include <optional>

namespace {
// Both run counts are odd, so the median is a time that was really measured and not the mean of
// two.
constexpr int Runs = 5;
constexpr int ReportRuns = 3;
constexpr int Messages = 40;    // on the selected document: 10 threads of 4
constexpr int SubDocuments = 50; // under the document that is deleted

// One row of the results. The two counts are the largest seen over the runs, while ms is the
// median, so they need not come from the same run.
struct Figure {
    QString action;
    qint64 statements = 0;
    qint64 roundTrips = -1; // through the proxy only
    double ms = 0;
};

// One benchmark step, driven by Bench::time() in the order prepare, run, fault. The counters are
// read right before and after run, so neither the setup nor the check adds to the figures.
struct Action {
    QString name;
    int runs = Runs;
    std::function<void()> prepare; // before each run, not timed
    std::function<void()> run;     // timed
    std::function<QString()> fault; // after each run: why the run did not do its work, or empty
    bool newSession = false;        // the run opens a new connection: its count starts at zero
};

// Holds one client and one set of projects for both links. What the first measurement adds, such
// as posted messages and created documents, is still there in the second, so the checks in
// actions() must allow for it.
class Bench {
public:
    // The order matters: the projects and users are written straight to the database before the
    // client starts, the port can be read only from a connection that is open, and seedHistory()
    // drives the main window, so it needs the login.
    Bench()
    {
        std::printf("Building the projects (2,000 documents in an outline, 500 with bodies for the report)...\n");
        std::fflush(stdout);
        BenchProjects::buildOutline(f.db, "Outline", 20, 100);
        BenchProjects::buildReportProject(f.db, "Report", 10);
        buildWork();
        f.addUser("BOB", "PW");
        f.addUser("CAROL", "PW");
        f.db.exec("update users set lastPollRequest = now() where UserName in ('BOB', 'CAROL')");
        f.start();
        f.writeSettings();
        if (!f.login("ADMIN", "ADMIN"))
            benchFailed("login failed");
        m = f.main();
        m->resize(964, 817);
        // Taken from the first, direct connection. measure() needs the real port as the target of
        // its proxy, and later logins may go to the proxy's port instead.
        serverPort = m->mySQLDatabase1.port();
        host = f.db.server().host;
        seedHistory();
    }

    // Runs the whole list over one link. The client must be logged in on entry, since the first
    // action begins by logging off, and it is logged in directly to the server again on return.
    QList<Figure> measure(double roundTripMs)
    {
        std::optional<DelayProxy> proxy;
        int port = serverPort;
        // With a round trip of 0 there is no proxy, the client uses the server's own port, and the
        // round trips of each figure stay at -1.
        if (roundTripMs > 0) {
            // Half the round trip, in microseconds: 30 ms gives 30 * 500 = 15,000, that is 15 ms
            // for each direction.
            proxy.emplace(serverPort, std::chrono::microseconds(qRound64(roundTripMs * 500)));
            port = proxy->port();
        }
        // Only written here; the open session still uses the old address. The login action, first
        // in the list, closes it and connects to the new one, so that action must stay first.
        f.writeSettings({}, host + ":" + QString::number(port));
        QList<Figure> out;
        for (const Action& a : actions()) {
            out << time(a, proxy ? &*proxy : nullptr);
            const Figure& r = out.last();
            const QString trips = r.roundTrips >= 0 ? QString(" %1 round trips").arg(r.roundTrips) : QString();
            std::printf("at %g ms: %s %lld statements%s %.0f ms\n", roundTripMs, qPrintable(r.action),
                        static_cast<long long>(r.statements), qPrintable(trips), r.ms);
            std::fflush(stdout);
        }
        // Back to the server itself before the proxy goes.
        logOff();
        // Called without an address, this undoes the proxy's port written above, which nobody will
        // listen on once the proxy is destroyed at the return.
        f.writeSettings();
        if (!f.login("ADMIN", "ADMIN"))
            benchFailed("login failed");
        return out;
    }

    ClientFixture f;

private:
    // Points to the main window that the fixture hands out; set in the constructor once the login
    // has succeeded.
    TVellumark* m = nullptr;
    int serverPort = 0;
    QString host;
    // Keys of the rows made by buildWork(). The checks compare subject with the client's
    // CurrentDocumentID to see that the right document was loaded.
    int work = 0, chapters = 0, subject = 0, other = 0;
    // Goes up with each use and is not reset between the two links, so inserted words and the
    // names of new documents, messages and projects do not repeat.
    int serial = 0;
    // A fixed seed makes the bodies of the deleted documents the same from one start of the
    // benchmark to the next, though they differ from run to run within it.
    QRandomGenerator random{20240702};

    // The project "Work" of five members: two documents of about 20 KB, one of them with a discussion.
    void buildWork()
    {
        ProjectData data(f.db);
        work = data.project("Work", "ADMIN", {"ADMIN", "BOB", "CAROL", "DAVE", "ERIN"});
        chapters = data.catagory(work, "Chapters");
        subject = data.document(chapters, 2, "Subject", 1);
        other = data.document(chapters, 2, "Other");
        // A generator of its own, hiding the member of the same name, so these two bodies do not
        // depend on how much buildDeletable() draws.
        QRandomGenerator random(20240701);
        for (const int id : {subject, other})
            f.db.exec("insert into req_objects (RequirementID, Document) values (:d, :b)",
                      {{"d", id}, {"b", BenchProjects::makeBody(random, 20'000, false)}});
        QSqlDatabase db = f.db.connection();
        // One transaction for the 80 inserts, so they are committed once and not one by one.
        db.transaction();
        QSqlQuery q(db);
        int parent = 0;
        for (int i = 0; i < Messages; ++i) {
            q.prepare("insert into req_messages (Subject, Name, msg, RequirementID, hash, ParentID, ProjectID) "
                      "values (:s, 'BOB', :b, :d, 0, :p, :pr)");
            q.bindValue(":s", QString("Message %1").arg(i + 1));
            q.bindValue(":b", QString("The text of message %1.\r\nA second line.").arg(i + 1));
            q.bindValue(":d", subject);
            // Messages 0, 4, 8 and so on start a thread with parent 0. The three after each are
            // all direct replies to it: 5, 6 and 7 hang on 4, not on one another.
            q.bindValue(":p", i % 4 == 0 ? 0 : parent);
            q.bindValue(":pr", work);
            if (!q.exec())
                qFatal("insert failed");
            // Must be read before q is prepared again for msg_state, as it belongs to the last
            // statement executed.
            const int id = q.lastInsertId().toInt();
            if (i % 4 == 0)
                parent = id;
            // Shown to ADMIN, half of them unread.
            q.prepare("insert into msg_state (RequirementID, msgID, username, state) values (:d, :m, 'ADMIN', :s)");
            q.bindValue(":d", subject);
            q.bindValue(":m", id);
            // Alternates between the states 1 (i even) and 2 (i odd), which gives 20 messages of
            // each.
            q.bindValue(":s", 1 + i % 2);
            if (!q.exec())
                qFatal("insert failed");
        }
        db.commit();
    }

    // A few earlier versions of the selected document, saved by the client itself.
    void seedHistory()
    {
        openProject("Work");
        for (int i = 0; i < 5; ++i) {
            // Moving away first makes the next line a real change of selection, so Subject is
            // loaded again each time before it is edited and saved.
            select("Other");
            select("Subject");
            changeBody();
            m->Save1->trigger();
        }
        if (!f.dialogs.errors.isEmpty())
            benchFailed("the saves failed: " + f.dialogs.errors.join(" | "));
    }

    void openProject(const QString& name)
    {
        // An unknown name gives index -1, which deselects the project; the check below then
        // reports it. That check also relies on the tree being filled by the time setCurrentIndex
        // returns.
        m->Combo_projects->setCurrentIndex(m->Combo_projects->findText(name));
        if (shownProject() != name)
            benchFailed("the project " + name + " did not open");
    }

    QString shownProject() const
    {
        // A tree without a root gives an empty string, which differs from every project name used
        // here, so callers treat it as "not open".
        return m->ProjectTree->rootNode() ? m->ProjectTree->rootNode()->text(0) : QString();
    }

    void select(const QString& caption)
    {
        OutlineNode* n = findNode(m->ProjectTree, caption);
        if (!n)
            benchFailed("no node " + caption);
        // Selecting the node that is already current changes nothing and would load nothing. That
        // is why the timed selections of Subject are prepared by selecting Other.
        m->ProjectTree->setCurrentItem(n);
    }

    void changeBody()
    {
        // A new cursor stands at the start of the document, so the word goes in front of the text.
        // Its number makes each body differ from the one saved before.
        QTextCursor c(m->RichEdit1->document());
        c.insertText(QString("word%1 ").arg(++serial));
    }

    void logOff()
    {
        m->Loggoff1Click();
        m->mySQLDatabase1.close(); // the next login connects afresh, as a program started anew does
    }

    // The Delete target: a document with SubDocuments sub-documents, every one with a small body.
    void buildDeletable()
    {
        ProjectData data(f.db);
        const int parent = data.document(chapters, 2, "Doomed");
        QStringList rows;
        for (int i = 0; i < SubDocuments; ++i)
            rows << QString("(3, %1, 'Doomed %2', 'ADMIN')").arg(parent).arg(i + 1);
        // One insert for all the rows: 50 documents of level 3 under the level 2 parent just made.
        f.db.exec("insert into requirements (Level, ParentID, RequirementName, Owner) values " + rows.join(','));
        // Gives the parent and its 50 children, 51 rows, the same body: makeBody runs once and the
        // select repeats its result for each document.
        f.db.exec("insert into req_objects (RequirementID, Document) select RequirementID, :b from requirements "
                  "where RequirementID = :p or ParentID = :q",
                  {{"b", BenchProjects::makeBody(random, 2'000, false)}, {"p", parent}, {"q", parent}});
        // The rows were written behind the client's back, so its tree must be read again before
        // the new node can be found and selected.
        m->refreshlist1Click();
        select("Doomed");
    }

    int count(const QString& sql) const { return f.db.scalar(sql).toInt(); }

    // The order is part of the design: login comes first to pick up the new address, and some
    // actions start from the project or document that an earlier one left open. Moving an action
    // may therefore need a change to its prepare step.
    QList<Action> actions()
    {
        QList<Action> list;
        list << Action{"login", Runs, [this] { logOff(); },
                       [this] { f.login("ADMIN", "ADMIN"); },
                       [this] {
                           // Three is the number of projects built by the constructor: Outline,
                           // Report and Work. Later runs add more, so the check is for at least
                           // that many.
                           return m->Combo_projects->count() >= 3 ? QString() : QString("no project list after login");
                       },
                       true};
        // Going to Work first makes the switch to Outline a real change of the combo box in every
        // run.
        list << Action{"open 2,000-document project", Runs, [this] { openProject("Work"); },
                       [this] { m->Combo_projects->setCurrentIndex(m->Combo_projects->findText("Outline")); },
                       [this] {
                           return shownProject() == "Outline" ? QString() : QString("the outline did not open");
                       }};
        // Makes the prepare step for a given tab. The tab is captured by value because the
        // returned function runs long after this call has ended. Work is reopened only if another
        // project is shown, as after the previous action.
        const auto selectWith = [this](QWidget* tab) {
            return [this, tab] {
                if (shownProject() != "Work")
                    openProject("Work");
                select("Other");
                // The tab is brought to the front while Other is selected, so the timed part holds
                // only the loading of Subject with that tab showing, not the change of tab.
                m->Tab_Control->setCurrentWidget(tab);
            };
        };
        const auto subjectShown = [this] {
            return m->CurrentDocumentID == subject && m->RichEdit1->isEnabled() ? QString()
                                                                                : QString("the document did not load");
        };
        list << Action{"select document (Discussion tab)", Runs, selectWith(m->Tab_Req_Discussions),
                       [this] { select("Subject"); },
                       [this, subjectShown] {
                           int nodes = 0;
                           for (QTreeWidgetItemIterator it(m->DiscTree); *it; ++it)
                               ++nodes;
                           // The iterator visits replies as well as thread starters, so 40
                           // messages count as 40. More are accepted because the message action
                           // posts to this same document, which the second link then finds.
                           return nodes >= Messages ? subjectShown() : QString("the discussion did not show");
                       }};
        list << Action{"select document (History tab)", Runs, selectWith(m->Tab_History),
                       [this] { select("Subject"); },
                       [this, subjectShown] {
                           return m->HistoryList->topLevelItemCount() > 0 ? subjectShown()
                                                                          : QString("the history did not show");
                       }};
        // Selects nothing itself: it edits the document left open by the previous action, which is
        // Subject. The word is typed in prepare, so only the save is timed.
        list << Action{"save (one word changed)", Runs,
                       [this] {
                           m->Tab_Control->setCurrentWidget(m->Tab_Details);
                           changeBody();
                       },
                       [this] { m->Save1->trigger(); },
                       [this] {
                           // The editor's modified flag, set by the edit in prepare, must be
                           // cleared by the save; a save that silently did nothing is caught by
                           // this even without an error box.
                           return !m->RichEdit1->isModified() && f.dialogs.errors.isEmpty()
                                      ? QString()
                                      : "the save failed: " + f.dialogs.errors.join(" | ");
                       }};
        list << Action{"create document", Runs,
                       [this] {
                           select("Subject");
                           // The form is opened and filled in outside the timing; the run is only
                           // the click that submits it. This works only because the trigger
                           // returns while the form is still open.
                           m->NewReq1->trigger();
                           TForm_CreateRequirement* form = f.windows->Form_CreateRequirement;
                           form->Edit1->setText(QString("Fresh %1").arg(++serial));
                           form->RichEdit1->addLine("A few words of a new document.", 0);
                       },
                       [this] { f.windows->Form_CreateRequirement->Button1->click(); },
                       [this] {
                           // A form still on screen means that it did not accept the input. time()
                           // clears the messages after each run, so one found here belongs to the
                           // current run.
                           return f.windows->Form_CreateRequirement->isVisible() || !f.dialogs.messages.isEmpty()
                                      ? "the document was not created: " + f.dialogs.messages.join(" | ")
                                      : QString();
                       }};
        list << Action{"post message", Runs,
                       [this] {
                           select("Subject");
                           m->Button4->click();
                           TDisc_Entry_Form* e = f.windows->Disc_Entry_Form;
                           e->Edit1->setText(QString("Posted %1").arg(++serial));
                           e->Memo1->setPlainText("A message posted by the benchmark.");
                       },
                       [this] { f.windows->Disc_Entry_Form->Button1->click(); },
                       [this] {
                           return f.windows->Disc_Entry_Form->isVisible() || !f.dialogs.messages.isEmpty()
                                      ? "the message was not posted: " + f.dialogs.messages.join(" | ")
                                      : QString();
                       }};
        // Hidden before each run, so that being visible afterwards proves that this run opened it.
        list << Action{"open Recent Updates", Runs, [this] { f.windows->Recent_upd_form->hide(); },
                       [this] { m->LastModified1Click(); },
                       [this] {
                           return f.windows->Recent_upd_form->isVisible() ? QString() : QString("not shown");
                       }};
        // The poll times are renewed before each run, since the actions before may have taken long
        // enough for the constructor's to grow old.
        list << Action{"presence tick", Runs,
                       [this] { f.db.exec("update users set lastPollRequest = now() where UserName in ('BOB', 'CAROL')"); }, [this] { m->Timer1Timer(); },
                       [this] {
                           return m->OnlineList->count() >= 3 ? QString() : QString("the online list is short");
                       }};
        list << Action{"delete document with 50 sub-documents", Runs,
                       [this] {
                           buildDeletable();
                           // Queues one "yes" for the question that the delete asks, so no run
                           // waits for a user.
                           f.dialogs.yesNoAnswers = {true};
                       },
                       [this] { m->Delete1->trigger(); },
                       [this] {
                           // The pattern covers the parent "Doomed" and its children "Doomed 1" to
                           // "Doomed 50", so a partial delete fails the check too.
                           return count("select count(*) from requirements where RequirementName like 'Doomed%'") == 0
                                      ? QString()
                                      : QString("the documents are still there");
                       }};
        list << Action{"create project (largest template)", Runs,
                       [this] {
                           m->BusPlan->trigger();
                           f.windows->CreateProjectsForm->Edit1->setText(QString("Plan %1").arg(++serial));
                           f.windows->CreateProjectsForm->Memo1->setPlainText("A business plan.");
                       },
                       [this] { f.windows->CreateProjectsForm->Button1->click(); },
                       [this] {
                           // serial was last raised in prepare, so it still gives the name of this
                           // run's project. The 11 nodes under the root show that the template's
                           // contents were created, not just an empty project.
                           return shownProject() == QString("Plan %1").arg(serial) &&
                                          m->ProjectTree->rootNode()->childCount() == 11
                                      ? QString()
                                      : QString("the project was not created and opened");
                       }};
        list << Action{"HTML report of 500 documents", ReportRuns,
                       [this] {
                           if (shownProject() != "Report")
                               openProject("Report");
                           // Without this a report left by an earlier run would pass the size
                           // check below; a missing file has size 0 and fails it.
                           QFile::remove(m->WorkDir + "vmarkTemp.html");
                       },
                       [this] { m->StructuredProjectDocument1Click(); },
                       [this] {
                           return QFileInfo(m->WorkDir + "vmarkTemp.html").size() > 1'000'000 &&
                                          f.dialogs.errors.isEmpty()
                                      ? QString()
                                      : "the report failed: " + f.dialogs.errors.join(" | ");
                       }};
        return list;
    }

    // Performs all runs of one action and condenses them to a figure. The first run that did not
    // do its work goes to benchFailed, so a fast failure is not reported as a good time.
    Figure time(const Action& a, const DelayProxy* proxy)
    {
        QList<double> ms;
        qint64 statements = 0, roundTrips = -1;
        for (int i = 0; i < a.runs; ++i) {
            a.prepare();
            // Read after prepare, whose statements must not count. If this reading gives 100 and
            // the run sends 7 statements, the next gives 108, and 108 - 100 - 1 = 7. A new session
            // starts from 0: 8 - 0 - 1 = 7.
            const qint64 before = a.newSession ? 0 : questions(m);
            // Taken after the statement count above, and read again before the one below, so the
            // round trips of those two readings stay out of the result.
            const qint64 tripsBefore = proxy ? proxy->roundTrips() : 0;
            QElapsedTimer t;
            t.start();
            a.run();
            ms << t.nsecsElapsed() / 1e6;
            if (proxy)
                roundTrips = std::max(roundTrips, proxy->roundTrips() - tripsBefore);
            statements = std::max(statements, questions(m) - before - 1); // the reading counts itself
            if (const QString why = a.fault(); !why.isEmpty())
                benchFailed(a.name + ": " + why);
            // Only the messages are dropped here. The error boxes are kept, so one that no check
            // looked at still fails the benchmark at the end of main().
            f.dialogs.messages.clear();
        }
        return {a.name, statements, roundTrips, median(ms)};
    }
};
} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform says at every window shown that it cannot raise it.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (!text.startsWith(QLatin1String("This plugin does not support")))
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
    });
    pinLocalTimeZone();     // as the client's main() does
    tuneMemoryAllocator(); // likewise
    // Must come before QApplication, which picks its platform when constructed. A value set by the
    // caller is left alone.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Declared before the bench, so it is destroyed after it and the server outlives the client's
    // connections.
    PrivateServer server;
    // Text that is not a number gives 0, and the second measurement then also runs without a
    // proxy.
    const double roundTripMs = argc > 1 ? QByteArray(argv[1]).toDouble() : 30.0;

    Bench bench;
    // Both calls go through the same list of actions, so equal positions in the two results belong
    // to the same action; the table below relies on this.
    const QList<Figure> loopback = bench.measure(0);
    const QList<Figure> remote = bench.measure(roundTripMs);

    const QString remoteHeading = QString("at %1 ms").arg(roundTripMs);
    std::printf("\n%-40s %10s %11s %12s %12s\n", "action", "statements", "round trips", "at 0 ms",
                qPrintable(remoteHeading));
    for (int i = 0; i < loopback.size(); ++i) {
        // A count that differs between the two links is shown as both.
        const QString statements = loopback[i].statements == remote[i].statements
                                       ? QString::number(remote[i].statements)
                                       : QString("%1/%2").arg(loopback[i].statements).arg(remote[i].statements);
        // The round trips come from the second measurement, as the first has no proxy to count
        // them. Counts of 12 and 14 statements would appear as "12/14".
        std::printf("%-40s %10s %11lld %9.0f ms %9.0f ms\n", qPrintable(loopback[i].action), qPrintable(statements),
                    static_cast<long long>(remote[i].roundTrips), loopback[i].ms, remote[i].ms);
    }
    if (!bench.f.dialogs.errors.isEmpty())
        benchFailed("errors shown: " + bench.f.dialogs.errors.join(" | "));
    return 0;
}
