// New documents and sub-documents from the outline's context menu and the Create Document window.
#include "app/AppWindows.h"
#include "app/TVellumark.h"
#include "db/Errors.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "documents/DocumentPlace.h"
#include "documents/FileWrite.h"
#include "documents/TForm_CreateRequirement.h"
#include "search/SearchIndex.h"

#include <QAction>
#include <QDateTime>
#include <QFile>
#include <QLineEdit>
#include <QRandomGenerator>

// The menu entries are connected with the other menus; the window connects its own buttons.
void TVellumark::connectCreation() {}

int TVellumark::DrawDocumentHash()
{
    return int(QRandomGenerator::global()->bounded(100000));
}

void TVellumark::NewReq1Click()
{
    NewIsSubDocument = false;
    TForm_CreateRequirement* f = windows().Form_CreateRequirement;
    f->show();
    f->Edit1->clear();
}

void TVellumark::NewSubRequirement1Click()
{
    NewIsSubDocument = true;
    TForm_CreateRequirement* f = windows().Form_CreateRequirement;
    f->show();
    f->Edit1->clear();
}

void TVellumark::PopupMenu1Popup()
{
    // Follows the selected node, not the node under the mouse.
    const OutlineNode* node = ProjectTree->currentNode();
    const int level = node ? node->level() : -1;
    NewReq1->setVisible(level >= 1);
    NewSubRequirement1->setVisible(level >= 2);
    Delete1->setVisible(level >= 2);
    AddCatagory1->setVisible(level == 0 || level == 1);
    DeleteCatagory1->setVisible(level == 1);
}

int TVellumark::InsertDocument(const QString& topic, const QByteArray& body)
{
    const std::optional<DocumentPlace> place = placeNewDocument(ProjectTree->currentNode(), NewIsSubDocument);
    if (!place)
        throw AppError(NoPlaceForDocumentMessage);
    const int hash = NewDocumentHash();
    const QDateTime now = QDateTime::currentDateTime();

    // A row without its body, or a body without its row, is never left behind. The body's file is
    // named after the new row's key, which nothing else names until the commit: the file of an
    // attempt that did not commit is removed.
    QString bodyFile;
    const auto removeBodyFile = [&bodyFile] {
        if (!bodyFile.isEmpty())
            QFile::remove(bodyFile);
        bodyFile.clear();
    };
    try {
        return runInTransaction(mySQLDatabase1, [&] {
            removeBodyFile(); // of an attempt refused at its commit
            InsertReqQuery.bindInteger("hash", hash);
            InsertReqQuery.bindInteger("Level", place->Level);
            InsertReqQuery.bindInteger("ParentID", place->ParentID);
            InsertReqQuery.bindText("RequirementName", topic);
            InsertReqQuery.bindDateTime("Created", now);
            InsertReqQuery.bindText("Owner", CurrentUser);
            InsertReqQuery.bindDateTime("Modified", now);
            InsertReqQuery.bindText("ModifiedBy", CurrentUser);
            // Creation is the body's first save.
            InsertReqQuery.bindDateTime("BodySaved", now);
            InsertReqQuery.bindText("BodySavedBy", CurrentUser);
            InsertReqQuery.exec();
            // Topic and hash may both repeat: only the server's key names this row for certain.
            const int id = int(InsertReqQuery.lastInsertId());
            if (id <= 0)
                throw DatabaseError("The server gave the new document no key.");

            if (DocumentsAsFiles) {
                bodyFile = DocumentFilePath(id);
                writeFileOrThrow(bodyFile, body, "The document");
            }
            else {
                InsertRTFQuery.bindInteger("RequirementID", id);
                InsertRTFQuery.bindBlob("Document", body);
                try {
                    InsertRTFQuery.exec();
                }
                catch (...) {
                    InsertRTFQuery.setSql(InsertRTFQuery.sql()); // let go of the body
                    throw;
                }
                InsertRTFQuery.setSql(InsertRTFQuery.sql());
            }
            searchIndex().documentSaved(id, CurrentProjectID, topic, &body);
            return id;
        });
    }
    catch (...) {
        removeBodyFile();
        throw;
    }
}

int TVellumark::FindDocumentId(const QString& topic, int hash)
{
    Query q(mySQLDatabase1, "select RequirementID from requirements where RequirementName = :RequirementName and "
                            "hash = " +
                                QString::number(hash));
    q.bindText("RequirementName", topic);
    q.open();
    return int(q.integer("RequirementID"));
}

void TVellumark::AddDocumentNode(int requirementID)
{
    OutlineNode* selected = ProjectTree->currentNode();
    if (!selected)
        return;
    // A category only ever takes children, and so does every creation after it until "New Document"
    // is chosen again. (The tree shows a node's expand button once it has a child.)
    if (selected->level() == 1)
        NewIsSubDocument = true;
    QTreeWidgetItem* parent = NewIsSubDocument ? selected : selected->parent();
    if (!parent)
        return;

    Query q(mySQLDatabase1, "Select * from Requirements where requirementID=" + QString::number(requirementID));
    q.open();
    if (q.eof())
        return;
    TReqRec rec;
    rec.RequirementID = int(q.integer("RequirementID"));
    rec.ParentID = int(q.integer("ParentID"));
    rec.RequirementName = q.text("RequirementName");
    rec.Version = q.number("Version");
    rec.Owner = q.text("Owner");
    rec.Created = q.text("Created");
    rec.Status = q.text("Status");
    rec.Priority = q.text("Priority");
    rec.Messages = int(q.integer("Messages"));
    rec.Attachments = int(q.integer("Attachments"));
    // No state image: the marks for messages and attachments come with the next reload.
    auto* node = new OutlineNode(rec.RequirementName, OutlineImage::Document, OutlineImage::DocumentSelected);
    node->setRecord(rec);
    parent->addChild(node);
}
