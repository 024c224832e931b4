/*
 * Turns a flat outline in tree order into tree nodes and back again, draws the nodes, and tells
 * which part of a node lies under a point. Nodes expose their image indexes through private data
 * roles; the delegate reads these and fetches the pictures from the image lists set on the tree.
 * Hit testing asks the same delegate for its layout, so what is clicked agrees with what is
 * painted. Walking the tree, whether to export it or to find a document, goes through nextNode(),
 * which relies on row numbers remembered in the nodes.
 */
#include "workspace/OutlineTree.h"

#include "workspace/ImageList.h"

#include <QHash>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {
// These roles let the delegate read a node's image indexes from a model index alone;
// OutlineNode::data() answers them.
enum Role { ImageRole = Qt::UserRole + 1, SelectedImageRole, StateImageRole };

// Only whether a count is above zero matters: 3 messages and no attachments give Messages, and two
// zeros give None.
int stateImageFor(int messages, int attachments)
{
    if (messages > 0 && attachments > 0)
        return DocState::MessagesAndAttachments;
    if (attachments > 0)
        return DocState::Attachments;
    if (messages > 0)
        return DocState::Messages;
    return DocState::None;
}

// Builds the node for one item and moves the record into it, so the item's record is hollow
// afterwards. An item with neither kind of record becomes the project node, captioned with the
// project name. The node has no parent yet; the caller must put it into a tree.
OutlineNode* nodeFor(OutlineItem&& item, const QString& projectName)
{
    if (TReqRec* doc = std::get_if<TReqRec>(&item.record)) {
        auto* node = new OutlineNode(doc->RequirementName, OutlineImage::Document, OutlineImage::DocumentSelected);
        // Has to come before the move below, which empties the record these counts are read from.
        node->setStateIndex(stateImageFor(doc->Messages, doc->Attachments));
        node->setRecord(std::move(*doc));
        return node;
    }
    if (TProjRec* cat = std::get_if<TProjRec>(&item.record)) {
        auto* node =
            new OutlineNode("  ..." + cat->CatagoryName, OutlineImage::Catagory, OutlineImage::CatagorySelected);
        node->setRecord(std::move(*cat));
        return node;
    }
    return new OutlineNode(projectName, OutlineImage::Project, OutlineImage::ProjectSelected);
}

// An invalid QVariant converts to 0, which is a real image index, so absence is tested first and
// answered with `missing`.
int roleInt(const QModelIndex& index, int role, int missing)
{
    const QVariant v = index.data(role);
    return v.isValid() ? v.toInt() : missing;
}

// Draws a node as [state image][image][label]. The image switches to the selected image while
// the node is selected; the state image keeps its slot only on nodes that have one.
class OutlineDelegate : public QStyledItemDelegate {
public:
    explicit OutlineDelegate(OutlineTree* tree) : QStyledItemDelegate(tree), m_tree(tree) {}

    // Zero means that the node has no mark or the tree has no state images, and then the content
    // starts at the cell's left edge.
    int stateWidth(const QModelIndex& index) const
    {
        const ImageList* states = m_tree->stateImages();
        return states && !stateImage(index).isNull() ? states->width() : 0;
    }

    QPixmap stateImage(const QModelIndex& index) const
    {
        const ImageList* states = m_tree->stateImages();
        // A node without a state reads as -1, for which the list gives a null pixmap.
        return states ? states->pixmap(roleInt(index, StateImageRole, -1)) : QPixmap();
    }

    // The option for the image and label, which start after the state image.
    QStyleOptionViewItem contentOption(const QStyleOptionViewItem& option, const QModelIndex& index) const
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // setLeft() keeps the right edge, so the area gets narrower instead of sliding to the
        // right.
        opt.rect.setLeft(opt.rect.left() + stateWidth(index));
        return opt;
    }

    // Without a mark the base class paints everything. With one, the item's background is painted
    // across the full cell first; the base class then paints only the narrowed part, and the
    // highlight would otherwise be missing behind the mark.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int slot = stateWidth(index);
        if (slot == 0) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        QStyleOptionViewItem full = option;
        initStyleOption(&full, index);
        const QWidget* w = option.widget;
        QStyle* style = w ? w->style() : nullptr;
        if (style)
            style->drawPrimitive(QStyle::PE_PanelItemViewItem, &full, p, w);
        const QPixmap mark = stateImage(index);
        // Centred vertically: in a row 20 pixels high, a 16-pixel mark starts 2 pixels down.
        p->drawPixmap(option.rect.left(), option.rect.top() + (option.rect.height() - mark.height()) / 2, mark);
        QStyleOptionViewItem rest = option;
        rest.rect.setLeft(option.rect.left() + slot);
        QStyledItemDelegate::paint(p, rest, index);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // The column is sized from these hints, so leaving out the mark's width would cut off the
        // label by that much.
        s.rwidth() += stateWidth(index);
        return s;
    }

protected:
    // The base class calls this from both paint() and sizeHint(), so the image added here is drawn
    // and also counted in the node's width.
    void initStyleOption(QStyleOptionViewItem* opt, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(opt, index);
        const ImageList* images = m_tree->images();
        const int image = roleInt(index, ImageRole, -1);
        if (!images || image < 0)
            return;
        // A node that gives no selected image uses its normal one in both states.
        opt->icon = icon(image, roleInt(index, SelectedImageRole, image));
        opt->features |= QStyleOptionViewItem::HasDecoration;
        opt->decorationSize = images->size();
    }

private:
    QIcon icon(int image, int selected) const
    {
        // Packs both indexes into one key: image 3 with selected image 2 gives 0x0000000300000002.
        // The casts to quint32 keep a negative index from spreading its sign bits over the other
        // half.
        const quint64 key = (quint64(quint32(image)) << 32) | quint32(selected);
        auto it = m_icons.find(key);
        if (it == m_icons.end()) {
            QIcon i;
            i.addPixmap(m_tree->images()->pixmap(image), QIcon::Normal);
            i.addPixmap(m_tree->images()->pixmap(selected), QIcon::Selected);
            it = m_icons.insert(key, i);
        }
        return *it;
    }

    OutlineTree* m_tree;
    mutable QHash<quint64, QIcon> m_icons;
};
} // namespace

OutlineNode::OutlineNode(const QString& caption, int image, int selectedImage)
    : QTreeWidgetItem(Type), m_image(image), m_selectedImage(selectedImage)
{
    setText(0, caption);
}

QVariant OutlineNode::data(int column, int role) const
{
    if (column == 0) {
        switch (role) {
        case ImageRole:
            return m_image;
        case SelectedImageRole:
            return m_selectedImage;
        case StateImageRole:
            // An invalid value, not -1, stands for no state, and the delegate's roleInt() turns it
            // into its own default.
            return m_state == DocState::None ? QVariant() : QVariant(m_state);
        }
    }
    return QTreeWidgetItem::data(column, role);
}

// Counts the ancestors, so the level follows from where the node hangs: 0 for the project, 1 for a
// category, 2 and more for documents.
int OutlineNode::level() const
{
    int n = 0;
    for (const QTreeWidgetItem* p = parent(); p; p = p->parent())
        ++n;
    return n;
}

void OutlineNode::setStateIndex(int index)
{
    if (index == m_state)
        return;
    m_state = index;
    // Tells the view to redraw the node; a mark that appears or goes also moves the label.
    emitDataChanged();
}

OutlineTree::OutlineTree(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(1);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The view does not take ownership of a delegate; the parent passed here is what gets it
    // deleted with the tree.
    setItemDelegate(new OutlineDelegate(this));
    // One column as wide as its widest node: labels never elide, the view scrolls instead.
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // A stretched last section would ignore the resize mode set above, and this column is the last
    // one.
    header()->setStretchLastSection(false);
}

// Stores the pointers and copies nothing, so both lists must stay alive while the tree uses them.
// Either may be null: nodes are then drawn without that picture.
void OutlineTree::setImageLists(const ImageList* images, const ImageList* stateImages)
{
    m_images = images;
    m_stateImages = stateImages;
    if (m_images)
        setIconSize(m_images->size());
    viewport()->update();
}

// Replaces the whole tree and uses up the outline. The items must be in tree order, the project
// first, and each at most one level deeper than the one before, because a node's parent is looked
// up in `path`. An empty list just leaves the tree empty.
void OutlineTree::setOutline(ProjectOutline&& outline)
{
    clear();
    if (outline.items.isEmpty())
        return;
    // The last node of each level on the way down to the current item: its parent is one up.
    QList<OutlineNode*> path;
    for (OutlineItem& item : outline.items) {
        const int level = item.level;
        OutlineNode* node = nodeFor(std::move(item), outline.projectName);
        // Drops everything at this level or deeper. With project, category and document on the
        // path, a following item of level 1 leaves only the project, which becomes its parent.
        path.resize(level);
        if (level > 0)
            path.last()->addChild(node);
        path.append(node);
    }
    // The records were moved into the nodes, so the leftover items hold nothing worth reading.
    outline.items.clear();
    // Attached only now, so the view receives the finished tree in one insertion instead of one
    // per node.
    addTopLevelItem(path.first());
}

// The reverse of setOutline(), except that records are copied and the tree stays as it is. The
// name is taken from the root's caption, and projectID is left at 0. An empty tree gives an
// outline without items.
ProjectOutline OutlineTree::outline() const
{
    ProjectOutline out;
    OutlineNode* root = rootNode();
    if (!root)
        return out;
    out.projectName = root->text(0);
    for (OutlineNode* node = root; node; node = nextNode(node)) {
        OutlineItem item;
        item.level = node->level();
        if (const TProjRec* cat = node->projRec())
            item.record = *cat;
        else if (const TReqRec* doc = node->reqRec())
            item.record = *doc;
        out.items.append(std::move(item));
    }
    return out;
}

OutlineNode* OutlineTree::documentNode(int requirementID) const
{
    for (OutlineNode* node = rootNode(); node; node = nextNode(node)) {
        const TReqRec* doc = node->reqRec();
        // The level comes last because it climbs the parents, which is then done only for a node
        // whose key matches.
        if (doc && doc->RequirementID == requirementID && node->level() >= 2)
            return node;
    }
    return nullptr;
}

// Answers the item's row under `parent`, or -1 if it is not there. The remembered row is only a
// hint and counts only if that place still holds the item: after an insertion above it, an item
// remembered at 4 stands at 5, the check fails and the group is numbered again.
int OutlineTree::rowUnder(const QTreeWidgetItem* parent, const QTreeWidgetItem* item)
{
    const OutlineNode* node = OutlineNode::from(item);
    if (node && node->m_row >= 0 && parent->child(node->m_row) == item)
        return node->m_row;
    // Renew the whole sibling group at once, so that walking k siblings costs k steps, not k².
    int row = -1;
    for (int i = 0, n = parent->childCount(); i < n; ++i) {
        QTreeWidgetItem* sibling = parent->child(i);
        if (const OutlineNode* s = OutlineNode::from(sibling))
            s->m_row = i;
        if (sibling == item)
            row = i;
    }
    return row;
}

// The next node in tree order, whether or not it is visible: the first child, else the next
// sibling of the node or of its nearest ancestor that has one. Null after the last node.
OutlineNode* OutlineTree::nextNode(const QTreeWidgetItem* node)
{
    if (!node)
        return nullptr;
    if (node->childCount() > 0)
        return OutlineNode::from(node->child(0));
    for (const QTreeWidgetItem* n = node; n; n = n->parent()) {
        const QTreeWidgetItem* parent = n->parent();
        if (!parent && n->treeWidget()) // a top-level item: the invisible root holds it
            parent = n->treeWidget()->invisibleRootItem();
        if (!parent)
            return nullptr;
        const int i = rowUnder(parent, n);
        if (i >= 0 && i + 1 < parent->childCount())
            return OutlineNode::from(parent->child(i + 1));
    }
    return nullptr;
}

// Works out, in viewport coordinates, where the parts of a node are drawn. All rectangles stay
// empty for a node of another tree or one without a visible cell, such as a child of a collapsed
// node.
OutlineTree::NodeRects OutlineTree::nodeRects(const OutlineNode* node) const
{
    NodeRects r;
    if (!node || node->treeWidget() != this)
        return r;
    const QModelIndex index = indexFromItem(node);
    const QRect cell = visualRect(index);
    if (!cell.isValid())
        return r;
    // The cast holds only as long as the delegate installed in the constructor stays in place.
    auto* delegate = static_cast<OutlineDelegate*>(itemDelegate());
    QStyleOptionViewItem base;
    initViewItemOption(&base);
    base.rect = cell;
    const int slot = delegate->stateWidth(index);
    if (slot > 0)
        r.state = QRect(cell.left(), cell.top(), slot, cell.height());
    const QStyleOptionViewItem opt = delegate->contentOption(base, index);
    if (opt.features & QStyleOptionViewItem::HasDecoration)
        r.icon = style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &opt, this);
    const QRect text = style()->subElementRect(QStyle::SE_ItemViewItemText, &opt, this);
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    // The label covers the caption and a margin on each side, capped at the room there is: a
    // caption of 50 pixels with a margin of 3 gives 56.
    const int labelWidth = opt.fontMetrics.horizontalAdvance(opt.text) + 2 * margin;
    r.label = QRect(text.left(), cell.top(), std::min(text.width(), labelWidth), cell.height());
    r.row = QRect(0, cell.top(), viewport()->width(), cell.height());
    return r;
}

void OutlineTree::mousePressEvent(QMouseEvent* e)
{
    QTreeWidget::mousePressEvent(e);
    // A handler may refuse the change of node (the panel's changes could not be written) and put the
    // current node back while the press was being handled; the press then goes on to select the
    // refused node. The highlight follows the current node, which is the one whose panel is shown.
    if (QTreeWidgetItem* current = currentItem(); current && !current->isSelected())
        setCurrentItem(current);
}

void OutlineTree::resizeEvent(QResizeEvent* e)
{
    // The column reaches at least to the right edge: the selected row is then one cell, and the view
    // repaints all of it when the highlight moves (it repaints only the cells it knows of).
    header()->setMinimumSectionSize(viewport()->width());
    QTreeWidget::resizeEvent(e);
}

void OutlineTree::drawRow(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QTreeWidget::drawRow(p, option, index);
    // Row select: the highlight runs on past the column to the right edge.
    const int end = columnViewportPosition(0) + columnWidth(0);
    // Needed only where the row extends beyond the column; otherwise the cell's own highlight
    // already reaches the edge.
    if (end < option.rect.right() && selectionModel()->isSelected(index)) {
        QStyleOptionViewItem rest = option;
        rest.rect.setLeft(end);
        rest.state |= QStyle::State_Selected;
        style()->drawPrimitive(QStyle::PE_PanelItemViewItem, &rest, p, this);
    }
}

// Finds the node first, then its part. Points left of the cell fall on the expand button or the
// indentation, the others are compared with nodeRects(). If no node is on that row, the hit comes
// back with a null node.
OutlineTree::Hit OutlineTree::hitTest(const QPoint& pos) const
{
    Hit hit;
    QModelIndex index = indexAt(pos);
    if (!index.isValid() && pos.x() >= 0) // right of the column, still on a node's row
        index = indexAt(QPoint(0, pos.y()));
    hit.node = OutlineNode::from(itemFromIndex(index));
    if (!hit.node)
        return hit;
    const QRect cell = visualRect(index);
    if (pos.x() < cell.left()) {
        const bool hasButton =
            hit.node->childCount() > 0 || hit.node->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator;
        // A top-level node shows a button only if the tree decorates its root; deeper nodes do not
        // depend on that.
        const bool decorated = rootIsDecorated() || hit.node->parent();
        // The button fills the last indentation step before the cell: with a step of 20 and a cell
        // starting at 40, x from 20 to 39 is the button and anything further left is indentation.
        hit.part = hasButton && decorated && pos.x() >= cell.left() - indentation() ? Part::Button : Part::Indent;
        return hit;
    }
    const NodeRects r = nodeRects(hit.node);
    if (r.state.contains(pos))
        hit.part = Part::StateIcon;
    else if (r.icon.contains(pos))
        hit.part = Part::Icon;
    else if (r.label.contains(pos))
        hit.part = Part::Label;
    else if (pos.x() >= r.label.left())
        hit.part = Part::RightOfLabel;
    else // the gaps between state image, image and label belong to the node's picture
        hit.part = Part::Icon;
    return hit;
}
