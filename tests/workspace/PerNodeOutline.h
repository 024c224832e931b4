#pragma once
// The outline as the client used to build it: one statement for the categories and one per
// category and per document, walking the tree in order. It stays as the reference that the
// client's own build is compared with (tests) and measured against (bench/outline).
//
// outlineSnapshot() writes down everything the panels and handlers read from an outline.

#include "app/TVellumark.h"
#include "db/Query.h"

#include <QStringList>

namespace PerNodeOutline {

inline int stateImageFor(int messages, int attachments)
{
    if (messages > 0 && attachments > 0)
        return DocState::MessagesAndAttachments;
    if (attachments > 0)
        return DocState::Attachments;
    if (messages > 0)
        return DocState::Messages;
    return DocState::None;
}

inline void loadChildDocuments(Database& db, OutlineNode* parent, int parentKey, int level)
{
    const QString key = QString::number(parentKey);
    Query q(db);
    if (level == 2)
        q.setSql("Select * from Requirements where (level = 2) and (ParentID = " + key + ") order by requirementName");
    else
        q.setSql("Select * from Requirements where (level > 2) and (ParentID = " + key + ") order by requirementName");
    q.open();
    for (; !q.eof(); q.next()) {
        TReqRec rec;
        rec.ParentID = int(q.integer("ParentID"));
        rec.RequirementID = int(q.integer("RequirementID"));
        rec.RequirementName = q.text("RequirementName");
        rec.Version = q.number("Version");
        rec.Owner = q.text("Owner");
        rec.Created = q.text("Created");
        rec.Status = q.text("Status");
        rec.Priority = q.text("Priority");
        rec.Messages = int(q.integer("Messages"));
        rec.Attachments = int(q.integer("Attachments"));
        auto* node = new OutlineNode(rec.RequirementName, OutlineImage::Document, OutlineImage::DocumentSelected);
        node->setRecord(rec);
        node->setStateIndex(stateImageFor(rec.Messages, rec.Attachments));
        parent->addChild(node);
    }
}

// Builds m's outline for the project, as BuildProjectTree does.
inline void buildProjectTree(TVellumark* m, const QString& projectName)
{
    OutlineTree* tree = m->ProjectTree;
    tree->clear();
    auto* root = new OutlineNode(projectName, OutlineImage::Project, OutlineImage::ProjectSelected);
    tree->addTopLevelItem(root);
    m->CurrentProjectID = m->FindProjectID(projectName);

    Query q(m->mySQLDatabase1, "Select * from Catagories where ProjectID = " + QString::number(m->CurrentProjectID) +
                                   " order by CatagoryName");
    q.open();
    for (; !q.eof(); q.next()) {
        TProjRec rec;
        rec.ProjectID = int(q.integer("ProjectID"));
        rec.CatagoryID = int(q.integer("CatagoryID"));
        rec.CatagoryName = q.text("CatagoryName");
        rec.Description = q.text("Description");
        auto* node =
            new OutlineNode("  ..." + rec.CatagoryName, OutlineImage::Catagory, OutlineImage::CatagorySelected);
        node->setRecord(rec);
        root->addChild(node);
    }
    q.close();

    // Children are added behind the node being visited, so the walk reaches them next.
    for (OutlineNode* node = OutlineTree::nextNode(root); node; node = OutlineTree::nextNode(node)) {
        if (const TProjRec* cat = node->projRec())
            loadChildDocuments(m->mySQLDatabase1, node, cat->CatagoryID, 2);
        else if (const TReqRec* doc = node->reqRec())
            loadChildDocuments(m->mySQLDatabase1, node, doc->RequirementID, node->level() + 1);
    }

    m->ShowProjectInfo(m->CurrentProjectID);
    root->setExpanded(true);
}

// One line per node in tree order: depth, caption, images, state image, folding and record.
inline QStringList outlineSnapshot(const OutlineTree* tree)
{
    QStringList out;
    for (const OutlineNode* n = tree->rootNode(); n; n = OutlineTree::nextNode(n)) {
        QStringList f{QString::number(n->level()),      n->text(0),
                      QString::number(n->imageIndex()), QString::number(n->selectedIndex()),
                      QString::number(n->stateIndex()), n->isExpanded() ? "expanded" : "folded"};
        if (const TProjRec* c = n->projRec())
            f << "cat" << QString::number(c->ProjectID) << QString::number(c->CatagoryID) << c->CatagoryName
              << c->Description;
        if (const TReqRec* d = n->reqRec())
            f << "doc" << QString::number(d->ParentID) << QString::number(d->RequirementID) << d->RequirementName
              << QString::number(d->Version) << d->Owner << d->Created << d->Status << d->Priority
              << QString::number(d->Messages) << QString::number(d->Attachments);
        out << f.join(" | ");
    }
    return out;
}

} // namespace PerNodeOutline
