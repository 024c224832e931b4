/*
 * Turns a rectangle that includes the window's frame into Qt's move and resize calls. While the
 * platform reports no frame margins, an event filter owned by the window keeps the rectangle and
 * applies it at the first show or move that finds them.
 */
#include "platform/FramePlacement.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace {
QMargins frameMargins(const QWidget* w)
{
    return w->windowHandle() ? w->windowHandle()->frameMargins() : QMargins();
}

void apply(QWidget* w, const QRect& frame)
{
    const QMargins m = frameMargins(w);
    w->move(frame.topLeft()); // a window's position is its frame's
    // With margins of 8 left and right, a frame 800 wide leaves 784 for the client area.
    w->resize(frame.width() - m.left() - m.right(), frame.height() - m.top() - m.bottom());
}

// Places the window once more when its frame first becomes known; later moves are the user's.
class FramePending : public QObject {
public:
    static constexpr const char* Name = "FramePending";
    FramePending(QWidget* window, const QRect& frame) : QObject(window), m_frame(frame)
    {
        setObjectName(Name);
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::Show && e->type() != QEvent::Move)
            return false;
        auto* w = static_cast<QWidget*>(o);
        if (frameMargins(w).isNull())
            return false;
        // Removed before apply, whose move could send a Move event straight back into this filter.
        w->removeEventFilter(this);
        apply(w, m_frame);
        deleteLater();
        return false;
    }

private:
    QRect m_frame;
};
} // namespace

void placeFrame(QWidget* window, const QRect& frame)
{
    // Left in place, it would later put its older rectangle over the new one.
    delete window->findChild<QObject*>(FramePending::Name, Qt::FindDirectChildrenOnly); // an earlier placement
    apply(window, frame);
    if (frameMargins(window).isNull())
        new FramePending(window, frame);
}
