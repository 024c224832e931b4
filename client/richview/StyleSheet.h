#pragma once
// A style sheet: the numbered text styles and paragraph styles that documents refer to. Numbers are
// indices into the two tables; a table only grows, so a number once given stays valid.
//
// Several editors may share one sheet (the body editor and the Create Document window do).

#include "richview/Styles.h"

#include <QHash>
#include <QList>

class StyleSheet {
public:
    StyleSheet() = default;

    // The tables a new sheet of the program starts with: text styles "Normal text", "Heading",
    // "Subheading", "Keywords", "Jump 1", "Jump 2"; paragraph styles "Paragraph Style", "Centered".
    static StyleSheet createDefault();

    int textStyleCount() const { return int(m_text.size()); }
    int paraStyleCount() const { return int(m_para.size()); }
    const QList<TextStyle>& textStyles() const { return m_text; }
    const QList<ParaStyle>& paraStyles() const { return m_para; }

    // Style n, or style 0 when n is out of range (an empty sheet answers a default style).
    const TextStyle& textStyle(int n) const;
    const ParaStyle& paraStyle(int n) const;
    bool hasTextStyle(int n) const { return n >= 0 && n < m_text.size(); }
    bool hasParaStyle(int n) const { return n >= 0 && n < m_para.size(); }

    // Appends a style as given (standard flag included) and answers its number.
    int addTextStyle(const TextStyle& s);
    int addParaStyle(const ParaStyle& s);

    // Changes a style in place. Editors showing it apply the change on their next refreshStyles().
    void replaceTextStyle(int n, const TextStyle& s);
    void replaceParaStyle(int n, const ParaStyle& s);

    // The lowest number of a style equal to s (standard flag ignored), or -1.
    int findTextStyle(const TextStyle& s) const;
    int findParaStyle(const ParaStyle& s) const;

    // An equal style's number, or s appended as not standard.
    int findOrAddTextStyle(const TextStyle& s);
    int findOrAddParaStyle(const ParaStyle& s);

    void clear();

private:
    QList<TextStyle> m_text;
    QList<ParaStyle> m_para;
    // Equal styles by hash, so that merging a body's large tables stays linear.
    QMultiHash<size_t, int> m_textIndex;
    QMultiHash<size_t, int> m_paraIndex;
};
