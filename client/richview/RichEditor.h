#pragma once
// The rich-text editor (and, read-only, the viewer) of document bodies.
//
// Every run of text carries a text style number and every paragraph a paragraph style number of a
// StyleSheet that the editor shares with others; what is shown is always derived from the sheet.
// Formatting is changed only through style conversion: for each style found in the selection (or
// at the caret) the editor asks a callback for the number to use instead, so a caller derives new
// styles from old ones (bold on, size 12, ...) and the sheet decides whether such a style exists.
//
// Typing continues the style at the caret; pasted or dropped content goes in as plain text in that
// style. Lengths are pixels at 96 per inch. Fixed text width 672 with margins of 72 by default.
// A viewer is an editor made read-only (setReadOnly). Content goes in through the methods here (and
// typing): QTextEdit's setPlainText and setHtml would bring text without style numbers.

#include "richview/Body.h"
#include "richview/BodyDocument.h"
#include "richview/BodyFormat.h"
#include "richview/StyleSheet.h"

#include <QTextEdit>
#include <functional>

class RichEditor : public QTextEdit {
    Q_OBJECT
public:
    // Given a style number and the caller's command code, answers the number to use instead.
    using StyleConversion = std::function<int(int style, int command)>;

    // `styles` is shared, not owned; it must outlive the editor.
    explicit RichEditor(StyleSheet* styles, QWidget* parent = nullptr);

    StyleSheet* styles() const { return m_styles; }
    // Switches to another sheet; the numbers in the text stay and are shown in its styles.
    void setStyles(StyleSheet* styles);
    // Re-derives the shown formatting of every run and paragraph from the sheet, e.g. after
    // StyleSheet::replaceTextStyle. Not an undoable step.
    void refreshStyles();

    // --- content

    // Empties the document: no items, style 0 and paragraph style 0 at the caret, no undo history,
    // not modified. (Hides QTextEdit::clear, which would drop the style numbers.)
    void clear();
    // Appends a paragraph of plain text in the given styles (line breaks start further paragraphs).
    // An editor without items takes the text into its one empty paragraph.
    void addLine(const QString& text, int textStyle, int paraStyle = 0);
    // Inserts a picture at the caret, in the caret's text style.
    void insertPicture(const BodyPicture& picture);
    void insertPicture(const QImage& image);
    // Runs of one text style, pictures and empty paragraphs; 0 for an editor holding nothing.
    int itemCount() const;
    // Lays out the whole document now (layout otherwise follows lazily).
    void reformat();

    bool isModified() const;
    void setModified(bool modified);

    // --- styles at the caret

    // The text style typing would continue (the style before the caret), and the caret's paragraph style.
    int currentTextStyle() const;
    int currentParaStyle() const;

    // --- conversion

    void setStyleConversion(StyleConversion conversion) { m_textConversion = std::move(conversion); }
    void setParaStyleConversion(StyleConversion conversion) { m_paraConversion = std::move(conversion); }
    // Calls the text-style conversion once for every text style in the selection (or for the
    // caret's style when nothing is selected) and puts the answers in place. One undo step; marks
    // the editor modified. Answers that the sheet does not hold change nothing.
    void applyStyleConversion(int command);
    // The same for the paragraph styles of the paragraphs the selection touches (or the caret's).
    void applyParaStyleConversion(int command);
    // Conversions by a function instead of the callback.
    void convertTextStyles(const std::function<int(int style)>& newStyle);
    void convertParaStyles(const std::function<int(int style)>& newStyle);
    // Derives new paragraph styles by changing copies of the current ones (reusing equal styles).
    void changeParaStyles(const std::function<void(ParaStyle&)>& change);
    // Sets one style for the whole selection (or the caret).
    void applyTextStyle(int style)
    {
        convertTextStyles([style](int) { return style; });
    }
    void applyParaStyle(int style)
    {
        convertParaStyles([style](int) { return style; });
    }

    // --- body format

    void setSaveOptions(const BodySaveOptions& options) { m_saveOptions = options; }
    BodySaveOptions saveOptions() const { return m_saveOptions; }
    QByteArray saveBody() const;
    // The same for a writer that sends the body on as it is written (a large body): never held
    // whole. Made with a first pass over the document that finds its size; write() makes the second
    // and hands the bytes to `out` in slices of about `sliceBytes`. Between the two the document
    // must not change: write() then answers false, and what it handed out does not read as a body.
    class BodySlices {
    public:
        qint64 size() const { return m_size; }
        bool write(const BodyWriter::Sink& out, qsizetype sliceBytes) const;

    private:
        friend class RichEditor;
        const RichEditor* m_editor = nullptr;
        Body m_head;
        BodyWriter::Extent m_text;
        qint64 m_size = 0;
    };
    BodySlices bodySlices() const;
    bool saveBodyFile(const QString& path, QString* error = nullptr) const;
    // Replaces the content with a body (merging its styles into the sheet, see BodyDocument::load).
    // On failure the editor is left as it was and *error says why. Leaves the editor not modified,
    // the caret at the start and no undo history.
    bool loadBody(QByteArrayView data, QString* error = nullptr);
    // The same with a body that arrives in slices (BodyReader::readSlices), never held whole. A
    // body found damaged on the way, or a slice that throws, leaves the editor empty (the styles its
    // tables added to the sheet stay). Throws what the slices throw.
    bool loadBody(qint64 size, const BodyReader::Source& slices, QString* error = nullptr);
    // The same with a body already read.
    void setBody(const Body& body);
    bool loadBodyFile(const QString& path, QString* error = nullptr);

    // --- page

    BodyLayout pageLayout() const { return m_layout; }
    void setPageLayout(const BodyLayout& layout);
    // The width lines wrap at.
    int textWidth() const;
    QColor backgroundColor() const { return m_background; }
    void setBackgroundColor(const QColor& color); // invalid: the window's base colour
    QStringList documentProperties() const { return m_properties; }
    void setDocumentProperties(const QStringList& properties) { m_properties = properties; }

signals:
    // The style at the caret changed its number (caret moved, conversion, load).
    void curTextStyleChanged();
    void curParaStyleChanged();

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Replaces the content: `load` fills the document it is given and answers the body's other
    // parts, or null when the body turned out damaged (the editor is then emptied).
    void fill(const std::function<const Body*(QTextDocument* doc)>& load);
    // What a saved body holds besides its paragraphs, as the save options ask.
    Body bodyHead() const;
    void applyPageLayout();
    void updateWrapWidth();
    void checkCurrentStyles();
    void resetToStyles(int textStyle, int paraStyle);
    int validText(int n) const { return m_styles->hasTextStyle(n) ? n : 0; }

    StyleSheet* m_styles;
    StyleConversion m_textConversion;
    StyleConversion m_paraConversion;
    BodySaveOptions m_saveOptions;
    BodyLayout m_layout;
    QColor m_background;
    QStringList m_properties;
    int m_lastTextStyle = -1;
    int m_lastParaStyle = -1;
    bool m_swapping = false;
};
