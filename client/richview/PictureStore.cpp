/*
 * Keeps the encoded pictures of a document under generated names such as "picture:1" and hands
 * them to Qt in two ways: as resources looked up by address, and as the layout's handler that
 * sizes and paints image objects. add() stores a picture and answers the format whose name ties
 * the text to it. image() decodes on first request and keeps the result for painting and resources
 * alike. The store is a child of its document, found again by object name.
 */
#include "richview/PictureStore.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QTextDocument>
#include <QUrl>

namespace {
const QString Scheme = QStringLiteral("picture");
}

PictureStore::PictureStore(QTextDocument* doc) : QObject(doc)
{
    setObjectName(QStringLiteral("richview.pictures"));
    doc->setResourceProvider([this](const QUrl& url) -> QVariant {
        if (url.scheme() != Scheme)
            return {};
        const QImage img = image(url.toString());
        return img.isNull() ? QVariant() : QVariant(img);
    });
    // The handler belongs to the document's present layout; a different layout object would need
    // it registered again.
    doc->documentLayout()->registerHandler(QTextFormat::ImageObject, this);
}

QSizeF PictureStore::intrinsicSize(QTextDocument* doc, int, const QTextFormat& format)
{
    const QTextImageFormat f = format.toImageFormat();
    // The vertical resolution scales both sides. A picture 100 pixels wide on a 600 dpi device
    // takes 100 * 600 / 96 = 625 units.
    QSizeF size(f.width(), f.height());
    // Sizes are pixels at 96 per inch; a printer's layout works in its own resolution.
    if (const QPaintDevice* device = doc->documentLayout()->paintDevice())
        size *= device->logicalDpiY() / 96.0;
    return size;
}

void PictureStore::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int, const QTextFormat& format)
{
    const QImage img = image(format.toImageFormat().name());
    // Missing and undecodable pictures get a dashed frame. Pen width 0 draws one device pixel at
    // any scale, and the rectangle is shortened by 1 to keep the right and bottom lines inside it.
    if (img.isNull()) {
        painter->save();
        painter->setPen(QPen(Qt::gray, 0, Qt::DashLine));
        painter->drawRect(rect.adjusted(0, 0, -1, -1));
        painter->restore();
        return;
    }
    painter->drawImage(rect, img);
}

PictureStore* PictureStore::of(QTextDocument* doc)
{
    if (auto* store = doc->findChild<PictureStore*>(QStringLiteral("richview.pictures"), Qt::FindDirectChildrenOnly))
        return store;
    return new PictureStore(doc);
}

const PictureStore* PictureStore::find(const QTextDocument* doc)
{
    return doc->findChild<PictureStore*>(QStringLiteral("richview.pictures"), Qt::FindDirectChildrenOnly);
}

QTextImageFormat PictureStore::add(const BodyPicture& picture)
{
    QString name;
    do
        name = Scheme + QLatin1Char(':') + QString::number(m_next++);
    while (m_pictures.contains(name));
    m_pictures.insert(name, picture);

    QTextImageFormat f;
    f.setName(name);
    // A known size spares the layout from decoding the picture.
    f.setWidth(picture.width);
    f.setHeight(picture.height);
    return f;
}

// The pointer leads into the hash, so use it before the next add(), copyFrom() or clear().
const BodyPicture* PictureStore::picture(const QString& name) const
{
    auto it = m_pictures.constFind(name);
    return it == m_pictures.cend() ? nullptr : &*it;
}

QImage PictureStore::image(const QString& name)
{
    auto cached = m_decoded.constFind(name);
    if (cached != m_decoded.cend())
        return *cached;
    const BodyPicture* p = picture(name);
    if (!p)
        return {};
    QBuffer buffer;
    buffer.setData(p->data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, p->format);
    QImage img = reader.read();
    // A failed decode is kept too, as a null image, so broken data is tried just once and not at
    // every repaint.
    m_decoded.insert(name, img);
    return img;
}

void PictureStore::clear()
{
    // The counter is not reset, so add() does not give a name used before to a new picture.
    m_pictures.clear();
    m_decoded.clear();
}

void PictureStore::copyFrom(const PictureStore& other)
{
    for (auto it = other.m_pictures.cbegin(); it != other.m_pictures.cend(); ++it)
        m_pictures.insert(it.key(), it.value());
    m_decoded.insert(other.m_decoded);
    // Going on from the higher counter keeps add() clear of the copied names: with 2 here and 5
    // there, the next is "picture:5".
    m_next = std::max(m_next, other.m_next);
}

// Name and first bytes must agree: "png" with JPEG data is refused. Names match exactly, so "jpg"
// and "PNG" are unknown.
bool PictureStore::isKnownFormat(QByteArrayView format, QByteArrayView data)
{
    if (format == "png")
        return data.startsWith("\x89PNG\r\n\x1a\n");
    if (format == "jpeg")
        return data.startsWith("\xff\xd8\xff");
    if (format == "gif")
        return data.startsWith("GIF87a") || data.startsWith("GIF89a");
    if (format == "bmp")
        return data.startsWith("BM");
    return false;
}

BodyPicture PictureStore::fromData(const QByteArray& data)
{
    BodyPicture p;
    for (const char* f : {"png", "jpeg", "gif", "bmp"}) {
        if (isKnownFormat(f, data)) {
            p.format = f;
            break;
        }
    }
    if (p.format.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    // Reads the size without decoding the pixels; data with a known start but no usable size is
    // answered as unknown.
    const QSize size = QImageReader(&buffer, p.format).size();
    if (!size.isValid() || size.isEmpty())
        return {};
    p.data = data;
    p.width = size.width();
    p.height = size.height();
    return p;
}

// The image must not be null: the result is named "png" whether or not anything was encoded.
BodyPicture PictureStore::fromImage(const QImage& image)
{
    BodyPicture p;
    QBuffer buffer(&p.data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    p.format = "png";
    p.width = image.width();
    p.height = image.height();
    return p;
}
