// The view on top of the projection: zoom and shift of the picture, fitting
// it to the chart, where the colour bar goes, and the axis values (tick
// marks and numbers in the formula's own units).
#pragma once

#include <cstdint>
#include <vector>

#include "config/settings.h"
#include "render/chart_decorations.h"
#include "render/colour_map.h"
#include "render/scene.h"
#include "render/view_style.h"

namespace qurve {

// The colour bar of a frame of clientWidth x height, and the room at the
// right that it and its values take (what a fitted picture keeps clear of).
PixelRect ColourBarRect(int32_t clientWidth, int32_t height, double pixelRatio);
int32_t ColourBarReserve(double pixelRatio);
// The height that row `row` of the bar shows: the top row the highest, the
// bottom row the lowest.
double ColourBarHeight(const PixelRect& bar, HeightRange range, int32_t row);

// The picture's magnification relative to the frame width, and where the
// middle point lands, as a shift from the frame centre in frame widths (so a
// fitted view keeps its proportions when the frame is resized). The default
// is the plain view.
struct ViewZoom {
  double zoom = 1.0;
  double shiftX = 0.0;
  double shiftY = 0.0;
};
bool IsPlainZoom(const ViewZoom& zoom);
// The viewport of a frame of width x height (the rounded width); a plain
// zoom gives PlainViewport exactly.
Viewport MakeViewport(const ViewZoom& zoom, int32_t width, int32_t height);
// Zooms by `factor` about the frame centre.
ViewZoom ZoomAboutCentre(const ViewZoom& zoom, double factor);

// The zoom that makes the surface (its vertices in front of the eye) and the
// base grid with its axes fill `area` of a width x height frame, `margin`
// pixels inside each side, and centres them there. Uses scene.projected as
// scratch. The plain zoom when there is nothing to fit.
ViewZoom FitView(const ChartScene& scene, int32_t width, int32_t height, const PixelRect& area,
                 int32_t margin);

// How much of the surface the picture holds: its defined vertices, and of
// those the ones that land outside `area` of the frame through `viewport`
// (a fit brings them in) and the ones at or behind the eye (no zoom brings
// those in). Uses scene.projected as scratch.
struct SurfaceCoverage {
  uint32_t defined = 0, outside = 0, behind = 0;
};
SurfaceCoverage MeasureCoverage(const ChartScene& scene, const Viewport& viewport,
                                const PixelRect& area);

// x values along the base grid's edge nearer the viewer in the one
// direction, y values along the nearer edge in the other, and a z axis at
// the grid corner furthest left in the picture spanning the surface's
// heights, each tick with its value. Texts stay upright whatever the angles.
void AddAxisValues(const ChartScene& scene, const Viewport& viewport, const AxisUnits& units,
                   HeightRange range, double pixelRatio, ChartDecorations* out);
// The heights at the colour bar's ticks, right of the bar.
void AddColourBarValues(const PixelRect& bar, const AxisUnits& units, HeightRange range,
                        double pixelRatio, ChartDecorations* out);

// What a picture of clientWidth x height drawn through `viewport` shows over
// the frame: the axis values when asked and, in the shaded style with its
// bar, the colour bar's values. A scene in box proportions always has its
// box's values and names.
ChartDecorations PictureDecorations(const ChartScene& scene, const Viewport& viewport,
                                    const StyleOptions& style, bool axisValues,
                                    const AxisUnits& units, int32_t clientWidth, int32_t height);

}  // namespace qurve
