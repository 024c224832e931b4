#pragma once
// Window measures given for the whole frame (title bar and borders included), as a desktop states
// them, rather than for the client area that Qt's geometry means.

#include <QRect>

class QWidget;

// Places a top-level window so that its frame has the given geometry. The platform tells the frame's
// size only once the window exists on screen: until then the window is placed again when it does.
void placeFrame(QWidget* window, const QRect& frame);
