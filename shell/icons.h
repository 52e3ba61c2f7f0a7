// The program's artwork: its icon, the chart cursor and the toolbar images.
#pragma once

#include <QCursor>
#include <QIcon>

namespace qurve {

// Registers the compiled-in resources; call once before any window exists.
void InitShellResources();

QIcon ProgramIcon();
// 32 x 32, hot spot (14, 14): an upright square crossed by a vertical and a
// horizontal ellipse, white with a black shadow.
QCursor ChartCursor();
// A toolbar image by its number (see kToolbarButtons): 0..4 are ours; the
// desktop's standard images come from the icon theme, with our own drawings
// where the theme has none.
QIcon ToolbarImage(int image);

}  // namespace qurve
