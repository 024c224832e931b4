#pragma once
// Moves a Body into a QTextDocument and back.

#include "richview/Body.h"
#include "richview/StyleSheet.h"

#include <functional>
#include <memory>

class QTextDocument;

namespace BodyDocument {

// Replaces the content of `doc` with the paragraphs of `body`. The body's style tables, if it has
// them, are merged into `sheet` first: an equal style is reused, any other is appended as not
// standard, and the body's numbers are mapped onto the sheet's. A body without tables uses the
// sheet's numbers directly. Numbers the tables do not hold read as 0. Leaves no undo step.
void load(const Body& body, StyleSheet& sheet, QTextDocument* doc);

// The same a paragraph at a time, for a body read without keeping its paragraphs
// (BodyReader's paragraph sink): made with the body's other parts, then given each paragraph.
class Loader {
public:
    Loader(const Body& head, StyleSheet& sheet, QTextDocument* doc);
    ~Loader();
    Loader(const Loader&) = delete;
    Loader& operator=(const Loader&) = delete;
    // Its pictures are those of `pictures` (the head's, as the reader fills them).
    void add(const BodyParagraph& paragraph, const QList<BodyPicture>& pictures);
    // Ends the load; the destructor does it when it was not called.
    void finish();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// For a document that is only read for its structure and never shown or printed: gives it a layout
// that lays out nothing, so that loading it costs no text shaping (most of a load's time otherwise).
void keepUnlaidOut(QTextDocument* doc);

// The paragraphs of `doc`, with the sheet's tables and the pictures when the options ask for them.
// Background, layout and properties are the editor's to fill in.
Body save(const QTextDocument* doc, const StyleSheet& sheet, const BodySaveOptions& options);

// The paragraphs of `doc` one at a time, for writing a body that is not held whole as a Body. Each
// comes with the pictures shown so far; its picture items index them.
using ParagraphOutput = std::function<void(BodyParagraph& paragraph, const QList<BodyPicture>& pictures)>;
void saveParagraphs(const QTextDocument* doc, const BodySaveOptions& options, const ParagraphOutput& out);

// The text of the paragraphs a save would write, one per line, a picture as a space: as far as
// `maxChars` goes (a search index's share of a large body, without writing it).
QString plainText(const QTextDocument* doc, const BodySaveOptions& options, qsizetype maxChars);

} // namespace BodyDocument
