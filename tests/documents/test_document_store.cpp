// Fetching a document's body from either store without a window: found, missing and unreadable.
#include "CoreFixture.h"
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
} // namespace

class TestDocumentStore : public QObject {
    Q_OBJECT
private slots:
    void bodyStates_data();
    void bodyStates();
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
}

QTEST_MAIN(TestDocumentStore)
#include "test_document_store.moc"
