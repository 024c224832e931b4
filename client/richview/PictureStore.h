#pragma once
// The pictures of one QTextDocument, kept as inserted (encoded bytes) so that saving writes them
// back unchanged. The document refers to a picture by the name of its image format; pictures are
// decoded only when first painted, and that decoding stays within QImageReader's allocation limit.

#include "richview/Body.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QTextImageFormat>
#include <QTextObjectInterface>

class QTextDocument;

// Also the document's handler for image objects: Qt's own would decode every picture to lay it out.
class PictureStore : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    // The store of `doc`, created (as a child of doc, installed as its resource provider) on first use.
    static PictureStore* of(QTextDocument* doc);
    // The store of `doc` if it has one.
    static const PictureStore* find(const QTextDocument* doc);

    // Registers a picture and answers the format that shows it at its size (insert it with
    // QTextCursor::insertImage).
    QTextImageFormat add(const BodyPicture& picture);
    // The picture shown by an image format of this document, or nullptr.
    const BodyPicture* picture(const QString& name) const;
    // Decoded (and kept); a null image when the data does not decode.
    QImage image(const QString& name);

    void clear();
    // Copies every picture of `other` into this store under the same names.
    void copyFrom(const PictureStore& other);

    QSizeF intrinsicSize(QTextDocument* doc, int posInDocument, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int posInDocument,
                    const QTextFormat& format) override;

    // Picture formats a body may carry, recognised by name and by their first bytes.
    static bool isKnownFormat(QByteArrayView format, QByteArrayView data);
    // A picture from encoded data of a known format, sized by its header; empty format when unknown.
    static BodyPicture fromData(const QByteArray& data);
    // A PNG picture of an image.
    static BodyPicture fromImage(const QImage& image);

private:
    explicit PictureStore(QTextDocument* doc);

    QHash<QString, BodyPicture> m_pictures;
    QHash<QString, QImage> m_decoded;
    int m_next = 1;
};
