/*
 * Lays out the picture and what is drawn over it. FitView measures the projected extent at a fixed
 * large magnification and scales it into an area. MakeViewport and ZoomAboutCentre turn a zoom
 * given in frame widths into pixels. MeasureCoverage counts the vertices that fall outside the
 * area or behind the eye, and the Add functions emit tick lines and value labels. MeasurePicture
 * and MeasureCoverage both overwrite scene.projected.
 */
#include "render/chart_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "render/box_view.h"
#include "runtime/block.h"

namespace qurve {

namespace {

// The magnification at which the fit measures the picture: large, so that
// the integer projection's rounding is small against the extent.
constexpr int32_t kFitMagnification = 8192;
constexpr int32_t kMaxMagnification = 1 << 20;

// The bounds start inverted so that the first Add sets all four of them; Empty stays true until
// that first Add.
struct Extent {
  int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
  void Add(ProjectedPoint p) {
    minX = std::min<int64_t>(minX, p.x);
    maxX = std::max<int64_t>(maxX, p.x);
    minY = std::min<int64_t>(minY, p.y);
    maxY = std::max<int64_t>(maxY, p.y);
  }
  bool Empty() const { return minX > maxX; }
};

// The picture at magnification kFitMagnification about (0, 0): the vertices
// in front of the eye (the holes left out) and the scene lines' points (or
// the box with its values).
// Whether a vertex lies in front of the eye (a depth above 0 after the
// projection's shift).
bool InFront(const ViewTrig& trig, const Vertex& v) {
  return (v.x * trig.sacb + v.y * trig.cacb - v.z * int64_t{trig.sb} + trig.k) >> 7 > 0;
}

// Overwrites scene.projected for all vertices; a scene with a box measures only the box's fit
// points and never the scene lines.
Extent MeasurePicture(const ChartScene& scene, const ViewTrig& trig) {
  Extent e;
  uint32_t count = uint32_t(scene.pgran) * uint32_t(scene.qgran);
  ProjectVertices(trig, scene.vertices, count, scene.projected);
  for (uint32_t i = 0; i < count; ++i) {
    if (InFront(trig, scene.vertices[i]) && !LeftOut(scene, i)) e.Add(scene.projected[i]);
  }
  if (scene.box) {
    std::vector<Vertex> frame;
    BoxFitPoints(trig, *scene.box, &frame);
    for (const Vertex& v : frame) {
      ProjectedPoint p;
      ProjectVertices(trig, &v, 1, &p);
      e.Add(p);
    }
    return e;
  }
  for (const auto& line : SceneLines)
    for (const auto& point : line) e.Add(ProjectScenePoint(trig, point[0], point[1]));
  return e;
}

// The number of decimals follows the step: 0.2 gives floor(log10) = -1 and so one decimal, while 5
// gives none. The 1e-9 nudge keeps a power of ten such as 0.1 from gaining a decimal, and a zero
// step prints whole numbers.
void Format(double value, double step, char (&text)[24]) {
  int decimals = step > 0 ? std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9))) : 0;
  if (std::fabs(value) < step * 1e-6) value = 0;  // no "-0"
  std::snprintf(text, sizeof text, "%.*f", std::min(decimals, 12), value);
}

ChartLabel Label(ProjectedPoint at, TextAnchor anchor, double value, double step) {
  ChartLabel l{at.x, at.y, anchor, {}};
  Format(value, step, l.text);
  return l;
}

// The spacing of the first two ticks, or 0 when there is a single tick.
double Step(const std::vector<double>& ticks) { return ticks.size() > 1 ? ticks[1] - ticks[0] : 0; }

int32_t Px(double logical, double pixelRatio) {
  return static_cast<int32_t>(std::lround(logical * pixelRatio));
}

// One point in the vertices' units (coordinate - middle) x 128.
ProjectedPoint ProjectPoint(const ViewTrig& trig, double x, double y, double z) {
  // Clamped to ±2^30 so that the int32 conversion cannot overflow.
  auto fixed = [](double v) {
    return static_cast<int32_t>(std::clamp(std::lround(v), -(1L << 30), 1L << 30));
  };
  Vertex v{fixed(x), fixed(y), fixed(z)};
  ProjectedPoint p;
  ProjectVertices(trig, &v, 1, &p);
  return p;
}

// The ticks of x (alongX) or y along the base grid's edge nearer the viewer,
// their values just outside it. The grid's edges lie at +-scale / 2.
void AddEdgeValues(const ViewTrig& trig, const AxisUnits& units, int32_t scale, bool alongX,
                   ChartDecorations* out) {
  // the nearer edge: its middle point has the smaller depth
  int64_t weight = alongX ? trig.cacb : trig.sacb;
  // y enters the depth as y × cacb (and x as x × sacb), so a positive weight puts the nearer edge
  // at -half; outward is also the direction in which ticks and labels extend.
  double half = scale / 2.0, outward = weight > 0 ? -1 : 1, edge = outward * half;
  double mid = alongX ? units.xmid : units.ymid;
  // About five ticks over the grid's span, mid ± scale / 2.
  std::vector<double> ticks = NiceTicks(mid - units.scale / 2, mid + units.scale / 2, 5);
  double step = Step(ticks);
  for (double v : ticks) {
    double along = (v - mid) * 128;
    auto point = [&](double across) {
      return alongX ? ProjectPoint(trig, along, across, 0) : ProjectPoint(trig, across, along, 0);
    };
    // With scale 4096, the tick is 128 units long and the label sits 384 units past the edge.
    ProjectedPoint a = point(edge), b = point(edge + outward * scale / 32.0),
                   c = point(edge + outward * scale * 3 / 32.0);
    out->lines.push_back({a.x, a.y, b.x, b.y});
    out->labels.push_back(Label(c, TextAnchor::kCentre, v, step));
  }
}

}  // namespace

int32_t ColourBarReserve(double pixelRatio) {
  return static_cast<int32_t>(std::lround(96 * pixelRatio));
}

PixelRect ColourBarRect(int32_t clientWidth, int32_t height, double pixelRatio) {
  int32_t barWidth = static_cast<int32_t>(std::lround(16 * pixelRatio));
  // At ratio 1 in an 800 × 600 frame this gives left 720, top 75 and height 450; a frame that is
  // too small gives an empty rectangle.
  int32_t left = clientWidth - ColourBarReserve(pixelRatio) + barWidth;
  int32_t top = height / 8, h = height - 2 * top;
  if (left < 0 || h < 8) return {0, 0, 0, 0};
  return {left, top, barWidth, h};
}

double ColourBarHeight(const PixelRect& bar, HeightRange range, int32_t row) {
  // Row 0 shows the high end of the range and row height - 1 the low end; a bar one row high shows
  // the middle.
  double f = bar.height > 1 ? 1.0 - double(row) / (bar.height - 1) : 0.5;
  return range.low + f * (range.high - range.low);
}

bool IsPlainZoom(const ViewZoom& z) { return z.zoom == 1.0 && z.shiftX == 0.0 && z.shiftY == 0.0; }

Viewport MakeViewport(const ViewZoom& z, int32_t width, int32_t height) {
  Viewport v = PlainViewport(width, height);
  if (IsPlainZoom(z)) return v;
  // Zoom and shifts are measured in frame widths, so each is multiplied by width and then clamped
  // before the integer conversions.
  double m = std::clamp(std::round(width * z.zoom), 1.0, double(kMaxMagnification));
  double limit = 1 << 24;
  v.magnification = static_cast<int32_t>(m);
  v.cx += static_cast<int32_t>(std::clamp(std::round(z.shiftX * width), -limit, limit));
  v.cy += static_cast<int32_t>(std::clamp(std::round(z.shiftY * width), -limit, limit));
  return v;
}

// Scaling the shift together with the zoom scales every point's offset from the frame centre by
// the same factor, so the point at the centre stays where it is.
ViewZoom ZoomAboutCentre(const ViewZoom& z, double factor) {
  return {z.zoom * factor, z.shiftX * factor, z.shiftY * factor};
}

ViewZoom FitView(const ChartScene& scene, int32_t width, int32_t height, const PixelRect& area,
                 int32_t margin) {
  // An empty frame, an empty extent, too little room or an extent of a single point each give the
  // plain zoom.
  if (width <= 0 || height <= 0) return {};
  ViewTrig trig = ComputeViewTrig(scene.alpha, scene.beta, scene.scale, {kFitMagnification, 0, 0});
  Extent e = MeasurePicture(scene, trig);
  if (e.Empty()) return {};
  // two pixels of room for the projection's rounding at the new magnification
  double roomX = area.width - 2.0 * margin - 3, roomY = area.height - 2.0 * margin - 3;
  double spanX = double(e.maxX - e.minX), spanY = double(e.maxY - e.minY);
  if (roomX < 1 || roomY < 1) return {};
  // k is the largest scale at which the measured extent fits the room in both directions; a zero
  // span leaves that direction unconstrained.
  double k = 1e30;
  if (spanX > 0) k = std::min(k, roomX / spanX);
  if (spanY > 0) k = std::min(k, roomY / spanY);
  if (k == 1e30) return {};
  // For example, an 800 × 600 area with margin 10 leaves room of 777 × 577; against spans of 4096
  // × 2048, k is 777 / 4096, so m is 1554 and f rescales the measured offsets to it.
  double m = std::clamp(std::floor(kFitMagnification * k), 1.0, double(kMaxMagnification));
  double f = m / kFitMagnification;
  double cx = area.left + (area.width - 1) / 2.0 - f * (e.minX + e.maxX) / 2.0;
  double cy = area.top + (area.height - 1) / 2.0 - f * (e.minY + e.maxY) / 2.0;
  // Zoom and the shift from the frame centre are divided by the width, which MakeViewport
  // multiplies back; m = 1554 in a frame 800 wide is a zoom of 1.9425.
  return {m / width, (std::round(cx) - width / 2) / width, (std::round(cy) - height / 2) / width};
}

SurfaceCoverage MeasureCoverage(const ChartScene& scene, const Viewport& viewport,
                                const PixelRect& area) {
  const ViewTrig trig = ComputeViewTrig(scene.alpha, scene.beta, scene.scale, viewport);
  const uint32_t count = uint32_t(std::max(scene.pgran, 0)) * uint32_t(std::max(scene.qgran, 0));
  ProjectVertices(trig, scene.vertices, count, scene.projected);
  SurfaceCoverage c;
  for (uint32_t i = 0; i < count; ++i) {
    // a point the surface does not define is a hole or a mark, not a place
    if (scene.surface && !scene.surface[i].defined) continue;
    ++c.defined;
    const ProjectedPoint p = scene.projected[i];
    // The behind test comes first, so a vertex counts in at most one of behind and outside.
    if (!InFront(trig, scene.vertices[i]))
      ++c.behind;
    else if (p.x < area.left || p.x >= area.left + area.width || p.y < area.top ||
             p.y >= area.top + area.height)
      ++c.outside;
  }
  return c;
}

void AddAxisValues(const ChartScene& scene, const Viewport& viewport, const AxisUnits& units,
                   HeightRange range, double pixelRatio, ChartDecorations* out) {
  ViewTrig trig = ComputeViewTrig(scene.alpha, scene.beta, scene.scale, viewport);
  AddEdgeValues(trig, units, scene.scale, true, out);
  AddEdgeValues(trig, units, scene.scale, false, out);
  // the z axis: at the grid corner furthest left, from the lowest height to
  // the highest, in the vertices' own projection (the corner is at +-scale / 2)
  int32_t half = scene.scale / 2, bestX = INT32_MAX;
  // The corner that projects furthest left at height 0; on a tie the first one found is kept,
  // starting with (-half, -half).
  Vertex corner{};
  for (int32_t cx : {-half, half}) {
    for (int32_t cy : {-half, half}) {
      Vertex v{cx, cy, 0};
      ProjectedPoint p = ProjectPoint(trig, cx, cy, 0);
      if (p.x < bestX) bestX = p.x, corner = v;
    }
  }
  double low = units.zmid + range.low / 128.0, high = units.zmid + range.high / 128.0;
  auto at = [&](double z) {
    return ProjectPoint(trig, corner.x, corner.y, (z - units.zmid) * 128);
  };
  ProjectedPoint bottom = at(low), top = at(high);
  out->lines.push_back({bottom.x, bottom.y, top.x, top.y});
  // as many values as fit the axis's length on the screen, a text line
  // and more apart: 2 to 4
  double length = std::hypot(double(top.x) - bottom.x, double(top.y) - bottom.y);
  // One value per 32 logical pixels of axis length, so a 100-pixel axis at ratio 1 gets 3.
  int count = std::clamp(static_cast<int>(length / (32 * pixelRatio)), 2, 4);
  std::vector<double> ticks = NiceTicks(low, high, count);
  double step = Step(ticks);
  // Ticks run 5 pixels left of the axis, and labels are right-anchored 3 pixels beyond them.
  int32_t tick = Px(5, pixelRatio);
  for (double z : ticks) {
    ProjectedPoint p = at(z);
    out->lines.push_back({p.x - tick, p.y, p.x, p.y});
    out->labels.push_back(
        Label({p.x - tick - Px(3, pixelRatio), p.y}, TextAnchor::kRight, z, step));
  }
}

void AddColourBarValues(const PixelRect& bar, const AxisUnits& units, HeightRange range,
                        double pixelRatio, ChartDecorations* out) {
  if (bar.width <= 0 || bar.height <= 1) return;
  double low = units.zmid + range.low / 128.0, high = units.zmid + range.high / 128.0;
  std::vector<double> ticks = NiceTicks(low, high, 5);
  double step = Step(ticks);
  int32_t right = bar.left + bar.width, tick = Px(4, pixelRatio);
  for (double z : ticks) {
    // A flat range puts every value in the middle of the bar; (1 - f) puts the highest value on
    // the top row, as ColourBarHeight reads it.
    double f = high > low ? (z - low) / (high - low) : 0.5;
    int32_t y = bar.top + static_cast<int32_t>(std::lround((1 - f) * (bar.height - 1)));
    out->lines.push_back({right, y, right + tick, y});
    out->labels.push_back(Label({right + tick + Px(3, pixelRatio), y}, TextAnchor::kLeft, z, step));
  }
}

ChartDecorations PictureDecorations(const ChartScene& scene, const Viewport& viewport,
                                    const StyleOptions& style, bool axisValues,
                                    const AxisUnits& units, int32_t clientWidth, int32_t height) {
  ChartDecorations d;
  uint32_t count = uint32_t(std::max(scene.pgran, 0)) * uint32_t(std::max(scene.qgran, 0));
  const bool colourBar = style.style == ViewStyle::kShaded && style.colourBar;
  // No vertices, or nothing asked for, gives no decorations.
  if (!scene.vertices || count == 0 || (!axisValues && !colourBar && !scene.box)) return d;
  if (scene.box) {  // the box is always labelled
    // A box scene takes its values, and its colour bar's values, from the box and its z axis
    // rather than from the surface's heights.
    AddBoxValues(scene, viewport, style.pixelRatio, &d);
    if (colourBar)
      AddBoxColourBarValues(ColourBarRect(clientWidth, height, style.pixelRatio),
                            scene.box->axis[2], style.pixelRatio, &d);
    return d;
  }
  // One height range feeds both the z axis and the colour bar, so their values agree.
  HeightRange range = SurfaceHeightRange(scene);
  if (axisValues) AddAxisValues(scene, viewport, units, range, style.pixelRatio, &d);
  if (colourBar)
    AddColourBarValues(ColourBarRect(clientWidth, height, style.pixelRatio), units, range,
                       style.pixelRatio, &d);
  return d;
}

}  // namespace qurve
