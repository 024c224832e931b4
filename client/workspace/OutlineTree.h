#pragma once
// The project outline: a tree whose nodes carry their row's record, an image and selected image
// from ImageList1 and, on documents, a state image from DocStates drawn in front of the image.
// hitTest() tells those parts of a node apart from its indent, its expand button and the blank
// area right of its label, which dropping onto a node needs.

#include "workspace/ImageList.h"
#include "workspace/NodeRecords.h"
#include "workspace/OutlineReader.h"

#include <QTreeWidget>
#include <utility>
#include <variant>

class OutlineNode : public QTreeWidgetItem {
public:
    static constexpr int Type = QTreeWidgetItem::UserType + 1;
    OutlineNode(const QString& caption, int image, int selectedImage);
    // The item as an outline node; null for null or for an item of another kind.
    static OutlineNode* from(QTreeWidgetItem* item)
    {
        return item && item->type() == Type ? static_cast<OutlineNode*>(item) : nullptr;
    }
    static const OutlineNode* from(const QTreeWidgetItem* item)
    {
        return item && item->type() == Type ? static_cast<const OutlineNode*>(item) : nullptr;
    }

    // 0 the project, 1 a category, 2 and deeper a document.
    int level() const;
    int imageIndex() const { return m_image; }
    int selectedIndex() const { return m_selectedImage; }
    int stateIndex() const { return m_state; } // -1: none
    void setStateIndex(int index);
    // Answers the image roles from members: as item data they cost a few allocations a node,
    // which showed when building and freeing large outlines.
    QVariant data(int column, int role) const override;

    // The node's own record; null when the node carries another kind (or none, on the project).
    TProjRec* projRec() { return std::get_if<TProjRec>(&m_record); }
    const TProjRec* projRec() const { return std::get_if<TProjRec>(&m_record); }
    TReqRec* reqRec() { return std::get_if<TReqRec>(&m_record); }
    const TReqRec* reqRec() const { return std::get_if<TReqRec>(&m_record); }
    void setRecord(TProjRec rec) { m_record = std::move(rec); }
    void setRecord(TReqRec rec) { m_record = std::move(rec); }

    OutlineNode* parentNode() const { return from(parent()); }
    OutlineNode* childNode(int i) const { return from(child(i)); }

private:
    friend class OutlineTree;
    std::variant<std::monostate, TProjRec, TReqRec> m_record;
    int m_image, m_selectedImage;
    int m_state = DocState::None;
    // Where the node stood among its siblings when last looked up; checked before it is trusted.
    mutable int m_row = -1;
};

class OutlineTree : public QTreeWidget {
    Q_OBJECT
public:
    enum class Part { Nowhere, Indent, Button, StateIcon, Icon, Label, RightOfLabel };
    struct Hit {
        OutlineNode* node = nullptr;
        Part part = Part::Nowhere;
    };
    // Where a node's parts lie, in viewport coordinates; `state` is empty without a state image.
    struct NodeRects {
        QRect state, icon, label, row;
    };

    explicit OutlineTree(QWidget* parent = nullptr);

    // Not owned; they live as long as the main window.
    void setImageLists(const ImageList* images, const ImageList* stateImages);
    const ImageList* images() const { return m_images; }
    const ImageList* stateImages() const { return m_stateImages; }

    // Replaces the nodes by the outline's, put together apart from the widget and handed over whole,
    // so the widget takes them in once instead of at every node. Records move into the nodes.
    void setOutline(ProjectOutline&& outline);
    // The nodes as plain items in tree order, with copies of their records. The tree does not hold
    // the project's key: projectID stays 0.
    ProjectOutline outline() const;

    OutlineNode* rootNode() const { return OutlineNode::from(topLevelItem(0)); }
    // The node of the document with that key (a document or sub-document); null when none has it.
    OutlineNode* documentNode(int requirementID) const;
    OutlineNode* currentNode() const { return OutlineNode::from(currentItem()); }
    // The node after `node` in tree order (each node before its children), or null at the end.
    // Children added to `node` meanwhile come next. A walk over the whole tree is linear in its nodes.
    static OutlineNode* nextNode(const QTreeWidgetItem* node);

    Hit hitTest(const QPoint& viewportPos) const;
    NodeRects nodeRects(const OutlineNode* node) const;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void drawRow(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // The item's position among the children of `parent`.
    static int rowUnder(const QTreeWidgetItem* parent, const QTreeWidgetItem* item);

    const ImageList* m_images = nullptr;
    const ImageList* m_stateImages = nullptr;
};
