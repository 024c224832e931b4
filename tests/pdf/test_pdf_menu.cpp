// The PDF menu items in the main window: the save dialog, the editor's pending changes, the
// progress box and its Cancel, a failed write, and the rights to export.
#include "ClientFixture.h"
#include "OutlineFind.h"
#include "PdfTools.h"
#include "ProjectData.h"
#include "app/TVellumark.h"
#include "documents/PdfCommands.h"
#include "richview/BodyFormat.h"
#include "richview/RichEditor.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <sys/resource.h>

using namespace PdfTools;

namespace {
// Runs the two PDF export commands of the main window against a test database and a temporary
// directory, then checks the files, the status line and the recorded dialogs. Each test builds its
// own Site, which stores a small project, and gets the window from open(). File names, answers and
// the point of cancelling are set on the scripted dialogs before trigger(), because the results
// are checked as soon as it returns. The written PDF is read back as page count, text and JSON and
// compared with what the project holds.
QByteArray body(const QString& text)
{
    Body b;
    BodyParagraph p;
    p.items.append({BodyItem::Kind::Text, 0, text, -1});
    b.paragraphs.append(p);
    return BodyWriter::write(b);
}

// A file that cannot be opened gives the same empty array as an empty file, so a comparison proves
// the file exists only when the expected content is not empty.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Files larger than `bytes` cannot be written while it lives, as on a full disk.
class FileSizeLimit {
public:
    // The limit holds for the whole process, so keep the object's scope down to the operation
    // under test.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        // By default SIGXFSZ ends the process when a write passes the limit. Once it is ignored,
        // the write fails with an error the program can report, so this has to come before the
        // limit is lowered.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        // The hard limit keeps its old value: an unprivileged process that lowered it could not
        // raise it again in the destructor.
        rlimit limit{bytes, m_old.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // The limit goes back before the handler, so no write can meet the low limit with the
        // default signal action in force.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_old{};
    void (*m_handler)(int) = nullptr;
};

struct Site {
    ClientFixture f;
    // Built from f.db, so it must stay declared after the fixture.
    ProjectData data{f.db};
    int project = 0;
    QTemporaryDir out;

    Site()
    {
        project = data.project("Plan", "ADMIN", {"ADMIN"});
        const int scope = data.catagory(project, "Scope");
        store(data.document(scope, 2, "Goals"), "Reach the coast.");
        const int routes = data.document(scope, 2, "Routes");
        store(routes, "Along the river.");
        store(data.document(routes, 3, "Fords"), "Three fords.");
        // A category without documents. One project, two categories and three documents give six
        // outline nodes, while the progress box counts to 3, the number of documents.
        data.catagory(project, "Later");
    }
    void store(int document, const QString& text) const
    {
        f.db.exec("insert into req_objects (RequirementID, Document) values (:d, :b)",
                  {{"d", document}, {"b", body(text)}});
    }
    // The program is started and its settings written before the login. A refused login gives
    // nullptr, which every caller checks before using the window.
    TVellumark* open(const QString& user = "ADMIN", const QString& password = "ADMIN")
    {
        f.start();
        f.writeSettings();
        if (!f.login(user, password))
            return nullptr;
        TVellumark* m = f.main();
        // Changing the index opens the project, as a choice by the user would; the tests rely on
        // it being open when this returns.
        m->Combo_projects->setCurrentIndex(m->Combo_projects->findText("Plan"));
        return m;
    }
    QString path(const QString& name) const { return out.filePath(name); }
};
} // namespace

// Qt Test runs the private slots in the order they are declared. Each one has its own Site, so
// none depends on what an earlier one left behind.
class TestPdfMenu : public QObject {
    Q_OBJECT
private slots:
    void itemsInTheMenus();
    void documentWithPendingChanges();
    void projectWithProgress();
    void cancelledExportLeavesNoFile();
    void failedWriteKeepsTheOldFile();
    void onlyMembersExport();
};

void TestPdfMenu::itemsInTheMenus()
{
    Site s;
    TVellumark* m = s.open();
    QVERIFY(m);
    QVERIFY(m->FileMenu->actions().contains(m->Pdf->ExportPdf1));
    QCOMPARE(m->Pdf->ExportPdf1->text(), QString("Export as PDF..."));
    QVERIFY(m->Reports1->actions().contains(m->Pdf->ProjectDocumentPdf1));
    QCOMPARE(m->Pdf->ProjectDocumentPdf1->text(), QString("Project Document as PDF..."));
    // Like the other document items, enabled only while a document is shown.
    QVERIFY(!m->Pdf->ExportPdf1->isEnabled());
    m->ProjectTree->setCurrentItem(findNode(m->ProjectTree, "Goals"));
    QVERIFY(m->Pdf->ExportPdf1->isEnabled());
    m->ProjectTree->setCurrentItem(m->ProjectTree->rootNode());
    QVERIFY(!m->Pdf->ExportPdf1->isEnabled());
    QCOMPARE(s.f.dialogs.unexpected, QStringList());
}

void TestPdfMenu::documentWithPendingChanges()
{
    Site s;
    TVellumark* m = s.open();
    QVERIFY(m);
    m->ProjectTree->setCurrentItem(findNode(m->ProjectTree, "Goals"));
    // The cursor goes to the end first, so that the new text follows the stored sentence and the
    // two can be searched for as one phrase.
    m->RichEdit1->moveCursor(QTextCursor::End);
    m->RichEdit1->insertPlainText(" Then the islands.");
    QVERIFY(m->RichEdit1->document()->isModified());

    s.f.dialogs.fileNames << s.path("goals"); // typed without extension
    m->Pdf->ExportPdf1->trigger();
    QVERIFY2(s.f.dialogs.messages.isEmpty(), qPrintable(s.f.dialogs.messages.join('\n')));
    const Dialogs::SaveFileRequest request = s.f.dialogs.saveRequests.last();
    QCOMPARE(request.caption, QString("Export as PDF"));
    QCOMPARE(request.filter, QString("PDF files (*.pdf)"));
    QCOMPARE(request.defaultSuffix, QString("pdf"));
    QVERIFY(request.confirmOverwrite);
    const QString pdf = s.path("goals.pdf");
    QCOMPARE(pageCount(pdf), 1);
    // simplified() turns line breaks and runs of spaces into single spaces, so a phrase is found
    // even where the page wraps it.
    const QString all = text(pdf).simplified();
    QVERIFY(all.contains("Goals"));
    // The second sentence is so far only in the editor, so finding it shows that the export takes
    // the pending text and not just the stored body.
    QVERIFY2(all.contains("Reach the coast. Then the islands."), qPrintable(all));
    QVERIFY(all.contains("Page 1 of 1"));
    QCOMPARE(m->StatusPanel0->text(), "PDF written (1 page): " + QDir::toNativeSeparators(pdf));

    // The change is still the editor's to save, as after any export.
    QVERIFY(m->RichEdit1->document()->isModified());
    // Leaving Goals is what saves the edit; the query below would find the old body without this
    // step.
    m->ProjectTree->setCurrentItem(findNode(m->ProjectTree, "Routes"));
    Body stored;
    QVERIFY(BodyReader::read(s.f.db
                                 .scalar("select Document from req_objects where RequirementID = "
                                         "(select RequirementID from requirements where RequirementName = 'Goals')")
                                 .toByteArray(),
                             stored));
    QCOMPARE(stored.paragraphs[0].items[0].text, QString("Reach the coast. Then the islands."));
    QCOMPARE(s.f.dialogs.unexpected, QStringList());
}

void TestPdfMenu::projectWithProgress()
{
    Site s;
    TVellumark* m = s.open();
    QVERIFY(m);
    s.f.dialogs.fileNames << s.path("plan.pdf");
    m->Pdf->ProjectDocumentPdf1->trigger();
    QVERIFY2(s.f.dialogs.messages.isEmpty(), qPrintable(s.f.dialogs.messages.join('\n')));
    QCOMPARE(s.f.dialogs.saveRequests.last().caption, QString("Project Document as PDF"));

    QCOMPARE(s.f.dialogs.progressShown.size(), 1);
    const ScriptedDialogs::ProgressShown& box = s.f.dialogs.progressShown[0];
    QCOMPARE(box.caption, QString("Project Document as PDF"));
    QCOMPARE(box.label, QString("Writing Plan as PDF..."));
    // One step for each document: Goals, Routes and Fords. The recorded values must run from 0 to
    // 3, so the box ends full.
    QCOMPARE(box.maximum, 3);
    QCOMPARE(box.values.first(), 0);
    QCOMPARE(box.values.last(), 3);

    const QString pdf = s.path("plan.pdf");
    const int pages = pageCount(pdf);
    QCOMPARE(m->StatusPanel0->text(),
             QString("PDF written (%1 pages): %2").arg(pages).arg(QDir::toNativeSeparators(pdf)));
    const QString all = text(pdf).simplified();
    for (const char* expected :
         {"Made on", "by ADMIN", "Contents", "Reach the coast.", "Along the river.", "Three fords."})
        QVERIFY2(all.contains(expected), expected);
    // One bookmark per node of the window's outline, the project's included.
    int nodes = 0;
    // nextNode() walks the tree in outline order and gives null after the last node, which ends
    // the count.
    for (OutlineNode* n = m->ProjectTree->rootNode(); n; n = OutlineTree::nextNode(n))
        ++nodes;
    int bookmarks = 0;
    // A std::function, because the lambda calls itself for the children. An entry without "kids"
    // gives an empty array, and the recursion stops there.
    std::function<void(const QJsonArray&)> count = [&](const QJsonArray& items) {
        for (const QJsonValue& v : items) {
            ++bookmarks;
            count(v.toObject()["kids"].toArray());
        }
    };
    count(json(pdf)["outlines"].toArray());
    QCOMPARE(bookmarks, nodes);
    QCOMPARE(s.f.dialogs.unexpected, QStringList());
}

void TestPdfMenu::cancelledExportLeavesNoFile()
{
    Site s;
    TVellumark* m = s.open();
    QVERIFY(m);
    s.f.dialogs.fileNames << s.path("plan.pdf");
    s.f.dialogs.cancelProgressAt = 1;
    m->Pdf->ProjectDocumentPdf1->trigger();
    QVERIFY2(s.f.dialogs.messages.isEmpty(), qPrintable(s.f.dialogs.messages.join('\n')));
    // A value of at least 1 shows that the export was under way when it was cancelled, not refused
    // at the start.
    QVERIFY(s.f.dialogs.progressShown[0].values.last() >= 1);
    // Hidden files are listed too, so a temporary file left behind under a dotted name would also
    // fail the test.
    QCOMPARE(QDir(s.out.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(m->StatusPanel0->text(), QString("The PDF was cancelled; no file was written."));
    QCOMPARE(s.f.dialogs.unexpected, QStringList());
}

void TestPdfMenu::failedWriteKeepsTheOldFile()
{
    Site s;
    TVellumark* m = s.open();
    QVERIFY(m);
    const QString pdf = s.path("plan.pdf");
    {
        // The inner block closes the file, so its content is on disk before the export starts.
        QFile old(pdf);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the old file");
    }
    s.f.dialogs.fileNames << pdf;
    s.f.dialogs.yesNoAnswers << true; // replace it
    {
        // 2000 bytes are too few for this project's PDF, so the write breaks off. The block ends
        // the limit before the checks and the teardown.
        FileSizeLimit full(2000);
        m->Pdf->ProjectDocumentPdf1->trigger();
    }
    QCOMPARE(s.f.dialogs.messages.first(), QString("plan.pdf already exists.\nDo you want to replace it?"));
    // The end of the message is the system's own text for the error that a write over the limit
    // returns.
    QCOMPARE(s.f.dialogs.takeErrors(),
             QStringList({"The PDF could not be written to " + QDir::toNativeSeparators(pdf) + ": File too large"}));
    QCOMPARE(readFile(pdf), QByteArray("the old file"));
    // Just the old file may remain, with no partial or temporary file beside it.
    QCOMPARE(QDir(s.out.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"plan.pdf"}));
    QCOMPARE(m->StatusPanel0->text(), QString("Ready"));
    QCOMPARE(s.f.dialogs.unexpected, QStringList());
}

void TestPdfMenu::onlyMembersExport()
{
    Site s;
    s.f.addUser("MARA", "pw");
    // Membership has to exist before the login, because the test needs MARA to open the project
    // first and lose the right afterwards.
    s.data.member(s.project, "MARA");
    TVellumark* m = s.open("MARA", "pw");
    QVERIFY(m);
    QCOMPARE(m->CurrentProjectID, s.project);
    // Taken out of the project while it is open: the export asks the database, not the window.
    s.f.db.exec("delete from projectmembers where UserName = 'MARA'");
    m->Pdf->ProjectDocumentPdf1->trigger();
    QCOMPARE(s.f.dialogs.messages, QStringList({"You are not a member of the project Plan, so you cannot export it."}));
    // The refusal comes before the save dialog, so the user is not asked for a name in vain.
    QVERIFY(s.f.dialogs.saveRequests.isEmpty());
    QCOMPARE(s.f.dialogs.unexpected, QStringList());
}

QTEST_MAIN(TestPdfMenu)
#include "test_pdf_menu.moc"
