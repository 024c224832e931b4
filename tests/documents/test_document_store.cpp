// A document's row and body in either store without a window: reading them (found, missing and
// unreadable), and the save's writes in its transaction, of which a failure leaves the old body.
#include "CoreFixture.h"
#include "db/Errors.h"
#include "db/Transaction.h"
#include "documents/DocumentStore.h"
#include "richview/BodyFormat.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {
QByteArray bodyOf(const QString& text)
{
    Body body;
    BodyParagraph p;
    p.items.append({BodyItem::Kind::Text, 0, text, -1});
    body.paragraphs.append(p);
    return BodyWriter::write(body);
}

QString firstText(const Body& body)
{
    return body.paragraphs.isEmpty() || body.paragraphs.first().items.isEmpty()
               ? QString()
               : body.paragraphs.first().items.first().text;
}

const QByteArray Damaged("VMBD\x01\x00\x00\x00garbage", 16);

// A body read from the store a slice at a time, as the editor reads it: its paragraphs' first
// texts, and the slices as they came.
struct SlicedRead {
    StoredBody stored;
    QStringList texts;
    QByteArray bytes;
    QList<qsizetype> sliceSizes;
};
SlicedRead readInSlices(DocumentStore& store, int id, qsizetype sliceBytes)
{
    SlicedRead out;
    out.stored = store.readBodySlices(
        id,
        [&](qint64 size, const BodyReader::Source& slices, QString* error) {
            Body head;
            return BodyReader::readSlices(
                size,
                [&] {
                    const QByteArray slice = slices();
                    out.bytes += slice;
                    if (!slice.isEmpty())
                        out.sliceSizes << slice.size();
                    return slice;
                },
                head, [](Body&) {},
                [&](BodyParagraph& p) {
                    out.texts << p.items.first().text;
                    return true;
                },
                error);
        },
        sliceBytes);
    return out;
}

// Paragraphs whose characters take one to four bytes, so that slices of a few bytes end inside
// characters, numbers and paragraphs alike.
Body manyParagraphs(int count)
{
    Body body;
    for (int i = 0; i < count; ++i) {
        BodyParagraph p;
        p.items.append({BodyItem::Kind::Text, 0, QString::fromUtf8("%1 naïve ☃ 𝄞").arg(i), -1});
        body.paragraphs.append(p);
    }
    return body;
}

// A writer that hands out `bytes` in slices of `sliceBytes`.
Query::SliceWriter slicesOf(const QByteArray& bytes, qsizetype sliceBytes)
{
    return [bytes, sliceBytes](const Query::SliceSink& sink) {
        for (qsizetype at = 0; at < bytes.size(); at += sliceBytes)
            sink(QByteArrayView(bytes).sliced(at, std::min(sliceBytes, bytes.size() - at)));
        return true;
    };
}
} // namespace

class TestDocumentStore : public QObject {
    Q_OBJECT
private slots:
    void bodyStates_data();
    void bodyStates();
    void emptyValueIsAnEmptyBody();
    void documentRow();
    void lockAnswersTheRows();
    void saveWritesInTheTransaction_data();
    void saveWritesInTheTransaction();
    void failedSaveLeavesTheOldBody_data();
    void failedSaveLeavesTheOldBody();
    void bodyInSlicesReadsBack_data();
    void bodyInSlicesReadsBack();
    void failedSliceWriteLeavesTheOldBody_data();
    void failedSliceWriteLeavesTheOldBody();
};

void TestDocumentStore::bodyStates_data()
{
    QTest::addColumn<bool>("asFiles");
    QTest::addColumn<QString>("stored"); // "text", "damaged", "none", or "folder" (a file that cannot be read)
    QTest::addColumn<StoredBody::State>("state");
    for (bool asFiles : {false, true}) {
        const char* store = asFiles ? "files" : "database";
        QTest::addRow("%s: found", store) << asFiles << "text" << StoredBody::State::Found;
        QTest::addRow("%s: missing", store) << asFiles << "none" << StoredBody::State::Missing;
        QTest::addRow("%s: damaged", store) << asFiles << "damaged" << StoredBody::State::Unreadable;
    }
    QTest::addRow("files: not a readable file") << true << "folder" << StoredBody::State::Unreadable;
}

void TestDocumentStore::bodyStates()
{
    QFETCH(bool, asFiles);
    QFETCH(QString, stored);
    QFETCH(StoredBody::State, state);
    CoreFixture f;
    SiteSettings site;
    site.documentsDir = f.db.sharedDir() + "/documents";
    site.documentsAsFiles = asFiles;
    QVERIFY(QDir().mkpath(site.documentsDir));
    const int id = 7;
    const QString path = site.documentsDir + "/7.rvf";
    const QByteArray bytes = stored == "text" ? bodyOf("Stored text") : Damaged;

    // The other store holds a body too: only the site's own is read.
    if (asFiles) {
        f.db.exec("insert into req_objects (RequirementID, Document) values (7, :b)", {{"b", bodyOf("Other store")}});
        if (stored == "folder") {
            QVERIFY(QDir().mkpath(path));
        }
        else if (stored != "none") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
    }
    else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bodyOf("Other store"));
        file.close();
        if (stored != "none")
            f.db.exec("insert into req_objects (RequirementID, Document) values (7, :b)", {{"b", bytes}});
    }

    DocumentStore store(f.connection, site);
    const StoredBody body = store.readBody(id);
    QCOMPARE(body.state, state);
    QCOMPARE(body.path, asFiles ? path : QString());
    QCOMPARE(firstText(body.body), state == StoredBody::State::Found ? QString("Stored text") : QString());
    QCOMPARE(body.error.isEmpty(), state != StoredBody::State::Unreadable);

    // Read in slices, as the editor reads it, the answer is the same.
    const SlicedRead sliced = readInSlices(store, id, 5);
    QCOMPARE(sliced.stored.state, state);
    QCOMPARE(sliced.stored.path, body.path);
    QCOMPARE(sliced.texts, state == StoredBody::State::Found ? QStringList{"Stored text"} : QStringList());
    QCOMPARE(sliced.stored.error.isEmpty(), state != StoredBody::State::Unreadable);
    if (state != StoredBody::State::Missing && stored != "folder")
        QCOMPARE(sliced.stored.size, bytes.size());
}

namespace {
// A project with one category and the document 7, "Plan", whose body is "Old text" in the site's
// store (and "Other store" in the other one).
struct SaveSite {
    CoreFixture f;
    SiteSettings site;
    QString path;

    explicit SaveSite(bool asFiles)
    {
        site.documentsDir = f.db.sharedDir() + "/documents";
        site.documentsAsFiles = asFiles;
        path = site.documentsDir + "/7.rvf";
        QDir().mkpath(site.documentsDir);
        f.db.exec("insert into projects (ProjectID, ProjectName) values (1, 'P')");
        f.db.exec("insert into catagories (CatagoryID, ProjectID, CatagoryName) values (1, 1, 'C')");
        f.db.exec("insert into requirements (RequirementID, Level, ParentID, RequirementName, BodySavedBy) "
                  "values (7, 2, 1, 'Plan', 'ANN')");
        f.db.exec("insert into req_objects (RequirementID, Document) values (7, :b)",
                  {{"b", bodyOf(asFiles ? "Other store" : "Old text")}});
        writeFile(asFiles ? "Old text" : "Other store");
    }
    void writeFile(const QString& text) const
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bodyOf(text));
    }
    // The text of the body in the site's store.
    QString storedText()
    {
        DocumentStore store(f.connection, site);
        const StoredBody b = store.readBody(7);
        return b.state == StoredBody::State::Found ? firstText(b.body) : QString("(none)");
    }
    QString otherStoreText() const
    {
        if (site.documentsAsFiles) {
            Body b;
            BodyReader::read(f.db.scalar("select Document from req_objects where RequirementID = 7").toByteArray(), b);
            return firstText(b);
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return "(none)";
        Body b;
        BodyReader::read(file.readAll(), b);
        return firstText(b);
    }
    QString topic() const
    {
        return f.db.scalar("select RequirementName from requirements where RequirementID = 7").toString();
    }
    // The shared folder holds the body file and nothing beside it (no staged file left over).
    QStringList folderFiles() const { return QDir(site.documentsDir).entryList(QDir::Files | QDir::Hidden); }
};
} // namespace

void TestDocumentStore::emptyValueIsAnEmptyBody()
{
    SaveSite s(false);
    s.f.db.exec("update req_objects set Document = '' where RequirementID = 7");
    DocumentStore store(s.f.connection, s.site);
    const StoredBody b = store.readBody(7);
    QCOMPARE(b.state, StoredBody::State::Found);
    QCOMPARE(b.size, 0);
    QVERIFY(b.body.paragraphs.isEmpty());
}

void TestDocumentStore::documentRow()
{
    SaveSite s(false);
    s.f.db.exec("update requirements set Owner = 'bob', Status = 'Closed', Priority = 'Critical', Version = 2.5, "
                "BodySaved = '2030-01-02 03:04:05' where RequirementID = 7");
    DocumentStore store(s.f.connection, s.site);
    const std::optional<StoredDocument> d = store.readDocument(7);
    QVERIFY(d);
    QCOMPARE(d->topic, QString("Plan"));
    QCOMPARE(d->owner, QString("bob"));
    QCOMPARE(d->status, QString("Closed"));
    QCOMPARE(d->priority, QString("Critical"));
    QCOMPARE(d->version, QString("2.5"));
    QCOMPARE(d->bodySaved, QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5)));
    QCOMPARE(d->bodySavedBy, QString("ANN"));
    QVERIFY(!store.readDocument(8));
}

void TestDocumentStore::lockAnswersTheRows()
{
    SaveSite s(false);
    s.f.db.exec("insert into req_history (RequirementID, RequirementName, SavedBy, BodySize, Document) "
                "values (7, 'Plan', 'ANN', 1, 'x'), (7, 'Plan', 'ANN', 1, 'y')");
    s.f.db.exec("insert into requirements (RequirementID, Level, ParentID, RequirementName) values (8, 2, 1, 'Bare')");
    DocumentStore store(s.f.connection, s.site);
    Transaction t(s.f.connection);
    const std::optional<History::DocumentRow> plan = store.lockDocument(7);
    QVERIFY(plan);
    QCOMPARE(plan->topic, QString("Plan"));
    QCOMPARE(plan->bodySavedBy, QString("ANN"));
    QVERIFY(plan->objectID > 0);
    QCOMPARE(plan->versions, 2);
    const std::optional<History::DocumentRow> bare = store.lockDocument(8);
    QVERIFY(bare);
    QCOMPARE(bare->objectID, 0); // no body row
    QCOMPARE(bare->versions, 0);
    QVERIFY(!store.lockDocument(9)); // deleted, or never there
}

void TestDocumentStore::saveWritesInTheTransaction_data()
{
    QTest::addColumn<bool>("asFiles");
    QTest::newRow("database") << false;
    QTest::newRow("files") << true;
}

void TestDocumentStore::saveWritesInTheTransaction()
{
    QFETCH(bool, asFiles);
    SaveSite s(asFiles);
    DocumentStore store(s.f.connection, s.site);
    DocumentStore::BodyWrite write;
    {
        Transaction t(s.f.connection);
        const std::optional<History::DocumentRow> row = store.lockDocument(7);
        QVERIFY(row);
        store.updateDocument(7, "Plan B", "BOB", true);
        write = store.writeBody(7, *row, bodyOf("New text"));
        // Until the commit, the shared folder's file is the old one.
        if (asFiles)
            QCOMPARE(s.storedText(), QString("Old text"));
        t.commit();
    }
    write.finish();
    QCOMPARE(s.storedText(), QString("New text"));
    QCOMPARE(s.otherStoreText(), QString("Other store"));
    QCOMPARE(s.topic(), QString("Plan B"));
    QCOMPARE(s.f.db.scalar("select concat(ModifiedBy, ' ', BodySavedBy) from requirements where RequirementID = 7")
                 .toString(),
             QString("BOB BOB"));
    QCOMPARE(s.folderFiles(), QStringList{"7.rvf"});

    // A topic-only save leaves the body's stamp as it was.
    {
        Transaction t(s.f.connection);
        store.updateDocument(7, "Plan C", "CAROL", false);
        t.commit();
    }
    QCOMPARE(s.f.db.scalar("select concat(ModifiedBy, ' ', BodySavedBy) from requirements where RequirementID = 7")
                 .toString(),
             QString("CAROL BOB"));
}

void TestDocumentStore::failedSaveLeavesTheOldBody_data()
{
    QTest::addColumn<bool>("asFiles");
    // "commit": the server refuses the commit; "no body row": the database holds none to update;
    // "folder": the shared folder refuses the file; "error": a later step of the save fails.
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("error"); // the start of the error's text; empty for the test's own
    for (bool asFiles : {false, true}) {
        const char* store = asFiles ? "files" : "database";
        QTest::addRow("%s: commit refused", store) << asFiles << "commit"
                                                   << "Deadlock found";
        QTest::addRow("%s: a later step fails", store) << asFiles << "error"
                                                       << "";
    }
    QTest::newRow("database: no body row") << false << "no body row"
                                           << "The document's text could not be stored: the central database "
                                              "holds no text for this document.";
    QTest::newRow("files: folder refuses the file") << true << "folder"
                                                    << "The document could not be written to ";
}

void TestDocumentStore::failedSaveLeavesTheOldBody()
{
    QFETCH(bool, asFiles);
    QFETCH(QString, failure);
    QFETCH(QString, error);
    SaveSite s(asFiles);
    if (failure == "no body row")
        s.f.db.exec("delete from req_objects where RequirementID = 7");
    if (failure == "folder") {
        // The file's name is taken by a folder: the new body cannot go beside it and take its place.
        QVERIFY(QFile::remove(s.path));
        QVERIFY(QDir().mkpath(s.path + "/held"));
    }
    DocumentStore store(s.f.connection, s.site);
    QString thrown;
    try {
        DocumentStore::BodyWrite write;
        {
            Transaction t(s.f.connection);
            const std::optional<History::DocumentRow> row = store.lockDocument(7);
            QVERIFY(row);
            store.updateDocument(7, "Plan B", "BOB", true);
            write = store.writeBody(7, *row, bodyOf("New text"));
            if (failure == "error")
                throw AppError("a later step failed");
            if (failure == "commit")
                s.f.connection.failNextCommit("Deadlock found when trying to get lock; try restarting transaction");
            t.commit();
        }
        write.finish();
    }
    catch (const AppError& e) {
        thrown = e.text();
    }
    QVERIFY2(thrown.startsWith(error.isEmpty() ? QString("a later step failed") : error), qPrintable(thrown));
    QCOMPARE(s.topic(), QString("Plan"));
    if (failure == "no body row") {
        QCOMPARE(s.storedText(), QString("(none)"));
    }
    else if (failure == "folder") {
        QVERIFY(QFileInfo(s.path).isDir());
        QCOMPARE(s.folderFiles(), QStringList());
    }
    else {
        QCOMPARE(s.storedText(), QString("Old text"));
        if (asFiles)
            QCOMPARE(s.folderFiles(), QStringList{"7.rvf"});
    }
}

void TestDocumentStore::bodyInSlicesReadsBack_data()
{
    QTest::addColumn<bool>("asFiles");
    QTest::addColumn<qsizetype>("sliceBytes");
    for (bool asFiles : {false, true}) {
        const char* store = asFiles ? "files" : "database";
        QTest::addRow("%s: slices of 7 bytes", store) << asFiles << qsizetype(7);
        QTest::addRow("%s: slices of 1000 bytes", store) << asFiles << qsizetype(1000);
        QTest::addRow("%s: one slice", store) << asFiles << qsizetype(1 << 20);
    }
}

// A body written and read in slices reads back byte for byte, the slices no larger than asked.
void TestDocumentStore::bodyInSlicesReadsBack()
{
    QFETCH(bool, asFiles);
    QFETCH(qsizetype, sliceBytes);
    SaveSite s(asFiles);
    const Body body = manyParagraphs(100); // in slices of 7 bytes, as many as the server numbers at most
    const QByteArray bytes = BodyWriter::write(body);
    DocumentStore store(s.f.connection, s.site);
    DocumentStore::BodyWrite write;
    {
        Transaction t(s.f.connection);
        const std::optional<History::DocumentRow> row = store.lockDocument(7);
        QVERIFY(row);
        write = store.writeBody(7, *row, BodyOutput(bytes.size(), slicesOf(bytes, sliceBytes), {}));
        t.commit();
    }
    write.finish();

    const SlicedRead read = readInSlices(store, 7, sliceBytes);
    QVERIFY2(read.stored.state == StoredBody::State::Found, qPrintable(read.stored.error));
    QCOMPARE(read.stored.size, bytes.size());
    QVERIFY(read.bytes == bytes);
    QCOMPARE(read.sliceSizes.size(), (bytes.size() + sliceBytes - 1) / sliceBytes);
    QVERIFY(std::all_of(read.sliceSizes.cbegin(), read.sliceSizes.cend(), [&](qsizetype n) { return n <= sliceBytes; }));
    QCOMPARE(read.texts.size(), 100);
    QCOMPARE(read.texts.last(), QString::fromUtf8("99 naïve ☃ 𝄞"));
    // Read whole, it is the same body.
    QCOMPARE(s.storedText(), QString::fromUtf8("0 naïve ☃ 𝄞"));
    if (asFiles)
        QCOMPARE(s.folderFiles(), QStringList{"7.rvf"});
}

void TestDocumentStore::failedSliceWriteLeavesTheOldBody_data()
{
    QTest::addColumn<bool>("asFiles");
    // "throws": the writer fails after some slices went out; "short": it hands out fewer bytes than
    // it said; "changed": it says its bytes are not the body (the document changed in between).
    QTest::addColumn<QString>("failure");
    for (bool asFiles : {false, true})
        for (const char* failure : {"throws", "short", "changed"})
            QTest::addRow("%s: %s", asFiles ? "files" : "database", failure) << asFiles << QString(failure);
}

void TestDocumentStore::failedSliceWriteLeavesTheOldBody()
{
    QFETCH(bool, asFiles);
    QFETCH(QString, failure);
    SaveSite s(asFiles);
    const QByteArray bytes = BodyWriter::write(manyParagraphs(50));
    const Query::SliceWriter whole = slicesOf(bytes, 100);
    const Query::SliceWriter writer = [&](const Query::SliceSink& sink) {
        if (failure == "short")
            return slicesOf(bytes.left(bytes.size() - 1), 100)(sink);
        int sent = 0;
        whole([&](QByteArrayView slice) {
            if (failure == "throws" && ++sent == 3)
                throw AppError("the writer failed");
            sink(slice);
        });
        return failure != "changed";
    };
    DocumentStore store(s.f.connection, s.site);
    bool thrown = false;
    try {
        DocumentStore::BodyWrite write;
        {
            Transaction t(s.f.connection);
            const std::optional<History::DocumentRow> row = store.lockDocument(7);
            QVERIFY(row);
            store.updateDocument(7, "Plan B", "BOB", true);
            write = store.writeBody(7, *row, BodyOutput(bytes.size(), writer, {}));
            t.commit();
        }
        write.finish();
    }
    catch (const AppError& e) {
        thrown = true;
        if (failure == "throws")
            QCOMPARE(e.text(), QString("the writer failed"));
    }
    QVERIFY(thrown);
    QCOMPARE(s.topic(), QString("Plan"));
    QCOMPARE(s.storedText(), QString("Old text"));
    if (asFiles)
        QCOMPARE(s.folderFiles(), QStringList{"7.rvf"});
    // The connection goes on: the statement left unfinished is gone with its slices.
    store.updateDocument(7, "Plan C", "CAROL", false);
    QCOMPARE(s.topic(), QString("Plan C"));
}

QTEST_MAIN(TestDocumentStore)
#include "test_document_store.moc"
