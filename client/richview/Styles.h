#pragma once
// The two kinds of numbered styles a document refers to: text styles (character formatting of a run)
// and paragraph styles. Lengths are in pixels at 96 per inch; font sizes in points.

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

// Two colours are the same when both are "none" (invalid) or both name the same RGBA value.
bool sameColor(const QColor& a, const QColor& b);

struct TextStyle {
    QString name;
    QString fontName = QStringLiteral("Arial");
    int size = 10; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    QColor color = Qt::black;
    QColor backColor; // invalid: none (transparent)
    bool hypertext = false;
    bool standard = true; // part of the initial tables; not compared

    // The font the style describes, and the reverse (name, size, bold, italic, underline, strike-out).
    QFont font() const;
    void setFont(const QFont& f);

    // Equal in every property but the standard flag.
    bool operator==(const TextStyle& o) const;
};

// Paragraph alignments, numbered as bodies store them.
enum class Alignment { Left = 0, Right = 1, Center = 2, Justify = 3 };

enum class TabAlign { Left = 0, Center = 1, Right = 2, Decimal = 3, Bar = 4 };

struct TabStop {
    int position = 0; // from the left edge of the text area
    TabAlign align = TabAlign::Left;
    bool operator==(const TabStop& o) const { return position == o.position && align == o.align; }
};

struct ParaStyle {
    QString name;
    Alignment alignment = Alignment::Left;
    int leftIndent = 0;
    int rightIndent = 0;
    int firstIndent = 0; // of the first line, relative to the left indent (negative: hanging)
    QColor background;   // invalid: none
    QList<TabStop> tabs; // kept sorted by position
    bool standard = true;

    void sortTabs();
    bool operator==(const ParaStyle& o) const;
};

size_t qHash(const TextStyle& s, size_t seed = 0);
size_t qHash(const ParaStyle& s, size_t seed = 0);
