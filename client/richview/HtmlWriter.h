#pragma once
// Writes a document as a complete HTML page of its own — doctype, html, head with title, UTF-8
// declaration and a style sheet of the styles used, then the body — appended at the end of a
// device. All text is escaped. Pictures become files in a folder, referenced from the page.

#include <QString>

class QIODevice;
class QTextDocument;
class RichEditor;
class StyleSheet;

class HtmlWriter {
public:
    struct Options {
        QString title = {};
        QString imageFolder = {}; // where picture files go; empty: the page's folder, else the current one
        QString imagePrefix = {}; // picture files are named prefix + number + extension
        QString classPrefix = {}; // style classes are named prefix + "ts"/"ps" + style number
        QString extraStyles = {}; // CSS added to the page's style sheet
        // Address of a style sheet holding the style classes: linked, and the classes not written.
        QString externalStyleSheet = {};
    };

    // Appends the page at the end of `out` (the page may follow other text, as in a report).
    // Picture files never replace existing files: numbering skips names already taken.
    static bool write(const QTextDocument* doc, const StyleSheet& sheet, QIODevice* out, const Options& options,
                      QString* error = nullptr);
    // The editor's document in its sheet; defined with the editor, which needs the widget library.
    static bool write(const RichEditor& editor, QIODevice* out, const Options& options, QString* error = nullptr);

    // Text as HTML text or attribute value: less-than, greater-than, ampersand and double quote as
    // character references.
    static QString escaped(const QString& text);
    // A font name as a quoted CSS string that stays one harmless word inside a style element:
    // quotes, backslashes, angle brackets, braces, semicolons, line breaks and other control
    // characters are dropped.
    static QString cssFontFamily(const QString& name);
};
