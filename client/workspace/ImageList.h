#pragma once
// Image lists: pictures of one size addressed by index. The outline, the tab controls and the
// attachment list share ImageList1; the outline's document marks come from DocStates.

#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QSize>

class ImageList {
public:
    ImageList(int width, int height) : m_size(width, height) {}

    QSize size() const { return m_size; }
    int width() const { return m_size.width(); }
    int count() const { return int(m_images.size()); }
    void add(const QPixmap& image) { m_images.append(image); }
    // A null pixmap or icon for an index outside the list.
    QPixmap pixmap(int index) const { return index >= 0 && index < count() ? m_images.at(index) : QPixmap(); }
    QIcon icon(int index) const;

private:
    QSize m_size;
    QList<QPixmap> m_images;
};

// Indexes into ImageList1.
namespace OutlineImage {
enum : int {
    ProjectSelected = 0,
    CatagorySelected = 2,
    Catagory = 3,
    TabMembers = 5,
    TabDiscussion = 6,
    Project = 8,
    TabProjectInfo = 8,
    TabAttachments = 10,
    AttachmentUrl = 10,
    AttachmentFile = 2,
    Document = 11,
    DocumentSelected = 12,
    TabDetails = 12,
};
}

// Indexes into DocStates; a node without a mark has none (-1).
namespace DocState {
enum : int { None = -1, Messages = 1, Attachments = 2, MessagesAndAttachments = 3 };
}

// The 16-pixel pictures of ImageList1, drawn at start.
ImageList makeImageList1();
// The document marks, 28 by 16 pixels: a speech bubble for messages, a paper clip for attachments.
ImageList makeDocStates();
