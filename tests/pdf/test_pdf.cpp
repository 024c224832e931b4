// The PDF writers without a window: a project of several levels with formatting, a wide and a tall
// picture and a damaged body, read back by poppler-utils and qpdf; the rights to export, the
// bodies' reads, cancelling and a failing output.
#include "PdfTools.h"
#include "ProjectData.h"
#include "TestServer.h"
#include "db/Database.h"
#include "db/Errors.h"
#include "db/Query.h"
#include "documents/DocumentStore.h"
#include "pdf/DocumentPdf.h"
#include "pdf/PdfBodies.h"
#include "pdf/PdfParts.h"
#include "pdf/ProjectPdf.h"
#include "richview/BodyDocument.h"
#include "richview/BodyFormat.h"
#include "richview/PictureStore.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

using namespace PdfTools;

namespace {
// Opens a further connection to the database that `t` made. The PDF code reads through it, while
// the project's rows are written through the TestDatabase itself.
void openOn(Database& d, const TestDatabase& t)
{
    // The port travels inside the host name, as "host:port".
    d.setHostName(t.server().host + ":" + QString::number(t.server().port));
    d.setDatabaseName(t.name());
    d.setUserName(t.server().user);
    d.setPassword(t.server().password);
    d.open();
}

// Paragraphs of (text, text style) and, after them, one picture each.
QByteArray bodyOf(const QList<QPair<QString, int>>& lines, const QList<QImage>& pictures = {})
{
    Body body;
    for (const auto& [text, style] : lines) {
        // A text item refers to no picture, hence the -1.
        BodyParagraph p;
        p.items.append({BodyItem::Kind::Text, style, text, -1});
        body.paragraphs.append(p);
    }
    for (const QImage& image : pictures) {
        // The picture is appended before its item is made, so size() - 1 is its own index: 0 for
        // the first, 1 for the second.
        body.pictures.append(PictureStore::fromImage(image));
        BodyParagraph p;
        p.items.append({BodyItem::Kind::Picture, 0, {}, int(body.pictures.size() - 1)});
        body.paragraphs.append(p);
    }
    return BodyWriter::write(body);
}

QImage picture(int width, int height, const QColor& colour)
{
    // One opaque colour over the whole picture lets areaOf() find it again on a rendered page.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The number of statements this session has sent, the status query included. The difference
// between two calls is therefore one more than the statements sent between them, and both calls
// must use the connection being measured.
qint64 questions(Database& db)
{
    Query q(db, "show session status like 'Questions'");
    q.open();
    return q.integer("Value");
}

// Text with its white space made single, for finding titles that a line break may split.
QString flat(const QString& text)
{
    return text.simplified();
}

// QByteArrayLiteral takes its length from the literal, so the bytes after the embedded zero are
// kept; a plain char pointer would end there.
const QByteArray Damaged = QByteArrayLiteral("VMBD\x01\x00 not a body at all");

// A project of categories, documents and sub-documents to four levels, written straight into the
// database with its outline as the window would hold it.
struct Project {
    // The order matters: `data` is built on `db`, and `connection`, declared later, is destroyed
    // before the database it is open on.
    TestDatabase db;
    ProjectData data{db};
    Database connection{"pdf-test"};
    int id = 0;
    QList<ProjectPdf::Node> outline;

    // The calls run parent first and depth first, because each one also appends to `outline`. The
    // bookmark and contents tests compare the PDF with that list, in that order.
    Project()
    {
        // The angle brackets and the ampersand would be lost or altered if a step took the name
        // for markup.
        id = data.project("Atlas <North> & Co", "ADMIN", {"ADMIN"});
        db.exec("update projects set Description = 'Survey of the northern routes.\nSecond line.' where ProjectID = :p",
                {{"p", id}});
        const int scope = catagory("1 Scope");
        const int purpose = document(scope, 2, "1.1 Purpose & aims",
                                     bodyOf({{"Purpose heading", 1},
                                             {"Plain words of the purpose.", 0},
                                             {"Keywords in italics", 3},
                                             {"Subheading text", 2}}));
        const int wide = document(purpose, 3, "1.1.1 Wide picture",
                                  bodyOf({{"A picture wider than the page:", 0}}, {picture(2400, 300, Qt::red)}));
        document(wide, 4, "1.1.1.1 Deep detail", bodyOf({{"The deepest level.", 0}}));
        QList<QPair<QString, int>> many;
        for (int i = 1; i <= 160; ++i)
            many.append({QString("Line %1 of a long text that goes on for several pages of the PDF.").arg(i), i % 4});
        document(scope, 2, "1.2 Long text", bodyOf(many));
        const int design = catagory("2 Design");
        document(design, 2, "2.1 Tall picture",
                 bodyOf({{"A picture taller than the page:", 0}}, {picture(300, 3000, Qt::blue)}));
        document(design, 2, "2.2 Damaged body", Damaged);
        catagory("3 Empty catagory");
        openOn(connection, db);
    }

    // A category enters the outline at depth 1 with 0 for its document; the tests tell categories
    // from documents by the depth.
    int catagory(const QString& name)
    {
        outline.append({1, name, 0});
        return data.catagory(id, name);
    }
    // The body row is inserted here because data.document() stores none; unreadableBodies() relies
    // on that to get a document without a body.
    int document(int parent, int level, const QString& name, const QByteArray& body)
    {
        const int doc = data.document(parent, level, name);
        db.exec("insert into req_objects (RequirementID, Document) values (:d, :b)", {{"d", doc}, {"b", body}});
        outline.append({level, name, doc});
        return doc;
    }
    int documents() const
    {
        return int(
            std::count_if(outline.begin(), outline.end(), [](const ProjectPdf::Node& n) { return n.depth >= 2; }));
    }
    ProjectPdfInfo info()
    {
        // The refusal is not looked at, since the optional must hold a value: ADMIN manages the
        // project and is a member of it.
        QString refusal;
        return *readProjectForPdf(connection, Session{"ADMIN", "ADMIN", {}}, id, &refusal);
    }
};

// Each channel may differ by up to 59, which allows for blending when a picture is scaled. Against
// pure red, (200, 50, 50) is near and (190, 50, 50) is not, as its red differs by 65.
bool near(const QColor& a, const QColor& b)
{
    return qAbs(a.red() - b.red()) < 60 && qAbs(a.green() - b.green()) < 60 && qAbs(a.blue() - b.blue()) < 60;
}

// The smallest rectangle holding every pixel of about that colour.
QRect areaOf(const QImage& image, const QColor& colour)
{
    // Uniting with an empty rectangle gives the other one, so the first match sets the box and
    // later ones widen it. Without a match it stays empty.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (near(image.pixelColor(x, y), colour))
                box |= QRect(x, y, 1, 1);
    return box;
}

// A device that takes `limit` bytes and refuses the rest, as a full disk does.
class FullDevice : public QIODevice {
public:
    // The device opens itself, so it can be handed to a writer as it is.
    explicit FullDevice(qint64 limit) : m_limit(limit) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 length) override
    {
        // A write that would pass the limit is refused whole. With 4000 of 4096 bytes taken, 96
        // more fit and 97 are refused.
        if (m_written + length > m_limit) {
            setErrorString("No space left on device");
            return -1;
        }
        m_written += length;
        return length;
    }

private:
    qint64 m_limit;
    qint64 m_written = 0;
};
} // namespace

// initTestCase() exports the project once, and many of the slots read that file, its result or its
// progress reports; if it fails, Qt Test runs none of them. The project is shared too, so a slot
// that changes its rows must undo that or leave alone what the outline names.
class TestPdf : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pagesAreNumberedAfterTheTitlePage();
    void everyTopicWithItsFacts();
    void fontsAreEmbedded();
    void bookmarksFollowTheOutline();
    void contentsLinksOpenTheirHeadings();
    void picturesAreScaledToFitThePage();
    void nothingIsDrawnOverAnythingElse();
    void progressCountsDocuments();
    void partsMakeTheSamePdfAsOne();
    void cancelledExportWritesNothing();
    void failingOutputIsReported();
    void rightsToExport_data();
    void rightsToExport();
    void bodiesComeInBatches();
    void unreadableBodies_data();
    void unreadableBodies();
    void documentWithItsTopic();

private:
    std::unique_ptr<Project> m_project;
    QTemporaryDir m_dir;
    QString m_pdf;
    ProjectPdf::Result m_result;
    // The `done` value of each progress report from the export in initTestCase(), in the order
    // they came.
    QList<int> m_progress;
};

void TestPdf::initTestCase()
{
    m_project = std::make_unique<Project>();
    m_pdf = m_dir.filePath("project.pdf");
    QFile out(m_pdf);
    QVERIFY(out.open(QIODevice::WriteOnly));
    ProjectPdf writer(m_project->connection, SiteSettings{});
    // The fixed date lets partsMakeTheSamePdfAsOne() repeat this export with 1 in place of the 3
    // and compare the printed text.
    m_result =
        writer.write(m_project->info(), m_project->outline, {"ADMIN", QDateTime(QDate(2024, 6, 11), QTime(14, 30)), 3},
                     &out, [this](int done, int total) {
                         m_progress << done;
                         // Returning false cancels the export, so a wrong total shows up as a
                         // cancelled result below.
                         return total == m_project->documents();
                     });
    // Closing flushes the buffered bytes; the tools are separate processes and read only what is
    // in the file.
    out.close();
    QVERIFY(!m_result.cancelled);
}

void TestPdf::pagesAreNumberedAfterTheTitlePage()
{
    const int pages = pageCount(m_pdf);
    QCOMPARE(pages, m_result.pages);
    // Title, contents, three categories each from a new page, and the long text over more than one.
    QVERIFY2(pages >= 7, qPrintable(QString::number(pages)));

    const QString title = text(m_pdf, 1);
    for (const char* expected :
         {"Atlas <North> & Co", "Survey of the northern routes.", "Second line.", "Manager: ADMIN", "by ADMIN"})
        QVERIFY2(title.contains(expected), qPrintable(expected));
    QVERIFY(!title.contains("Page "));
    // The title page is not counted. In a file of nine pages, the second must say "Page 1 of 8"
    // and the last "Page 8 of 8".
    for (int page = 2; page <= pages; ++page) {
        const QString t = text(m_pdf, page);
        QVERIFY2(t.contains(QString("Page %1 of %2").arg(page - 1).arg(pages - 1)), qPrintable(t));
        QVERIFY(t.contains("Atlas <North> & Co"));
    }
    // Viewers show the same numbers as the footers.
    const QJsonArray labels = json(m_pdf)["pagelabels"].toArray();
    // One range of labels covers the title page and a second starts at index 1, counted from 0,
    // which is the page after it.
    QCOMPARE(labels.size(), 2);
    QCOMPARE(labels[1].toObject()["index"].toInt(), 1);
}

void TestPdf::everyTopicWithItsFacts()
{
    const QString all = flat(text(m_pdf));
    for (const ProjectPdf::Node& n : std::as_const(m_project->outline))
        QVERIFY2(all.count(n.title) >= 2, qPrintable(n.title)); // in the contents and as a heading
    for (const char* body :
         {"Plain words of the purpose.", "Keywords in italics", "The deepest level.", "Line 160 of a long text"})
        QVERIFY2(all.contains(body), body);
    // Exact counts: the document with the damaged body prints its facts as well, and categories
    // print none.
    QCOMPARE(all.count("Owner: ADMIN"), m_project->documents());
    QCOMPARE(all.count("Last saved: "), m_project->documents());

    // The reason is taken from BodyReader itself, so the expected text follows its wording.
    Body ignored;
    QString reason;
    QVERIFY(!BodyReader::read(Damaged, ignored, &reason));
    QVERIFY2(all.contains(flat("Document could not be read: " + reason)), qPrintable(all));
}

void TestPdf::fontsAreEmbedded()
{
    const auto list = fonts(m_pdf);
    QVERIFY(!list.isEmpty());
    for (const auto& [name, embedded] : list)
        QVERIFY2(embedded, qPrintable(name));
}

void TestPdf::bookmarksFollowTheOutline()
{
    const QJsonObject description = json(m_pdf);
    QList<QPair<int, QString>> found;
    QList<int> pages;
    // Records an entry before its kids, which gives the order of the outline. It is a
    // std::function because a lambda cannot call itself by its own name.
    std::function<void(const QJsonArray&, int)> walk = [&](const QJsonArray& items, int depth) {
        for (const QJsonValue& v : items) {
            const QJsonObject item = v.toObject();
            found.append({depth, item["title"].toString()});
            pages << item["destpageposfrom1"].toInt();
            walk(item["kids"].toArray(), depth + 1);
        }
    };
    walk(description["outlines"].toArray(), 0);

    // The project's own bookmark is the root at depth 0, so categories fall at 1 and documents
    // keep the depth of their node.
    QList<QPair<int, QString>> expected{{0, "Atlas <North> & Co"}};
    for (const ProjectPdf::Node& n : std::as_const(m_project->outline))
        expected.append({n.depth, n.title});
    QCOMPARE(found, expected);
    QCOMPARE(pages.first(), 1);
    for (qsizetype i = 1; i < found.size(); ++i)
        QVERIFY2(flat(text(m_pdf, pages[i])).contains(found[i].second), qPrintable(found[i].second));
}

void TestPdf::contentsLinksOpenTheirHeadings()
{
    const QJsonObject description = json(m_pdf);
    const QStringList pageRefs = pageObjects(description);
    // The contents are the second page. The final comparison with the whole outline holds only
    // while every entry fits on it.
    const QJsonObject contentsPage = object(description, pageRefs[1]).toObject();
    const double pageHeight = contentsPage["/MediaBox"].toArray()[3].toDouble();
    const QString contents = text(m_pdf, 2, 2, true);

    QStringList linked;
    // /Annots may be the array itself or a reference to it; resolved() takes both.
    for (const QJsonValue& ref : resolved(description, contentsPage["/Annots"]).toArray()) {
        const QJsonObject link = object(description, ref.toString()).toObject();
        QCOMPARE(link["/Subtype"].toString(), QString("/Link"));
        const QJsonArray r = link["/Rect"].toArray();
        // PDF measures upwards from the bottom of the page, while pdftotext measures downwards
        // from the top. On a page 842 points high, a /Rect of [57 700 538 720] becomes y = 842 -
        // 720 = 122 with a height of 20.
        const QRectF area(r[0].toDouble(), pageHeight - r[3].toDouble(), r[2].toDouble() - r[0].toDouble(),
                          r[3].toDouble() - r[1].toDouble());
        const QString entry = textIn(m_pdf, 2, area);
        // A destination that is no page of the file gives indexOf() -1 and so target 0, which the
        // next check refuses along with the title and contents pages.
        const int target = int(pageRefs.indexOf(link["/Dest"].toArray()[0].toString())) + 1;
        QVERIFY2(target > 2, qPrintable(entry));
        // The entry is its title and the number printed in the footer of the page it opens.
        const QString number = QString::number(target - 1);
        QVERIFY2(entry.endsWith(" " + number), qPrintable(entry + " -> " + number));
        // Takes off the number and the space before it: for an entry that opens page 12, "11" and
        // one more character, three in all.
        const QString title = entry.chopped(number.size() + 1).trimmed();
        QVERIFY2(flat(text(m_pdf, target)).contains(title), qPrintable(title));
        QVERIFY(contents.contains(title.section(' ', 0, 0)));
        linked << title;
    }
    QStringList expected;
    for (const ProjectPdf::Node& n : std::as_const(m_project->outline))
        expected << n.title;
    // Also fails when an entry has no link, has two, or stands out of order.
    QCOMPARE(linked, expected);
}

void TestPdf::picturesAreScaledToFitThePage()
{
    const QList<Image> list = images(m_pdf);
    QCOMPARE(list.size(), 2);
    // A4 with 20 mm at each side and 46 mm above and below for the header and footer; the tool
    // rounds the pixels per inch, hence the 1 %.
    const double textWidth = (210 - 40) / 25.4, textHeight = (297 - 46) / 25.4;
    // The text area is about 6.69 by 9.88 inches. At full width the 2400 by 300 picture is 0.84
    // inches high; at full height the 300 by 3000 one is 0.99 inches wide.
    for (const Image& image : list) {
        QVERIFY2(image.drawnWidth() <= textWidth * 1.01, qPrintable(QString::number(image.drawnWidth())));
        QVERIFY2(image.drawnHeight() <= textHeight * 1.01, qPrintable(QString::number(image.drawnHeight())));
    }
    // The two are told apart by shape, not by their place in the list.
    const Image& wide = list[0].width > list[0].height ? list[0] : list[1];
    const Image& tall = list[0].width > list[0].height ? list[1] : list[0];
    QCOMPARE(wide.width, 2400);
    QVERIFY(wide.drawnWidth() > textWidth * 0.95);  // as wide as the text, no narrower
    QVERIFY(tall.drawnHeight() > textHeight * 0.8); // nearly a page, not shrunk further
    for (const Image& image : {wide, tall})         // proportions kept
        QVERIFY2(qAbs(image.xPpi - image.yPpi) <= image.xPpi * 0.01, qPrintable(QString::number(image.yPpi)));
}

void TestPdf::nothingIsDrawnOverAnythingElse()
{
    // No word on another, as when a document is painted over the one before it.
    for (int page = 1; page <= m_result.pages; ++page) {
        const auto list = words(m_pdf, page);
        for (qsizetype i = 0; i < list.size(); ++i)
            for (qsizetype j = i + 1; j < list.size(); ++j) {
                // Boxes are drawn in by a point on each side, so that words which merely touch do
                // not count as overlapping.
                const QRectF overlap = list[i].second.adjusted(1, 1, -1, -1) & list[j].second.adjusted(1, 1, -1, -1);
                QVERIFY2(overlap.isEmpty(),
                         qPrintable(QString("page %1: %2 over %3").arg(page).arg(list[i].first, list[j].first)));
            }
    }
    // Each picture shows whole, at its proportions, inside the page, with nothing drawn over it.
    const QList<Image> pictures = images(m_pdf);
    for (const auto& [colour, size] :
         {std::pair{QColor(Qt::red), QSize(2400, 300)}, {QColor(Qt::blue), QSize(300, 3000)}}) {
        const auto found =
            std::find_if(pictures.cbegin(), pictures.cend(), [&](const Image& i) { return i.width == size.width(); });
        QVERIFY(found != pictures.cend());
        // At 40 dpi the wide picture is about 268 by 33 pixels. That keeps the pixel loops short,
        // and the 5 % allowed on the proportions below covers a pixel of rounding.
        const QImage page = render(m_pdf, found->page, 40);
        const QRect box = areaOf(page, colour);
        QVERIFY(!box.isEmpty());
        // Ten pixels at this resolution are a quarter of an inch from the paper's edge.
        QVERIFY(page.rect().adjusted(10, 10, -10, -10).contains(box));
        QVERIFY2(qAbs(double(box.width()) / box.height() - double(size.width()) / size.height()) <
                     0.05 * size.width() / size.height(),
                 qPrintable(QString("%1x%2").arg(box.width()).arg(box.height())));
        // The outermost pixels may be blended with the paper, so only those within them must have
        // the picture's colour.
        const QRect inside = box.adjusted(1, 1, -1, -1);
        int others = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                others += !near(page.pixelColor(x, y), colour);
        QCOMPARE(others, 0);
    }
}

void TestPdf::progressCountsDocuments()
{
    // From none to all, never back; parts on other threads may finish two documents between reports.
    QCOMPARE(m_progress.first(), 0);
    QCOMPARE(m_progress.last(), m_project->documents());
    // Strictly greater: a report that repeats the count before it fails as well.
    for (qsizetype i = 1; i < m_progress.size(); ++i)
        QVERIFY(m_progress[i] > m_progress[i - 1]);
}

// In the first split, six documents over three parts make two each, so the parts start at a, b and
// c, at indexes 0, 3 and 6. Category d has no documents and stays in the part of c.
void TestPdf::partsMakeTheSamePdfAsOne()
{
    // Parts start at categories and hold about as many documents each.
    QCOMPARE(
        PdfParts::split(
            {{1, "a"}, {2, "a1"}, {3, "a11"}, {1, "b"}, {2, "b1"}, {2, "b2"}, {1, "c"}, {2, "c1"}, {2, "c2"}, {1, "d"}},
            3),
        QList<int>({0, 3, 6}));
    // A document before the first category goes into a part of its own from index 0. Four parts
    // are asked for, but there are only two places to start one.
    QCOMPARE(PdfParts::split({{2, "loose"}, {1, "a"}, {2, "a1"}}, 4), QList<int>({0, 1}));
    // Without documents there is nothing to share out, so everything is one part.
    QCOMPARE(PdfParts::split({{1, "a"}, {1, "b"}}, 2), QList<int>({0}));

    const QString one = m_dir.filePath("one.pdf");
    QFile out(one);
    QVERIFY(out.open(QIODevice::WriteOnly));
    ProjectPdf writer(m_project->connection, SiteSettings{});
    const ProjectPdf::Result result = writer.write(m_project->info(), m_project->outline,
                                                   {"ADMIN", QDateTime(QDate(2024, 6, 11), QTime(14, 30)), 1}, &out);
    out.close();
    QCOMPARE(result.pages, m_result.pages);
    // The text is compared with its layout kept, so a line that moved on the page shows up, not
    // only a changed word.
    for (int page = 1; page <= result.pages; ++page)
        QCOMPARE(text(one, page, page, true), text(m_pdf, page, page, true));
}

void TestPdf::cancelledExportWritesNothing()
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    QList<int> seen;
    ProjectPdf writer(m_project->connection, SiteSettings{});
    const ProjectPdf::Result result = writer.write(m_project->info(), m_project->outline, {}, &out, [&](int done, int) {
        seen << done;
        // Asks to stop from the second document on. The count may jump past 2, hence the >= below.
        return done < 2;
    });
    QVERIFY(result.cancelled);
    QCOMPARE(seen.first(), 0);
    QVERIFY(seen.last() >= 2);
    // The device must get no byte before the export is complete, or a cancelled one would leave
    // part of a PDF.
    QVERIFY(bytes.isEmpty());
}

void TestPdf::failingOutputIsReported()
{
    // The limit is far less than the PDF needs, so the output fails on the way. The device's own
    // error string must come out as the text of the FileError.
    FullDevice out(4096);
    ProjectPdf writer(m_project->connection, SiteSettings{});
    try {
        writer.write(m_project->info(), m_project->outline, {}, &out);
        QFAIL("a full device took the PDF");
    }
    catch (const FileError& e) {
        QCOMPARE(e.text(), QString("No space left on device"));
    }
}

void TestPdf::rightsToExport_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("administrator");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<QString>("refusal");
    // The member is stored as MARA; the other spelling shows that case does not matter.
    QTest::newRow("member") << "Mara" << false << true << "";
    QTest::newRow("administrator, not a member") << "ROOT" << true << true << "";
    QTest::newRow("not a member") << "OTTO" << false << true
                                  << "You are not a member of the project Atlas <North> & Co, so you cannot export it.";
    QTest::newRow("no such project") << "ROOT" << true << false << "The project no longer exists.";
}

void TestPdf::rightsToExport()
{
    QFETCH(QString, user);
    QFETCH(bool, administrator);
    QFETCH(bool, existing);
    QFETCH(QString, refusal);
    m_project->data.member(m_project->id, "MARA");
    QString refused;
    const auto info = readProjectForPdf(m_project->connection, Session{user, administrator ? "ADMIN" : "USER", {}},
                                        existing ? m_project->id : 999999, &refused);
    // Undone before the checks, because a failed QCOMPARE leaves the slot at once and MARA would
    // stay a member for the next row.
    m_project->db.exec("delete from projectmembers where UserName = 'MARA'");
    QCOMPARE(refused, refusal);
    QCOMPARE(info.has_value(), refusal.isEmpty());
    if (info) {
        QCOMPARE(info->name, QString("Atlas <North> & Co"));
        QCOMPARE(info->manager, QString("ADMIN"));
    }
}

void TestPdf::bodiesComeInBatches()
{
    QList<int> ids;
    for (const ProjectPdf::Node& n : std::as_const(m_project->outline))
        if (n.depth >= 2)
            ids << n.requirementID;
    // Taken before PdfBodies is built, so that the statements of its constructor are counted too.
    const qint64 before = questions(m_project->connection);
    PdfBodies bodies(m_project->connection, SiteSettings{}, ids);
    int read = 0;
    for (int i = 0; i < ids.size(); ++i) {
        QString reason;
        // take() gives a value for the damaged body as well: it fetches the bytes, and whether
        // they can be read is decided later.
        read += bodies.take(i, &reason).has_value();
    }
    QCOMPARE(read, int(ids.size()));
    // The facts of all documents, then all bodies in one batch (the status query counts itself).
    QCOMPARE(questions(m_project->connection) - before - 1, 2);
}

void TestPdf::unreadableBodies_data()
{
    QTest::addColumn<bool>("asFiles");
    QTest::addColumn<bool>("rowDeleted");
    QTest::addColumn<QString>("reason");
    QTest::newRow("database, no body row") << false << false << "No body is stored for it.";
    QTest::newRow("database, document deleted") << false << true << "The document no longer exists.";
    QTest::newRow("folder, no file") << true << false << "Its file %1 does not exist.";
}

void TestPdf::unreadableBodies()
{
    QFETCH(bool, asFiles);
    QFETCH(bool, rowDeleted);
    QFETCH(QString, reason);
    // data.document() adds the document without a body, which is the state the first row needs;
    // the other two rows go on from there.
    const int doc = m_project->data.document(m_project->data.catagory(m_project->id, "Extra"), 2, "Without body");
    if (rowDeleted)
        m_project->db.exec("delete from requirements where RequirementID = :d", {{"d", doc}});
    QTemporaryDir folder;
    SiteSettings site;
    site.documentsAsFiles = asFiles;
    site.documentsDir = folder.path();
    PdfBodies bodies(m_project->connection, site, {doc});
    QString why;
    QVERIFY(!bodies.take(0, &why));
    // Only the reason for the folder has a %1 to fill with the path; the other two come through
    // arg() unchanged.
    QCOMPARE(why, reason.arg(QDir::toNativeSeparators(DocumentStore::filePath(site, doc))));
    // `exists` tells of the document's own row, so it stays true when only the body or the file is
    // absent.
    QCOMPARE(bodies.facts(doc).exists, !rowDeleted);
}

void TestPdf::documentWithItsTopic()
{
    Body body;
    QVERIFY(BodyReader::read(bodyOf({{"Only this line.", 0}}), body));
    QTextDocument doc;
    StyleSheet sheet = StyleSheet::createDefault();
    BodyDocument::load(body, sheet, &doc);
    // Kept to show that write() leaves the caller's document as it was, although the PDF gains a
    // heading and a footer.
    const QString before = doc.toPlainText();

    const QString path = m_dir.filePath("document.pdf");
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QList<int> painted;
    // Returns the number of pages, and the callback gets the count painted so far: one call, with
    // 1.
    QCOMPARE(DocumentPdf::write(doc, "Field notes", &out, [&](int pages) { painted << pages; }), 1);
    out.close();
    QCOMPARE(painted, QList<int>({1}));
    QCOMPARE(doc.toPlainText(), before);

    QCOMPARE(pageCount(path), 1);
    const QString all = text(path);
    QVERIFY(all.contains("Field notes"));
    QVERIFY(all.contains("Only this line."));
    // A single document has no title page, so the numbering starts on the first page, unlike in
    // the project's PDF.
    QVERIFY(all.contains("Page 1 of 1"));
    const QJsonArray outlines = json(path)["outlines"].toArray();
    QCOMPARE(outlines.size(), 1);
    QCOMPARE(outlines[0].toObject()["title"].toString(), QString("Field notes"));
}

QTEST_MAIN(TestPdf)
#include "test_pdf.moc"
