// The values painted over the chart's frame, and the frame of the current
// view style as a picture.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QSize>

#include "render/chart_layout.h"

class QPainter;

namespace qurve {

struct Chart;

// The lines in `colour`, then the texts in `font` (its size in logical
// pixels, drawn pixelRatio times as large), all in frame pixel coordinates
// of the painter. A text that would reach out of the picture (`picture`,
// frame pixels) is moved inside it, a few pixels from its edge; a text that
// would then overlap one already drawn is left out, so crowded ticks (an
// axis seen end-on) stay legible.
void PaintChartDecorations(QPainter* painter, const ChartDecorations& decorations,
                           const QFont& font, QColor colour, double pixelRatio, QSize picture);

// The frame of the current chart as the style drew it, the visible width
// only, as a 32-bit image with the configured colours; null without a frame.
QImage StyledFrameImage(const Chart& chart);

}  // namespace qurve
