#pragma once
// A document body as the body format stores it: optional style tables, background, layout and
// document properties, then paragraphs of text runs and pictures. BodyReader fills it from bytes,
// BodyWriter turns it into bytes; BodyDocument moves it into and out of a QTextDocument.

#include "richview/Styles.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct BodyPicture {
    QByteArray format; // "png", "jpeg", "gif" or "bmp"
    QByteArray data;   // the encoded picture, as it was inserted
    int width = 0;     // shown size in pixels
    int height = 0;
};

struct BodyItem {
    enum class Kind : quint8 { Text = 1, Picture = 2 };
    Kind kind = Kind::Text;
    int style = 0;    // text style number (a picture keeps the style of the text around it)
    QString text;     // Text: no line or paragraph breaks
    int picture = -1; // Picture: index into Body::pictures
};

struct BodyParagraph {
    int paraStyle = 0;
    QList<BodyItem> items; // an empty paragraph holds one empty text item carrying its style
};

struct BodyLayout {
    int leftMargin = 72;
    int topMargin = 5;
    int rightMargin = 72;
    int bottomMargin = 5;
    int minTextWidth = 672;
    int maxTextWidth = 672;
};

struct Body {
    std::optional<QList<TextStyle>> textStyles;
    std::optional<QList<ParaStyle>> paraStyles;
    std::optional<QColor> background; // invalid colour: none
    std::optional<BodyLayout> layout;
    std::optional<QStringList> properties;
    QList<BodyParagraph> paragraphs;
    QList<BodyPicture> pictures;
};

// What a save writes besides the text. The body editor writes everything; the Create Document window
// writes no style tables, background or layout, so its numbers refer to the shared sheet directly.
struct BodySaveOptions {
    bool textStyles = true;
    bool paraStyles = true;
    bool background = true;
    bool layout = true;
    bool properties = true;
    bool pictures = true; // embedded; without it pictures are left out

    static BodySaveOptions full() { return {}; }
    static BodySaveOptions withoutStyles() { return {false, false, false, false, true, true}; }
};
