/*
 * Draws a horizontal ruler for a rich-text editor and turns mouse drags on it into paragraph style
 * changes. It keeps no copy of indents or tabs: current() reads the style at the caret whenever
 * something is painted, hit or changed, and the editor's signals trigger the repaints. A press
 * records in m_drag what was hit, moves only update the drawn position, and the release computes
 * the new values and sends them through apply() to the editor. The context menu sets the kind of
 * an existing tab or of the tabs placed next. Positions are widget pixels on screen and are
 * converted to offsets from textLeft() before they enter a style.
 */
#include "richview/Ruler.h"

#include "richview/RichEditor.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

namespace {

constexpr int PixelsPerInch = 96; // the document's lengths
// 96 / 16 = 6 pixels, a sixteenth of an inch.
constexpr int Snap = PixelsPerInch / 16;
constexpr int RulerHeight = 28;
// Vertical bands: first-indent marker on top, the scale with tabs, hanging/right markers at its
// bottom edge, the left-indent box below.
constexpr int ScaleTop = 7;
constexpr int ScaleBottom = 20;
constexpr int HitHalfWidth = 5;
constexpr int OffDistance = 12; // pixels beyond the ruler that make a dragged tab go

QPolygon triangleDown(int x, int top)
{
    return QPolygon({QPoint(x - 4, top), QPoint(x + 4, top), QPoint(x, top + 5)});
}
QPolygon triangleUp(int x, int bottom)
{
    return QPolygon({QPoint(x - 4, bottom), QPoint(x + 4, bottom), QPoint(x, bottom - 5)});
}

} // namespace

// Menu item i stands for TabAlign(i), in its data as well as in its handler, so the five menu
// texts have to follow the order of that enum.
Ruler::Ruler(QWidget* parent)
    : QWidget(parent), m_marginColor(palette().color(QPalette::Window)), m_menu(new QMenu(this))
{
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* group = new QActionGroup(m_menu);
    for (int i = 0; i < 5; ++i) {
        QAction* a = m_menu->addAction(m_texts.tabMenu[i]);
        a->setCheckable(true);
        a->setData(i);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, i] { chooseKind(TabAlign(i)); });
    }
}

void Ruler::setEditor(RichEditor* editor)
{
    // Without this the previous editor would go on repainting the ruler after the switch.
    if (m_editor)
        disconnect(m_editor, nullptr, this, nullptr);
    m_editor = editor;
    if (editor) {
        connect(editor, &QTextEdit::cursorPositionChanged, this, qOverload<>(&QWidget::update));
        connect(editor, &RichEditor::curParaStyleChanged, this, qOverload<>(&QWidget::update));
        // Horizontal scrolling moves the text's left edge, and with it the scale and the markers.
        connect(editor->horizontalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    }
    update();
}

void Ruler::setMarginInches(double inches)
{
    m_marginInches = inches;
    update();
}

void Ruler::setMarginColor(const QColor& color)
{
    m_marginColor = color;
    update();
}

void Ruler::setTexts(const Texts& texts)
{
    m_texts = texts;
    const QList<QAction*> actions = m_menu->actions();
    for (int i = 0; i < 5 && i < actions.size(); ++i)
        actions[i]->setText(texts.tabMenu[i]);
}

QSize Ruler::sizeHint() const
{
    return QSize(int((2 * m_marginInches) * PixelsPerInch) + textWidth(), RulerHeight);
}

// --- geometry

ParaStyle Ruler::current() const
{
    if (!m_editor)
        return {};
    return m_editor->styles()->paraStyle(m_editor->currentParaStyle());
}

int Ruler::textLeft() const
{
    const int margin = int(m_marginInches * PixelsPerInch);
    if (!m_editor)
        return margin;
    // The editor's page starts at its viewport's left edge, less what is scrolled away.
    const QPoint viewport = mapFromGlobal(m_editor->viewport()->mapToGlobal(QPoint(0, 0)));
    // Viewport and ruler are different widgets, hence the way through global coordinates. With the
    // viewport at x 20, 30 pixels scrolled away and a left margin of 72, the text starts at 20 -
    // 30 + 72 = 62.
    return viewport.x() - m_editor->horizontalScrollBar()->value() + m_editor->pageLayout().leftMargin;
}

int Ruler::textWidth() const
{
    return m_editor ? m_editor->textWidth() : 672;
}

// Snaps the distance from the text's left edge, not the widget coordinate, so the grid scrolls
// with the text. With the edge at 100, x = 110 is 10 pixels in, which rounds to 2 steps of 6 and
// gives 112.
int Ruler::snapped(int x) const
{
    const int left = textLeft();
    return left + qRound(double(x - left) / Snap) * Snap;
}

QPoint Ruler::markerPos(Marker marker, int tab) const
{
    const ParaStyle p = current();
    const int left = textLeft();
    switch (marker) {
    case Marker::FirstIndent:
        // firstIndent is stored relative to leftIndent, so the marker stands at their sum.
        return {left + p.leftIndent + p.firstIndent, ScaleTop - 4};
    case Marker::HangingIndent:
        return {left + p.leftIndent, ScaleBottom - 2};
    case Marker::LeftIndent:
        return {left + p.leftIndent, ScaleBottom + 4};
    case Marker::RightIndent:
        return {left + textWidth() - p.rightIndent, ScaleBottom - 2};
    case Marker::Tab:
        if (tab >= 0 && tab < p.tabs.size())
            return {left + p.tabs[tab].position, (ScaleTop + ScaleBottom) / 2};
        break;
    case Marker::None:
        break;
    }
    // Answered for no marker and for a tab index outside the caret's style.
    return {-1, -1};
}

Ruler::Hit Ruler::hitTest(const QPoint& pos) const
{
    if (!m_editor)
        return {};
    // Only the x of markerPos() counts here; the vertical band comes from the caller. A marker is
    // hit up to 5 pixels to either side of its x.
    auto near = [&](Marker m, int tab, int top, int bottom) {
        const QPoint at = markerPos(m, tab);
        return std::abs(pos.x() - at.x()) <= HitHalfWidth && pos.y() >= top && pos.y() <= bottom;
    };
    // The order decides where markers overlap. With both indents at 0 the box, the upper and the
    // lower triangle share one x, and only the bands tell them apart. A tab at the same x as the
    // hanging marker can be grabbed only above that marker's band, which starts at y = 14.
    if (near(Marker::LeftIndent, 0, ScaleBottom + 1, RulerHeight))
        return {Marker::LeftIndent, -1};
    if (near(Marker::FirstIndent, 0, 0, ScaleTop))
        return {Marker::FirstIndent, -1};
    if (near(Marker::HangingIndent, 0, ScaleBottom - 6, ScaleBottom))
        return {Marker::HangingIndent, -1};
    if (near(Marker::RightIndent, 0, ScaleBottom - 6, ScaleBottom + 4))
        return {Marker::RightIndent, -1};
    const ParaStyle p = current();
    for (int i = 0; i < p.tabs.size(); ++i) {
        if (near(Marker::Tab, i, ScaleTop, ScaleBottom))
            return {Marker::Tab, i};
    }
    return {};
}

QString Ruler::hintAt(const QPoint& pos) const
{
    const Hit hit = hitTest(pos);
    switch (hit.marker) {
    case Marker::FirstIndent:
        return m_texts.firstIndent;
    case Marker::LeftIndent:
        return m_texts.leftIndent;
    case Marker::HangingIndent:
        return m_texts.hangingIndent;
    case Marker::RightIndent:
        return m_texts.rightIndent;
    case Marker::Tab:
        // hitTest() took the index from the same current() style, so it is in range here.
        return m_texts.tabHints[int(current().tabs[hit.tab].align)];
    case Marker::None:
        break;
    }
    return {};
}

// Only the vertical distance counts: at a height of 28, y below -12 or above 40 is off. Leaving
// sideways does not remove a tab, as finishDrag() clamps x to the text.
bool Ruler::offRuler(const QPoint& pos) const
{
    return pos.y() < -OffDistance || pos.y() > height() + OffDistance;
}

// --- changes

void Ruler::apply(const std::function<void(ParaStyle&)>& change)
{
    // The editor runs `change` on copies of the paragraph styles in the selection, so a lambda may
    // meet several styles. What has to stay relative to each style is read from `p`, not from the
    // caret's style.
    if (m_editor)
        m_editor->changeParaStyles(change);
    update();
}

void Ruler::finishDrag(const QPoint& pos)
{
    // The drag is cleared before anything is applied, so that repaints from here on show the
    // markers at their style positions and no longer at the mouse.
    const Hit drag = m_drag;
    m_drag = {};
    unsetCursor();
    const ParaStyle cur = current();
    const int width = textWidth();
    // The release point as an offset from the text's left edge, snapped and then kept within 0 and
    // the text width.
    const int x = std::clamp(snapped(pos.x()) - textLeft(), 0, width);
    switch (drag.marker) {
    case Marker::FirstIndent: {
        // At least one pixel stays free between the first line and the right indent.
        const int firstLine = std::min(x, width - cur.rightIndent - 1);
        // Stored relative to the left indent: with a left indent of 48, a release at 24 gives -24,
        // a hanging first line.
        apply([&](ParaStyle& p) { p.firstIndent = firstLine - p.leftIndent; });
        break;
    }
    case Marker::HangingIndent: {
        // The other lines move; the first line stays where it is.
        const int left = std::min(x, width - cur.rightIndent - 1);
        apply([&](ParaStyle& p) {
            // This must be computed before leftIndent is overwritten, as it needs the old value.
            // With leftIndent 48 and firstIndent -24 the first line is at 24; dragging to 72 gives
            // firstIndent 24 - 72 = -48, which is 24 again. The max keeps the first line from
            // starting left of the text edge.
            p.firstIndent = std::max(p.leftIndent + p.firstIndent, 0) - left;
            p.leftIndent = left;
        });
        break;
    }
    case Marker::LeftIndent: {
        // The whole paragraph moves, first line included.
        const int left = std::min(x, width - cur.rightIndent - 1);
        apply([&](ParaStyle& p) {
            p.leftIndent = left;
            // firstIndent is relative, so the first line moves along by itself. It is only limited
            // where it would pass the text's edge: a left indent of 12 turns -24 into -12.
            p.firstIndent = std::max(p.firstIndent, -left);
        });
        break;
    }
    case Marker::RightIndent: {
        // Measured from the right edge: at a width of 672, a release at 600 gives 72. The inner
        // max keeps the upper bound from falling below the lower one, which std::clamp requires.
        const int right = std::clamp(width - x, 0, std::max(width - cur.leftIndent - 1, 0));
        apply([&](ParaStyle& p) { p.rightIndent = right; });
        break;
    }
    case Marker::Tab: {
        QList<TabStop> tabs = cur.tabs;
        TabAlign align = m_newTabAlign;
        // An existing tab is taken out of the list and keeps its kind; a new one (index -1) gets
        // the kind last chosen in the menu. Released off the ruler, neither is put back, which is
        // how a tab is removed.
        if (drag.tab >= 0 && drag.tab < tabs.size())
            align = tabs.takeAt(drag.tab).align;
        const bool removed = drag.tab >= 0 && offRuler(pos);
        if (!removed && !offRuler(pos)) {
            // A tab already at this position gives way, so that two never share one.
            tabs.removeIf([&](const TabStop& t) { return t.position == x; });
            tabs.append({x, align});
        }
        // Nothing is applied when the list comes out equal, for example after a new tab was
        // released off the ruler.
        if (tabs == cur.tabs)
            break;
        // The whole list replaces the tabs of each style changed, not just the one that was moved.
        apply([&](ParaStyle& p) {
            p.tabs = tabs;
            p.sortTabs();
        });
        break;
    }
    case Marker::None:
        break;
    }
}

void Ruler::chooseKind(TabAlign align)
{
    // The menu was opened away from any tab, so the choice holds for the tabs placed from now on.
    if (m_menuTab < 0) {
        m_newTabAlign = align;
        return;
    }
    QList<TabStop> tabs = current().tabs;
    // popup() does not wait for the choice, and the caret's style may have changed in between, so
    // the index is checked against the current tabs. Positions stay the same, so no sorting is
    // needed.
    if (m_menuTab < tabs.size() && tabs[m_menuTab].align != align) {
        tabs[m_menuTab].align = align;
        apply([&](ParaStyle& p) { p.tabs = tabs; });
    }
    m_menuTab = -1;
}

// --- events

void Ruler::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_editor)
        return;
    const QPoint pos = event->position().toPoint();
    m_drag = hitTest(pos);
    m_dragOff = false;
    m_dragX = pos.x();
    // A press on the scale, away from markers, places a new tab where the button is released.
    if (m_drag.marker == Marker::None && pos.y() >= ScaleTop && pos.y() <= ScaleBottom && pos.x() >= textLeft() &&
        pos.x() <= textLeft() + textWidth())
        m_drag = {Marker::Tab, -1};
    update();
}

void Ruler::mouseMoveEvent(QMouseEvent* event)
{
    // Mouse tracking is on, so moves also arrive while no button is down.
    if (m_drag.marker == Marker::None)
        return;
    const QPoint pos = event->position().toPoint();
    m_dragX = pos.x();
    m_dragOff = m_drag.marker == Marker::Tab && offRuler(pos);
    if (m_dragOff)
        setCursor(Qt::DragMoveCursor);
    else
        unsetCursor();
    update();
}

void Ruler::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_drag.marker != Marker::None)
        finishDrag(event->position().toPoint());
}

void Ruler::contextMenuEvent(QContextMenuEvent* event)
{
    const Hit hit = hitTest(event->pos());
    m_menuTab = hit.marker == Marker::Tab ? hit.tab : -1;
    const TabAlign kind = m_menuTab >= 0 ? current().tabs[m_menuTab].align : m_newTabAlign;
    for (QAction* a : m_menu->actions())
        a->setChecked(a->data().toInt() == int(kind));
    // setChecked() above does not emit triggered(), so marking the current kind does not run
    // chooseKind().
    m_menu->popup(event->globalPos());
}

bool Ruler::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString hint = hintAt(help->pos());
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), hint, this);
        return true;
    }
    return QWidget::event(event);
}

void Ruler::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int left = textLeft();
    const int width = textWidth();
    const int margin = int(m_marginInches * PixelsPerInch);
    const QRect scale(left - margin, ScaleTop, width + 2 * margin, ScaleBottom - ScaleTop);
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.fillRect(scale, m_marginColor);
    p.fillRect(QRect(left, ScaleTop, width, ScaleBottom - ScaleTop), palette().color(QPalette::Base));
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(scale.adjusted(0, 0, -1, -1));

    // Ticks every eighth of an inch, numbered every inch from the text's left edge.
    p.setPen(palette().color(QPalette::WindowText));
    QFont small = font();
    small.setPixelSize(8);
    p.setFont(small);
    const int eighth = PixelsPerInch / 8;
    // Ticks are counted from the text's left edge, with negative numbers in the left margin. A
    // margin of 96 pixels gives a first tick of -8, labelled 1 through std::abs below; tick 0
    // stays blank.
    const int firstTick = -((left - scale.left()) / eighth);
    const int lastTick = (scale.right() - left) / eighth;
    const int middle = (ScaleTop + ScaleBottom) / 2;
    for (int i = firstTick; i <= lastTick; ++i) {
        const int x = left + i * eighth;
        if (i % 8 == 0) {
            if (i != 0)
                p.drawText(QRect(x - 8, ScaleTop, 16, ScaleBottom - ScaleTop), Qt::AlignCenter,
                           QString::number(std::abs(i / 8)));
        }
        else {
            // Half inches get the longest ticks, then quarters, then eighths.
            const int h = i % 4 == 0 ? 3 : i % 2 == 0 ? 2 : 1;
            p.drawLine(x, middle - h, x, middle + h);
        }
    }
    if (!m_editor)
        return;

    const ParaStyle para = current();
    // A marker being dragged is drawn where the mouse is.
    auto xOf = [&](Marker m, int tab) {
        if (m_drag.marker == m && (m != Marker::Tab || m_drag.tab == tab))
            return snapped(m_dragX);
        return markerPos(m, tab).x();
    };
    for (int i = 0; i < para.tabs.size(); ++i) {
        // A tab dragged off the ruler disappears while the button is still down, showing what a
        // release would do.
        if (m_drag.marker == Marker::Tab && m_drag.tab == i && m_dragOff)
            continue;
        const int x = xOf(Marker::Tab, i);
        const int y = ScaleBottom - 4;
        p.setPen(QPen(palette().color(QPalette::WindowText), 2));
        switch (para.tabs[i].align) {
        case TabAlign::Left:
            p.drawLine(x, y - 5, x, y);
            p.drawLine(x, y, x + 5, y);
            break;
        case TabAlign::Right:
            p.drawLine(x, y - 5, x, y);
            p.drawLine(x - 5, y, x, y);
            break;
        case TabAlign::Center:
            p.drawLine(x, y - 5, x, y);
            p.drawLine(x - 4, y, x + 4, y);
            break;
        case TabAlign::Decimal:
            p.drawLine(x, y - 5, x, y);
            p.drawLine(x - 4, y, x + 4, y);
            p.drawPoint(x + 3, y - 3);
            break;
        case TabAlign::Bar:
            p.drawLine(x, y - 6, x, y);
            break;
        }
    }
    p.setPen(palette().color(QPalette::Dark));
    p.setBrush(palette().color(QPalette::Button));
    p.drawPolygon(triangleDown(xOf(Marker::FirstIndent, 0), 0));
    p.drawPolygon(triangleUp(xOf(Marker::HangingIndent, 0), ScaleBottom));
    // The box stands at the left indent, so it has to follow two drags: its own, and that of the
    // hanging marker, which changes the same value. Unless its own drag has moved it away from its
    // style position, it takes the hanging marker's x.
    const int leftX = xOf(Marker::LeftIndent, 0) == markerPos(Marker::LeftIndent).x() ? xOf(Marker::HangingIndent, 0)
                                                                                      : xOf(Marker::LeftIndent, 0);
    p.drawRect(leftX - 4, ScaleBottom + 1, 8, 5);
    p.drawPolygon(triangleUp(xOf(Marker::RightIndent, 0), ScaleBottom));
}
