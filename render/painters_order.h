// Height fields drawn far to near without a depth buffer: the order of the
// rows and columns of cells seen from the eye's foot point, and the work
// shared among threads by bands of frame rows.
#pragma once

#include "render/drawing_pass.h"
#include "render/drawing_threads.h"
#include "render/frame32.h"
#include "render/view_style.h"

namespace qurve::styled {

// Draws the hidden-lines or shaded picture in painter's order when the grid
// allows it: a height field with every vertex in front of the eye and within
// kNarrowLimit of the origin, and not the shaded style with the wire on top
// (whose wire and grid would have to be told apart from the cells' colours)
// nor hidden lines whose wire has the background's colour. Clears the frame
// first. The work is shared among `threads`: the shaded cells' colours by
// rows of cells, then the clearing, the cells with their wire and the base
// grid by bands of frame rows, split where the surface lies. False, nothing
// drawn, otherwise or without memory.
bool DrawInPaintersOrder(const ChartScene& s, const Pass& pass, const StyleOptions& options,
                         const ChartColours& chart, Frame32* frame, const DrawingThreads* threads);

}  // namespace qurve::styled
