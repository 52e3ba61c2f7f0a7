// Where the main window opens, from the rectangle stored at the last exit.
#pragma once

#include <QList>
#include <QRect>

#include "config/settings.h"

namespace qurve {

struct WindowPlacement {
  QSize size;
  bool positioned;  // false: the window manager chooses the position
  QPoint position;  // top left of the window's contents, when positioned
};

// The size is the stored one (defaultSize where a field is kUseDefault), at
// least minimum each way and at most the available area of the screen the
// rectangle lies on most (the primary screen when it lies on none). A stored
// position is kept while the window's top edge stays on that screen with a
// grip's width of it visible, so that it can still be dragged; otherwise the
// window is moved the shortest way until it lies wholly on that screen.
// `screens` are the available areas of the screens, the primary first.
WindowPlacement PlaceWindowRect(const WindowRect& stored, const QList<QRect>& screens,
                                QSize defaultSize, int minimum);

}  // namespace qurve
