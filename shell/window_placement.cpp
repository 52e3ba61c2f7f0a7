/*
 * Works out where the main window opens from the rectangle stored at the last exit.
 * PlaceWindowRect takes the stored size, or the default when either field is kUseDefault, and
 * raises it to the minimum. It clamps the position to ±kFarAway and picks the screen the rectangle
 * overlaps most. It then bounds the size by that screen and keeps the position only if the top
 * edge can still be grabbed there; otherwise it pulls the window onto the screen. With no screens
 * it returns right after the first clamps.
 */
#include "shell/window_placement.h"

#include <algorithm>
#include <cstdint>

namespace qurve {

namespace {

constexpr int kGrip = 48;  // pixels of the top edge that must stay reachable
// Positions beyond this lie off every screen; clamping them first keeps the
// rectangle arithmetic far from int overflow.
constexpr int64_t kFarAway = 1 << 24;

// std::clamp needs low <= high, so high is raised to low first: a 300-pixel-wide screen with
// minimum 400 gives high = left - 100, and the result is low.
int Clamp64(int64_t v, int64_t low, int64_t high) {
  return static_cast<int>(std::clamp(v, low, std::max(low, high)));
}

int64_t OverlapArea(const QRect& a, const QRect& b) {
  QRect both = a.intersected(b);
  return both.isEmpty() ? 0 : int64_t(both.width()) * both.height();
}

// The screen the rectangle covers most, the primary one when it covers none.
QRect TargetScreen(const QRect& rect, const QList<QRect>& screens) {
  // Starting from the first screen with area 0 and comparing strictly means a rectangle that
  // overlaps nothing gets the primary screen, and ties keep the earlier screen.
  QRect best = screens.first();
  int64_t bestArea = 0;
  for (const QRect& screen : screens) {
    int64_t area = OverlapArea(rect, screen);
    if (area > bestArea) {
      best = screen;
      bestArea = area;
    }
  }
  return best;
}

// The top edge must lie between the screen's top and kGrip above its bottom. At least kGrip
// columns, or the whole width if the window is narrower, must overlap the screen; with no overlap
// visibleWidth is zero or negative.
bool Reachable(const QRect& rect, const QRect& screen) {
  int64_t visibleWidth =
      int64_t(std::min(rect.right(), screen.right())) - std::max(rect.left(), screen.left()) + 1;
  return rect.top() >= screen.top() && rect.top() <= screen.bottom() - kGrip &&
         visibleWidth >= std::min(kGrip, rect.width());
}

}  // namespace

WindowPlacement PlaceWindowRect(const WindowRect& stored, const QList<QRect>& screens,
                                QSize defaultSize, int minimum) {
  bool useDefaultSize = stored.width == kUseDefault || stored.height == kUseDefault;
  QSize size = useDefaultSize ? defaultSize
                              : QSize(Clamp64(stored.width, minimum, kFarAway),
                                      Clamp64(stored.height, minimum, kFarAway));
  size = size.expandedTo(QSize(minimum, minimum));
  bool positioned = stored.left != kUseDefault && stored.top != kUseDefault;
  QPoint position(Clamp64(stored.left, -kFarAway, kFarAway),
                  Clamp64(stored.top, -kFarAway, kFarAway));
  if (screens.isEmpty()) return {size, positioned, position};

  // An unpositioned window passes an empty rectangle, which overlaps nothing, so it sizes against
  // the primary screen.
  QRect screen = TargetScreen(positioned ? QRect(position, size) : QRect(), screens);
  size = size.boundedTo(screen.size()).expandedTo(QSize(minimum, minimum));
  QRect rect(position, size);
  // For example, on a 1920x1080 screen at the origin, an 800x600 window at (1900, 100) shows 20
  // columns, fewer than 48. x is clamped into [0, 1120] and becomes 1120; y = 100 already lies in
  // [0, 480].
  if (positioned && !Reachable(rect, screen)) {
    position.setX(Clamp64(rect.left(), screen.left(), int64_t(screen.right()) - size.width() + 1));
    position.setY(Clamp64(rect.top(), screen.top(), int64_t(screen.bottom()) - size.height() + 1));
  }
  return {size, positioned, position};
}

}  // namespace qurve
