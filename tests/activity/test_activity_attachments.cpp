// Attachments: the tab, adding web addresses and files through the attachment window, deleting
// with the document's flag, and what a double click hands to the desktop.
#include "ClientFixture.h"
#include "OutlineFind.h"
#include "ProjectData.h"
#include "activity/AttachmentOpening.h"
#include "activity/TDialog_attach.h"
#include "app/TVellumark.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

namespace {
// One project, "Plan", with one category and the documents Alpha and Beta. The constructor writes
// these before open() starts the client. attach(), flag() and rows() go straight to the database,
// so a test can compare what the client shows with what is stored, or act as another workstation.
struct Site {
    ClientFixture f;
    // Built from f.db, so f must stay declared above it: members are initialised in the order of
    // their declaration.
    ProjectData data{f.db};
    int project = 0, catagory = 0, doc = 0, other = 0;

    Site()
    {
        project = data.project("Plan", "ADMIN", {"ADMIN"});
        catagory = data.catagory(project, "Chapters");
        doc = data.document(catagory, 2, "Alpha");
        other = data.document(catagory, 2, "Beta");
    }

    // Logged in, the project open and Alpha shown with the Attachments tab in front.
    TVellumark* open()
    {
        f.start();
        f.writeSettings();
        // QVERIFY returns without a value and so cannot stand in a function that returns a
        // pointer. A failed login comes back as null, and the test's own QVERIFY(m) ends it.
        if (!f.login("ADMIN", "ADMIN"))
            return nullptr;
        TVellumark* m = f.main();
        m->Combo_projects->setCurrentIndex(m->Combo_projects->findText("Plan"));
        // The tab comes to the front before Alpha is selected, so the selection fills the list.
        // With another tab in front a selection leaves the list as it was, as tabAndMenu() shows.
        m->Tab_Control->setCurrentWidget(m->Tab_Attachments);
        select(m, "Alpha");
        return m;
    }

    // A missing node marks the test as failed, but QVERIFY2 returns only from select(), and the
    // caller runs on.
    static void select(TVellumark* m, const QString& caption)
    {
        OutlineNode* n = findNode(m->ProjectTree, caption);
        QVERIFY2(n, qPrintable(caption));
        m->ProjectTree->setCurrentItem(n);
    }

    // Stores a row without the client's knowledge and returns its AttachID. BOB and the fixed date
    // tell these rows from those the client adds, which carry ADMIN and the current date.
    int attach(int document, const QString& link, int kind) const
    {
        f.db.exec("insert into attachments (RequirementID, Link, Description, Owner, Created, FileType) "
                  "values (:d, :l, 'desc', 'BOB', '2024-03-05', :k)",
                  {{"d", document}, {"l", link}, {"k", kind}});
        // The rule the client must keep: a document with attachments has Attachments = 1. The
        // deletion test starts from this state.
        f.db.exec("update requirements set Attachments = 1 where RequirementID = :d", {{"d", document}});
        // last_insert_id() belongs to the connection, so it has to be asked through the same one
        // as the insert. The update between them creates no number and leaves it unchanged.
        return f.db.scalar("select last_insert_id()").toInt();
    }

    int flag(int document) const
    {
        return f.db.scalar("select Attachments from requirements where RequirementID = :d", {{"d", document}}).toInt();
    }

    QStringList rows() const
    {
        QStringList out;
        QSqlQuery q(f.db.connection());
        q.exec("select RequirementID, Link, Description, Owner, Created, FileType from attachments order by AttachID");
        while (q.next())
            out << QString("%1|%2|%3|%4|%5|%6")
                       .arg(q.value(0).toInt())
                       .arg(q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                            q.value(4).toDate().toString(Qt::ISODate))
                       .arg(q.value(5).toInt());
        return out;
    }
};

// Each line of the list: its texts and whether it shows the web or the file picture.
QStringList listLines(const TVellumark* m)
{
    QStringList out;
    for (int i = 0; i < m->ListView1->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = m->ListView1->topLevelItem(i);
        QStringList texts;
        // The five columns are reference, description, created, owner and AttachID.
        for (int c = 0; c < 5; ++c)
            texts << item->text(c);
        // QIcon has no comparison, so both sides are drawn at the same size and compared as
        // images.
        const QImage picture = item->icon(0).pixmap(16).toImage();
        const bool web = picture == m->ImageList1.pixmap(OutlineImage::AttachmentUrl).toImage();
        const bool file = picture == m->ImageList1.pixmap(OutlineImage::AttachmentFile).toImage();
        // A picture that is neither of the two gives [?], which no expected line contains, so a
        // missing picture fails the comparison too.
        out << texts.join('|') + (web ? " [web]" : file ? " [file]" : " [?]");
    }
    return out;
}

// Sends real mouse events to the viewport, so the widget's own double-click signal is tested and
// not just the handler. An item scrolled out of view has no usable position, hence scrollToItem()
// first.
void doubleClick(QTreeWidget* list, QTreeWidgetItem* item)
{
    list->scrollToItem(item);
    const QRect r = list->visualItemRect(item);
    // The first click of a double click selects the item, so it is sent separately before the
    // double click.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

// The list shows dates in the system's short format, while rows() gives ISO dates. Expected list
// lines use this text, expected rows the ISO one.
QString today()
{
    return QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
}
} // namespace

// Each test builds its own Site and logs in through it, so none depends on the order in which they
// run.
class TestAttachments : public QObject {
    Q_OBJECT
private slots:
    void tabAndMenu();
    void addWebAddressAndFile();
    void deleteSetsFlagFromServer();
    void refusedAndFailedAdds();
    void opening();
};

void TestAttachments::tabAndMenu()
{
    Site s;
    s.attach(s.doc, "http://example.org", 0);
    s.attach(s.doc, "/srv/docs/plan.odt", 1);
    // Kind 7 is neither 0 nor 1. The line expected below has the file picture, so an unknown kind
    // is shown as a file and not as a web address.
    s.attach(s.doc, "/srv/docs/odd", 7);
    s.attach(s.other, "http://elsewhere.org", 0);
    TVellumark* m = s.open();
    QVERIFY(m);

    QStringList header;
    // Puts text and width together: "Reference:" with 250 pixels becomes "Reference: 250". The
    // fifth column gives its text alone, as its width is not part of the check.
    for (int c = 0; c < m->ListView1->columnCount(); ++c)
        header << m->ListView1->headerItem()->text(c) +
                      (c < 4 ? " " + QString::number(m->ListView1->columnWidth(c)) : "");
    QCOMPARE(header, (QStringList{"Reference: 250", "Description: 150", "Created: 70", "Owner: 130", "AttachID"}));
    QStringList menu;
    for (QAction* a : m->AttachmentsPopup->actions())
        menu << (a->isSeparator() ? "-" : a->text() + (a->isEnabled() ? "" : " (greyed)"));
    QCOMPARE(menu, (QStringList{"Add URL", "Add File", "Add Text (greyed)", "Edit (greyed)", "-", "Delete"}));

    const QString date = QLocale::system().toString(QDate(2024, 3, 5), QLocale::ShortFormat);
    // Alpha's three rows were inserted one after the other, before Beta's, so their numbers are
    // first, first + 1 and first + 2.
    const int first = s.f.db.scalar("select min(AttachID) from attachments").toInt();
    QCOMPARE(listLines(m), (QStringList{QString("http://example.org|desc|%1|BOB|%2 [web]").arg(date).arg(first),
                                        QString("/srv/docs/plan.odt|desc|%1|BOB|%2 [file]").arg(date).arg(first + 1),
                                        QString("/srv/docs/odd|desc|%1|BOB|%2 [file]").arg(date).arg(first + 2)}));

    // Showing the tab reads the list of the document in the panel.
    m->Tab_Control->setCurrentWidget(m->Tab_Details);
    Site::select(m, "Beta");
    // Beta is selected but the Details tab is in front, so the list still holds Alpha's three
    // lines. The next line brings the tab forward, and that reads Beta's single one.
    QCOMPARE(m->ListView1->topLevelItemCount(), 3);
    m->Tab_Control->setCurrentWidget(m->Tab_Attachments);
    QCOMPARE(listLines(m).size(), 1);
    QVERIFY(listLines(m).first().startsWith("http://elsewhere.org|"));
    QVERIFY(s.f.dialogs.messages.isEmpty());
}

void TestAttachments::addWebAddressAndFile()
{
    Site s;
    TVellumark* m = s.open();
    QVERIFY(m);
    // The same window object serves both kinds of attachment. Each opening has to set button,
    // labels, fields and AttachKind anew, or values from the last use would show. That is why the
    // empty Edit1 is checked after Add File.
    TDialog_attach* d = s.f.windows->Dialog_attach;

    m->AddReference1->trigger();
    QVERIFY(d->isVisible());
    QVERIFY(!d->Button3->isVisibleTo(d));
    QCOMPARE(d->AttachKind, 0);
    QCOMPARE(d->Button1->text(), QString("Add Site"));
    QCOMPARE(d->Label2->text(), QString("Website URL:"));
    QCOMPARE(d->Edit1->text(), QString("http://"));
    QCOMPARE(d->Edit2->text(), QString("Website"));
    // A backslash, quotes, an ampersand and an accented letter must reach the table unchanged.
    // Only a file's path has its backslashes turned into slashes, so the one in this address has
    // to survive.
    const QString url = QString::fromUtf8("http://example.org/a\\b?q=\"x\"&r=\u00e9");
    d->Edit1->setText(url);
    // The single quotes would end the text early if the insert were put together from strings.
    d->Edit2->setText(QString::fromUtf8("Caf\u00e9 'site'"));
    d->Button1->click();
    QVERIFY(!d->isVisible());

    m->AddFile1->trigger();
    QVERIFY(d->Button3->isVisibleTo(d));
    QCOMPARE(d->AttachKind, 1);
    QCOMPARE(d->Button1->text(), QString("Add File"));
    QCOMPARE(d->Label2->text(), QString("Document: (path\\filename.ext)"));
    QVERIFY(d->Edit1->text().isEmpty());
    QCOMPARE(d->Edit2->text(), QString("Document"));
    // The answer must be queued before the click, because the click returns only when the file
    // question has been answered.
    s.f.dialogs.fileNames << "C:\\Shared\\Plans\\plan v2.doc";
    d->Button3->click();
    // The field keeps the path as chosen. The backslashes become slashes on storing:
    // C:\Shared\Plans\plan v2.doc is read back below as C:/Shared/Plans/plan v2.doc.
    QCOMPARE(d->Edit1->text(), QString("C:\\Shared\\Plans\\plan v2.doc"));
    d->Button1->click();

    const QString iso = QDate::currentDate().toString(Qt::ISODate);
    QCOMPARE(s.rows(),
             (QStringList{QString::fromUtf8("%1|%2|Caf\u00e9 'site'|ADMIN|%3|0").arg(s.doc).arg(url, iso),
                          QString("%1|C:/Shared/Plans/plan v2.doc|Document|ADMIN|%2|1").arg(s.doc).arg(iso)}));
    QCOMPARE(s.flag(s.doc), 1);
    // Both lines were added to the list without reading it again, so the last column says NEW
    // where the number would stand.
    QCOMPARE(listLines(m),
             (QStringList{QString::fromUtf8("%1|Caf\u00e9 'site'|%2|ADMIN|NEW [web]").arg(url, today()),
                          QString("C:/Shared/Plans/plan v2.doc|Document|%1|ADMIN|NEW [file]").arg(today())}));

    // A line added now has no number yet and cannot be deleted; read again it can.
    m->ListView1->setCurrentItem(m->ListView1->topLevelItem(1));
    // No answer is queued, and messages is still empty at the end of the test, so the user is not
    // even asked about a line marked NEW.
    m->Delete2->trigger();
    QCOMPARE(s.rows().size(), 2);
    // Reads the list from the database again, which replaces NEW with the stored number that a
    // deletion needs.
    m->AttachmentsShow();
    const int last = s.f.db.scalar("select max(AttachID) from attachments").toInt();
    QCOMPARE(m->ListView1->topLevelItem(1)->text(4), QString::number(last));
    QCOMPARE(m->ListView1->topLevelItem(1)->text(2), today());
    QVERIFY(s.f.dialogs.unexpected.isEmpty());
    QVERIFY(s.f.dialogs.messages.isEmpty());
}

void TestAttachments::deleteSetsFlagFromServer()
{
    Site s;
    s.attach(s.doc, "http://one.org", 0);
    s.attach(s.doc, "http://two.org", 0);
    TVellumark* m = s.open();
    QVERIFY(m);

    // Nothing selected, or the answer No: nothing happens.
    m->ListView1->clearSelection();
    m->Delete2->trigger();
    s.f.dialogs.yesNoAnswers << false;
    m->ListView1->setCurrentItem(m->ListView1->topLevelItem(0));
    m->Delete2->trigger();
    QCOMPARE(s.rows().size(), 2);

    // One of two: the flag stays.
    s.f.dialogs.yesNoAnswers << true;
    // The answer No left the first line selected, so this deletes that line without selecting it
    // again.
    m->Delete2->trigger();
    // Three deletions were triggered but only two questions asked: the one with nothing selected
    // ended before the question.
    QCOMPARE(s.f.dialogs.messages, QStringList(2, "Are you sure you want to delete this Attachment?"));
    QCOMPARE(s.rows().size(), 1);
    QCOMPARE(m->ListView1->topLevelItemCount(), 1);
    QCOMPARE(s.flag(s.doc), 1);

    // The list's last item, while another workstation has added one meanwhile: the flag stays.
    s.attach(s.doc, "http://three.org", 0);
    m->ListView1->setCurrentItem(m->ListView1->topLevelItem(0));
    s.f.dialogs.yesNoAnswers << true;
    m->Delete2->trigger();
    // The list had one line and the table two rows. Now the list has none and the table one, so a
    // flag worked out from the list would wrongly be 0.
    QCOMPARE(m->ListView1->topLevelItemCount(), 0);
    QCOMPARE(s.flag(s.doc), 1);

    // The document's last one: the flag goes to 0.
    m->AttachmentsShow();
    // The row added from outside is in the list only since AttachmentsShow(). Without that call
    // there would be no item 0 to select.
    m->ListView1->setCurrentItem(m->ListView1->topLevelItem(0));
    s.f.dialogs.yesNoAnswers << true;
    m->Delete2->trigger();
    QVERIFY(s.rows().isEmpty());
    QCOMPARE(s.flag(s.doc), 0);
    QVERIFY(s.f.dialogs.unexpected.isEmpty());
}

void TestAttachments::refusedAndFailedAdds()
{
    Site s;
    TVellumark* m = s.open();
    QVERIFY(m);
    TDialog_attach* d = s.f.windows->Dialog_attach;

    // The window stays open while the user selects the category: no document is shown any more.
    m->AddReference1->trigger();
    d->Edit1->setText("http://example.org");
    Site::select(m, "  ...Chapters");
    // The submit goes by the document shown now, not the one shown when the window was opened. The
    // window keeps its text, so the user can select a document and press the button again, as the
    // next step does.
    d->Button1->click();
    QCOMPARE(s.f.dialogs.messages, QStringList{"Select a document first."});
    QVERIFY(d->isVisible());
    QVERIFY(s.rows().isEmpty());

    // A refused insert adds no line and sets no flag.
    Site::select(m, "Alpha");
    // The trigger makes the server refuse each insert with a text of its own, which must reach the
    // user unchanged.
    s.f.db.exec("create trigger refuse_attachment before insert on attachments for each row "
                "signal sqlstate '45000' set message_text = 'Attachments are closed'");
    d->Button1->click();
    QCOMPARE(s.f.dialogs.takeErrors(), QStringList{"Attachments are closed"});
    QCOMPARE(m->ListView1->topLevelItemCount(), 0);
    // The flag must not be left at 1 when the insert fails, or the document would claim an
    // attachment it does not have.
    QCOMPARE(s.flag(s.doc), 0);
    QVERIFY(d->isVisible());

    // After Log Off the window is gone, and a submit from it stores nothing.
    s.f.db.exec("drop trigger refuse_attachment");
    // The trigger had to be dropped before this. While it stood, the insert would have been
    // refused anyway, and an empty table would prove nothing about logging off.
    m->Loggoff1Click();
    QVERIFY(!d->isVisible());
    // The handler is called directly, since the hidden window offers no button to press.
    d->Button1Click();
    QCOMPARE(s.f.dialogs.messages.last(), QString("Select a document first."));
    QVERIFY(s.rows().isEmpty());
}

// Runs a table of references, each stored as an attachment of Alpha and then double-clicked. Web
// references must have an http, https or mailto scheme; files open directly or after a question,
// depending on their name.
void TestAttachments::opening()
{
    Site s;
    QTemporaryDir files;
    auto touch = [&](const QString& name) {
        QFile f(files.filePath(name));
        // The lambda returns a string, so QVERIFY cannot be used in it; qFatal ends the run
        // instead.
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot create %s", qPrintable(f.fileName()));
        return files.filePath(name);
    };
    const QString text = touch("notes & plans.txt");
    const QString script = touch("setup.sh");
    // Windows ignores dots and spaces at the end of a file name, so this still names an .exe and
    // has to bring up the question.
    const QString program = touch("tool.exe. ");
    // The mixed case shows that the ending is compared without regard to case.
    const QString image = touch("Drivers.VHDX");
    struct Case {
        const char* name;
        int kind;
        QString reference;
        // Opens goes straight to the desktop. AsksNo and AsksYes bring up the question and give
        // that answer. Refused shows a message and offers no choice.
        enum { Opens, AsksNo, AsksYes, Refused } outcome;
        QString opened; // what the desktop gets
    };
    // A relative file reference is resolved against the current directory. "-rf" therefore reaches
    // the desktop as a file URL and cannot be taken for a command option.
    const QString cwd = QDir::currentPath();
    const QList<Case> cases{
        {"http address", 0, "http://example.org/a b?x=1", Case::Opens, "http://example.org/a%20b?x=1"},
        {"https, any case", 0, "HTTPS://Example.org/", Case::Opens, "https://example.org/"},
        {"mail address", 0, "mailto:bob@example.org", Case::Opens, "mailto:bob@example.org"},
        {"program path stored as a web address", 0, "C:/Windows/System32/cmd.exe", Case::Refused, {}},
        {"local program as a web address", 0, "/usr/bin/xterm", Case::Refused, {}},
        {"script scheme", 0, "javascript:alert(1)", Case::Refused, {}},
        {"file scheme as a web address", 0, "file:///etc/passwd", Case::Refused, {}},
        {"leading dash as a web address", 0, "-e /bin/sh", Case::Refused, {}},
        {"document file", 1, text, Case::Opens, QUrl::fromLocalFile(text).toString(QUrl::FullyEncoded)},
        {"script file, answered No", 1, script, Case::AsksNo, {}},
        {"script file, answered Yes", 1, script, Case::AsksYes,
         QUrl::fromLocalFile(script).toString(QUrl::FullyEncoded)},
        {"program with trailing dot", 1, program, Case::AsksNo, {}},
        {"disk image", 1, image, Case::AsksNo, {}},
        {"leading dash", 1, "-rf", Case::Opens, QUrl::fromLocalFile(cwd + "/-rf").toString(QUrl::FullyEncoded)},
    };
    // Stored in table order before the client reads them, so list item i belongs to cases[i]. The
    // size check below guards this pairing.
    for (const Case& c : cases)
        s.attach(s.doc, c.reference, c.kind);
    TVellumark* m = s.open();
    QVERIFY(m);
    QCOMPARE(m->ListView1->topLevelItemCount(), cases.size());

    for (int i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // The records of the previous case are cleared, so that each case is judged by its own
        // calls only.
        s.f.shell.opened.clear();
        s.f.dialogs.messages.clear();
        s.f.dialogs.unexpected.clear();
        if (c.outcome == Case::AsksNo || c.outcome == Case::AsksYes)
            s.f.dialogs.yesNoAnswers << (c.outcome == Case::AsksYes);
        doubleClick(m->ListView1, m->ListView1->topLevelItem(i));
        // The queued answer must have been used, which proves the question was asked. The next
        // check covers the opposite, a question without a queued answer.
        QVERIFY2(s.f.dialogs.yesNoAnswers.isEmpty(), c.name);
        QVERIFY2(s.f.dialogs.unexpected.isEmpty(), c.name);
        QCOMPARE(s.f.shell.opened, c.opened.isEmpty() ? QStringList{} : QStringList{c.opened});
        if (c.outcome == Case::Refused) {
            QCOMPARE(s.f.dialogs.messages.size(), 1);
            // The refused reference stands alone on the message's last line, exactly as stored.
            QVERIFY2(s.f.dialogs.messages.first().endsWith("\n" + c.reference), c.name);
        }
        else if (c.outcome == Case::Opens) {
            QVERIFY2(s.f.dialogs.messages.isEmpty(), c.name);
        }
        else { // the question shows the full path
            QCOMPARE(s.f.dialogs.messages.size(), 1);
            // The path has a line to itself, so even the dot and space at the end of "tool.exe. "
            // are part of what is shown.
            QVERIFY2(s.f.dialogs.messages.first().contains("\n" + QDir::toNativeSeparators(c.reference) + "\n"),
                     c.name);
        }
    }

    // The question names the full path.
    const AttachmentOpening plan = planAttachmentOpening(1, "bin/../setup.bat", "/home/user");
    QCOMPARE(plan.action, AttachmentOpening::Action::Confirm);
    QVERIFY(plan.text.contains(QDir::toNativeSeparators("/home/user/setup.bat")));

    // No item selected: nothing.
    s.f.shell.opened.clear();
    m->ListView1->clearSelection();
    // Called directly, since without a selected item there is nothing to double-click.
    m->ListView1DblClick();
    QVERIFY(s.f.shell.opened.isEmpty());
}

QTEST_MAIN(TestAttachments)
#include "test_activity_attachments.moc"
