#pragma once
// Writes a whole document as RTF: font and colour tables, character formatting of every run
// (font, size, bold, italic, underline, strike-out, colour, background), paragraph alignment,
// indents, background and tab stops, pictures as PNG or JPEG, text beyond ASCII as \u escapes.

#include <QString>

class QIODevice;
class QTextDocument;
class RichEditor;
class StyleSheet;

class RtfWriter {
public:
    // False when the device refuses the bytes.
    static bool write(const QTextDocument* doc, const StyleSheet& sheet, QIODevice* out);
    // Writes (replacing) a file; *error names the file and the reason on failure.
    static bool writeFile(const QTextDocument* doc, const StyleSheet& sheet, const QString& path,
                          QString* error = nullptr);
    // The editor's document in its sheet; defined with the editor, which needs the widget library.
    static bool write(const RichEditor& editor, QIODevice* out);
    static bool writeFile(const RichEditor& editor, const QString& path, QString* error = nullptr);

    static QByteArray toRtf(const QTextDocument* doc, const StyleSheet& sheet);
};
