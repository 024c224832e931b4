#pragma once
// Moves a Body into a QTextDocument and back.

#include "richview/Body.h"
#include "richview/StyleSheet.h"

class QTextDocument;

namespace BodyDocument {

// Replaces the content of `doc` with the paragraphs of `body`. The body's style tables, if it has
// them, are merged into `sheet` first: an equal style is reused, any other is appended as not
// standard, and the body's numbers are mapped onto the sheet's. A body without tables uses the
// sheet's numbers directly. Numbers the tables do not hold read as 0. Leaves no undo step.
void load(const Body& body, StyleSheet& sheet, QTextDocument* doc);

// The paragraphs of `doc`, with the sheet's tables and the pictures when the options ask for them.
// Background, layout and properties are the editor's to fill in.
Body save(const QTextDocument* doc, const StyleSheet& sheet, const BodySaveOptions& options);

} // namespace BodyDocument
