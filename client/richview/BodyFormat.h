#pragma once
// The binary body format (".rvf" files, database bodies); its layout is described in FORMAT.md.

#include "richview/Body.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <memory>

namespace BodyFormat {
inline constexpr char Magic[4] = {'V', 'M', 'B', 'D'};
inline constexpr quint16 Version = 1;
} // namespace BodyFormat

class BodyWriter {
public:
    // Writes every part the body holds (tables, background, ... only when present).
    static QByteArray write(const Body& body);

    // The same a paragraph at a time, for a body that is not held whole as a Body: the other parts
    // from `head` (its paragraphs are not looked at), then each paragraph, then finish(). `sizeHint`:
    // the bytes the paragraphs will take, as far as known.
    explicit BodyWriter(const Body& head, qsizetype sizeHint = 0);
    ~BodyWriter();
    BodyWriter(const BodyWriter&) = delete;
    BodyWriter& operator=(const BodyWriter&) = delete;
    // Its pictures are those of `pictures`.
    void paragraph(const BodyParagraph& paragraph, const QList<BodyPicture>& pictures);
    QByteArray finish();

    // The same, its bytes handed to `out` a slice of at least `sliceBytes` at a time (the last one
    // smaller) and never held whole. The text part's size comes first in the format: `text` is what
    // a first pass found its paragraphs take (headBytes(), paragraphBytes()).
    using Sink = std::function<void(QByteArrayView bytes)>;
    struct Extent {
        quint32 paragraphs = 0;
        qint64 bytes = 0; // the paragraphs' bytes
    };
    BodyWriter(const Body& head, const Extent& text, Sink out, qsizetype sliceBytes);
    // Ends the body; false when the paragraphs were not those the first pass found (what went out
    // then lacks its end mark and does not read as a body).
    bool finishSlices();
    // The bytes of a body besides its paragraphs' (head parts, text part framing, end mark), and a paragraph's.
    static qint64 headBytes(const Body& head);
    static qint64 paragraphBytes(const BodyParagraph& paragraph, const QList<BodyPicture>& pictures);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

class BodyReader {
public:
    // Reads a whole body. On failure answers false with a one-line reason in *error and leaves
    // `out` empty. Never allocates much more than the size of `data`; pictures of a format this
    // program does not know are skipped.
    static bool read(QByteArrayView data, Body& out, QString* error = nullptr);

    // A large body without holding it whole as a Body: readHead() checks the whole body and reads
    // everything but the paragraphs into `head`; after it succeeded, readParagraphs() hands each
    // paragraph to `paragraph` in order and lets go of it (the pictures they show go to
    // head.pictures). Answering false ends the paragraphs there.
    using ParagraphSink = std::function<bool(BodyParagraph& paragraph)>;
    static bool readHead(QByteArrayView data, Body& head, QString* error = nullptr);
    static void readParagraphs(QByteArrayView data, Body& head, const ParagraphSink& paragraph);

    // A body that arrives in slices and is never held whole: `source` answers the next slice, empty
    // at the end, and may throw (the read stops there). `size` is the body's length in bytes.
    // Checked as it is read, in one pass: `head` gets the parts around the text, `atText` is called
    // once when the text begins (with the parts before it), then each paragraph goes to `paragraph`.
    // Style tables must come before the text. On a damaged body answers false with the reason, and
    // whatever `atText` and `paragraph` received is to be thrown away.
    using Source = std::function<QByteArray()>;
    static bool readSlices(qint64 size, const Source& source, Body& head, const std::function<void(Body&)>& atText,
                           const ParagraphSink& paragraph, QString* error = nullptr);
};
