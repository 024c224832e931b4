#pragma once
// A horizontal ruler in inches, placed above a RichEditor and bound to it. It shows the caret
// paragraph's first-line, left and right indents and its tab stops, aligned with the editor's text;
// dragging a marker changes the paragraphs of the selection (through the editor's paragraph style
// conversion, so the document becomes modified). A click on the scale adds a tab stop of the
// current kind, dragging a tab moves it, dragging it off the ruler removes it, and the context
// menu chooses a tab's kind (or, away from tabs, the kind of new tabs).

#include "richview/Styles.h"

#include <QPointer>
#include <QWidget>

class QMenu;
class RichEditor;

class Ruler : public QWidget {
    Q_OBJECT
public:
    enum class Marker { None, FirstIndent, LeftIndent, HangingIndent, RightIndent, Tab };

    // Hints shown over the markers and the menu's entries, indexed by TabAlign.
    struct Texts {
        QString firstIndent = QStringLiteral("First Indent");
        QString leftIndent = QStringLiteral("Left Indent");
        QString hangingIndent = QStringLiteral("Hanging Indent");
        QString rightIndent = QStringLiteral("Right Indent");
        QString tabHints[5] = {QStringLiteral("Left aligned tab"), QStringLiteral("Center aligned tab"),
                               QStringLiteral("Right aligned tab"), QStringLiteral("Decimal aligned tab"),
                               QStringLiteral("Word Bar aligned tab")};
        QString tabMenu[5] = {QStringLiteral("Left align"), QStringLiteral("Center align"),
                              QStringLiteral("Right align"), QStringLiteral("Decimal align"),
                              QStringLiteral("Word Bar align")};
    };

    explicit Ruler(QWidget* parent = nullptr);

    void setEditor(RichEditor* editor);
    RichEditor* editor() const { return m_editor; }

    // Width of the shaded margins at both ends, in inches (0.75 by default).
    void setMarginInches(double inches);
    double marginInches() const { return m_marginInches; }
    void setMarginColor(const QColor& color); // the window colour by default
    void setTexts(const Texts& texts);
    const Texts& texts() const { return m_texts; }

    // The kind a click on the scale adds.
    TabAlign newTabAlign() const { return m_newTabAlign; }
    void setNewTabAlign(TabAlign align) { m_newTabAlign = align; }

    // Where a marker of the caret paragraph stands, in ruler coordinates (its hot spot); tabs by index.
    QPoint markerPos(Marker marker, int tab = 0) const;
    // The hint for a point, empty where there is none.
    QString hintAt(const QPoint& pos) const;
    // The menu of tab kinds (its actions carry the TabAlign as data).
    QMenu* tabMenu() const { return m_menu; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Hit {
        Marker marker = Marker::None;
        int tab = -1;
    };

    ParaStyle current() const;
    int textLeft() const; // x of the text area's left edge in ruler coordinates
    int textWidth() const;
    int snapped(int x) const;
    Hit hitTest(const QPoint& pos) const;
    void apply(const std::function<void(ParaStyle&)>& change);
    void finishDrag(const QPoint& pos);
    void chooseKind(TabAlign align);
    bool offRuler(const QPoint& pos) const;

    QPointer<RichEditor> m_editor;
    double m_marginInches = 0.75;
    QColor m_marginColor;
    Texts m_texts;
    TabAlign m_newTabAlign = TabAlign::Left;
    QMenu* m_menu;
    int m_menuTab = -1; // the tab the menu was opened on, -1 for the kind of new tabs

    Hit m_drag;
    int m_dragX = 0;
    bool m_dragOff = false;
};
