#include "render/box_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qurve {

namespace {

constexpr const char* kProportionsNames[kProportionsCount] = {"true", "box"};
constexpr const char* kAxisNames[3] = {"x", "y", "z"};

// Tick texts take a common power of ten when the values reach this far
// from 1 (values of 10000 and more, or all below a thousandth).
constexpr double kLargeValues = 1e4;
constexpr double kSmallValues = 1e-3;

// A flat axis (every point at one value) is given a range about that value,
// so that it has ticks and its points stand in the box's middle.
void WidenFlatRange(double* low, double* high) {
  if (*high > *low) return;
  double margin = *low != 0 ? std::fabs(*low) * 0.1 : 1.0;
  *low -= margin;
  *high += margin;
}

int CommonExponent(double low, double high) {
  double m = std::max(std::fabs(low), std::fabs(high));
  if (!(m > 0) || (m < kLargeValues && m >= kSmallValues)) return 0;
  return static_cast<int>(std::floor(std::log10(m)));
}

BoxAxis MakeAxis(double low, double high, int32_t half) {
  BoxAxis a;
  WidenFlatRange(&low, &high);
  a.low = low;
  a.high = high;
  a.half = half;
  a.ticks = NiceTicks(low, high, 5);
  a.exponent = CommonExponent(low, high);
  return a;
}

int32_t ToVertexUnits(double v) {
  return static_cast<int32_t>(std::lround(std::clamp(v, -double(INT32_MAX), double(INT32_MAX))));
}

ProjectedPoint ProjectOne(const ViewTrig& trig, const Vertex& v) {
  ProjectedPoint p;
  ProjectVertices(trig, &v, 1, &p);
  return p;
}

// The depth of a point before the shift: smaller is nearer the viewer.
int64_t DepthOf(const ViewTrig& t, const Vertex& v) {
  return v.x * t.sacb + v.y * t.cacb - v.z * int64_t{t.sb} + t.k;
}

void AddLine(BoxView* view, Vertex a, Vertex b) { view->lines.push_back({a, b}); }

// Where the eye stands in the vertices' units: 1.5 x scale from the middle,
// against the direction of the view (the point where the projection's
// depth vanishes).
void EyePosition(int32_t alpha, int32_t beta, int32_t scale, double (&eye)[3]) {
  const ViewTrig t = ComputeViewTrig(alpha, beta, scale, Viewport{1, 0, 0});
  const double distance = 1.5 * scale / 512;
  eye[0] = -distance * double(t.sacb);
  eye[1] = -distance * double(t.cacb);
  eye[2] = distance * double(t.sb);
}

// The edges of faces the eye sees from behind, then the grid at the ticks
// of x and y on the face at gridZ. A face (axis a, side s) is turned towards
// the eye when the eye lies beyond it.
void MakeLines(BoxView* view, const double (&eye)[3]) {
  const int32_t half[3] = {view->axis[0].half, view->axis[1].half, view->axis[2].half};
  auto towards = [&](int a, int side) { return side * eye[a] > half[a]; };
  for (int a = 0; a < 3; ++a) {
    const int b = (a + 1) % 3, c = (a + 2) % 3;
    for (int sb : {-1, 1}) {
      for (int sc : {-1, 1}) {
        if (towards(b, sb) && towards(c, sc)) continue;
        int32_t from[3], to[3];
        from[a] = -half[a], to[a] = half[a];
        from[b] = to[b] = sb * half[b];
        from[c] = to[c] = sc * half[c];
        AddLine(view, {from[0], from[1], from[2]}, {to[0], to[1], to[2]});
      }
    }
  }
  const int32_t bx = half[0], by = half[1], z = view->gridZ;
  for (double t : view->axis[0].ticks) {
    int32_t x = ToVertexUnits(view->axis[0].ToBox(t));
    AddLine(view, {x, -by, z}, {x, by, z});
  }
  for (double t : view->axis[1].ticks) {
    int32_t y = ToVertexUnits(view->axis[1].ToBox(t));
    AddLine(view, {-bx, y, z}, {bx, y, z});
  }
}

// Where the labels of the box stand at these angles: the floor edge along
// x nearer the viewer (at y = side[1] x half), the one along y (at x =
// side[0] x half), and the vertical edge furthest left in the picture.
struct BoxEdges {
  int32_t side[2];  // -1 or 1: the outward direction of the x and y edges
  Vertex zFoot;     // the floor corner of the z edge
};

BoxEdges ChooseEdges(const ViewTrig& t, const BoxView& box) {
  const int32_t bx = box.axis[0].half, by = box.axis[1].half, z = box.gridZ;
  BoxEdges e{};
  e.side[1] = DepthOf(t, {0, by, z}) < DepthOf(t, {0, -by, z}) ? 1 : -1;
  e.side[0] = DepthOf(t, {bx, 0, z}) < DepthOf(t, {-bx, 0, z}) ? 1 : -1;
  int32_t leftmost = INT32_MAX;
  for (int32_t x : {-bx, bx}) {
    for (int32_t y : {-by, by}) {
      Vertex corner{x, y, z};
      ProjectedPoint p = ProjectOne(t, corner);
      if (p.x < leftmost) leftmost = p.x, e.zFoot = corner;
    }
  }
  return e;
}

// Distances out from a floor edge, as parts of the box's half width: the
// tick mark's end, the values, the axis name.
constexpr double kTickReach = 1.0 / 16, kValueReach = 3.5 / 16, kNameReach = 7.0 / 16;

// A point `along` the floor edge of axis `a` (0: x, 1: y), `out` beyond it.
Vertex FloorPoint(const BoxView& box, const BoxEdges& e, int a, double along, double out) {
  const int b = 1 - a;
  double across = e.side[b] * (box.axis[b].half + out * kBoxHalfWidth);
  Vertex v{0, 0, box.gridZ};
  (a == 0 ? v.x : v.y) = ToVertexUnits(along);
  (a == 0 ? v.y : v.x) = ToVertexUnits(across);
  return v;
}

double TickStep(const BoxAxis& a) { return a.ticks.size() > 1 ? a.ticks[1] - a.ticks[0] : 0; }

ChartLabel MakeLabel(ProjectedPoint at, TextAnchor anchor, const char* text) {
  ChartLabel l{at.x, at.y, anchor, {}};
  std::snprintf(l.text, sizeof l.text, "%s", text);
  return l;
}

// "x", or "x  x10^6" (Latin-1 times sign) with a common exponent.
void AxisName(int a, int exponent, char (&text)[24]) {
  if (exponent == 0)
    std::snprintf(text, sizeof text, "%s", kAxisNames[a]);
  else
    std::snprintf(text, sizeof text,
                  "%s  \xD7"
                  "10^%d",
                  kAxisNames[a], exponent);
}

int32_t Px(double logical, double pixelRatio) {
  return static_cast<int32_t>(std::lround(logical * pixelRatio));
}

void AddFloorValues(const ViewTrig& t, const BoxView& box, const BoxEdges& e, int a,
                    ChartDecorations* out) {
  const BoxAxis& axis = box.axis[a];
  const double step = TickStep(axis);
  for (double v : axis.ticks) {
    double along = axis.ToBox(v);
    ProjectedPoint p0 = ProjectOne(t, FloorPoint(box, e, a, along, 0));
    ProjectedPoint p1 = ProjectOne(t, FloorPoint(box, e, a, along, kTickReach));
    out->lines.push_back({p0.x, p0.y, p1.x, p1.y});
    ChartLabel l = MakeLabel(ProjectOne(t, FloorPoint(box, e, a, along, kValueReach)),
                             TextAnchor::kCentre, "");
    FormatTick(v, step, axis.exponent, l.text);
    out->labels.push_back(l);
  }
}

void AddZValues(const ViewTrig& t, const BoxView& box, const BoxEdges& e, double pixelRatio,
                ChartDecorations* out) {
  const BoxAxis& axis = box.axis[2];
  const double step = TickStep(axis);
  const int32_t tick = Px(5, pixelRatio), gap = Px(3, pixelRatio);
  for (double v : axis.ticks) {
    Vertex at = e.zFoot;
    at.z = ToVertexUnits(axis.ToBox(v));
    ProjectedPoint p = ProjectOne(t, at);
    out->lines.push_back({p.x - tick, p.y, p.x, p.y});
    ChartLabel l = MakeLabel({p.x - tick - gap, p.y}, TextAnchor::kRight, "");
    FormatTick(v, step, axis.exponent, l.text);
    out->labels.push_back(l);
  }
}

void AddNames(const ViewTrig& t, const BoxView& box, const BoxEdges& e, double pixelRatio,
              ChartDecorations* out) {
  char text[24];
  for (int a = 0; a < 2; ++a) {
    AxisName(a, box.axis[a].exponent, text);
    out->labels.push_back(
        MakeLabel(ProjectOne(t, FloorPoint(box, e, a, 0, kNameReach)), TextAnchor::kCentre, text));
  }
  Vertex top = e.zFoot;
  top.z = box.axis[2].half;
  ProjectedPoint p = ProjectOne(t, top);
  AxisName(2, box.axis[2].exponent, text);
  out->labels.push_back(MakeLabel({p.x, p.y - Px(14, pixelRatio)}, TextAnchor::kCentre, text));
}

// A coordinate in the box (vertex units), rounded half away from zero; a
// value that is not a finite number keeps the fixed-point mark the True view
// draws for it.
int32_t BoxCoordinate(const BoxAxis& axis, double value) {
  if (!std::isfinite(value)) return INT32_MIN;
  return ToVertexUnits(axis.ToBox(value));
}

// The points of the full-precision surface moved into the box: its x, y
// and z as the run left them, so a surface a fraction of a fixed-point unit
// high fills the box as smoothly as any other.
void PlaceSurfacePoints(const BoxView& view, const SurfacePoint* points, uint32_t count,
                        Vertex* to) {
  for (uint32_t i = 0; i < count; ++i) {
    const SurfacePoint& p = points[i];
    to[i] = {BoxCoordinate(view.axis[0], p.x), BoxCoordinate(view.axis[1], p.y),
             BoxCoordinate(view.axis[2], p.z)};
  }
}

// Without a full-precision surface: the fixed-point vertices, as c x factor
// + offset for a fixed-point coordinate c.
void PlaceVertices(const BoxView& view, const Vertex* vertices, uint32_t count,
                   const AxisUnits& units, Vertex* to) {
  double factor[3], offset[3];
  const double mid[3] = {units.xmid, units.ymid, units.zmid};
  for (int a = 0; a < 3; ++a) {
    const BoxAxis& axis = view.axis[a];
    const double perUnit = 2 * axis.half / (axis.high - axis.low);
    factor[a] = perUnit / 128;
    offset[a] = (mid[a] - axis.low) * perUnit - axis.half;
  }
  auto round = [](double v) { return static_cast<int32_t>(v + std::copysign(0.5, v)); };
  for (uint32_t i = 0; i < count; ++i) {
    const Vertex& v = vertices[i];
    if (v.x == INT32_MIN || v.y == INT32_MIN || v.z == INT32_MIN) {
      to[i] = v;
      continue;
    }
    to[i] = {round(v.x * factor[0] + offset[0]), round(v.y * factor[1] + offset[1]),
             round(v.z * factor[2] + offset[2])};
  }
}

}  // namespace

const char* ProportionsName(Proportions p) { return kProportionsNames[static_cast<int>(p)]; }

bool ProportionsFromName(const char* name, Proportions* p) {
  for (int i = 0; i < kProportionsCount; ++i) {
    if (std::strcmp(name, kProportionsNames[i]) == 0) {
      *p = static_cast<Proportions>(i);
      return true;
    }
  }
  return false;
}

double ClampBoxHeight(double height) {
  if (std::isnan(height)) return kDefaultBoxHeight;
  return std::clamp(height, kMinBoxHeight, kMaxBoxHeight);
}

double BoxAxis::ToBox(double value) const {
  if (!(high > low)) return 0;
  return ((value - low) / (high - low) * 2 - 1) * half;
}

BoxRanges VertexRanges(const ChartScene& scene, const AxisUnits& units) {
  BoxRanges r{{0, 0, 0}, {0, 0, 0}, false};
  const uint32_t count = uint32_t(std::max(scene.pgran, 0)) * uint32_t(std::max(scene.qgran, 0));
  int32_t low[3] = {INT32_MAX, INT32_MAX, INT32_MAX}, high[3] = {INT32_MIN, INT32_MIN, INT32_MIN};
  for (uint32_t i = 0; i < count; ++i) {
    const Vertex& v = scene.vertices[i];
    // the fixed-point mark of a value that was not a number or out of range
    if (v.x == INT32_MIN || v.y == INT32_MIN || v.z == INT32_MIN) continue;
    low[0] = std::min(low[0], v.x), high[0] = std::max(high[0], v.x);
    low[1] = std::min(low[1], v.y), high[1] = std::max(high[1], v.y);
    low[2] = std::min(low[2], v.z), high[2] = std::max(high[2], v.z);
  }
  if (low[0] > high[0]) return r;
  const double mid[3] = {units.xmid, units.ymid, units.zmid};
  for (int a = 0; a < 3; ++a) {
    r.low[a] = mid[a] + low[a] / 128.0;
    r.high[a] = mid[a] + high[a] / 128.0;
  }
  r.any = true;
  return r;
}

BoxRanges SurfacePointRanges(const SurfacePoint* points, uint32_t count) {
  BoxRanges r{{0, 0, 0}, {0, 0, 0}, false};
  for (uint32_t i = 0; i < count; ++i) {
    const SurfacePoint& p = points[i];
    if (!p.defined) continue;
    const double c[3] = {p.x, p.y, p.z};
    for (int a = 0; a < 3; ++a) {
      r.low[a] = r.any ? std::min(r.low[a], c[a]) : c[a];
      r.high[a] = r.any ? std::max(r.high[a], c[a]) : c[a];
    }
    r.any = true;
  }
  return r;
}

bool MakeBoxScene(const ChartScene& scene, const AxisUnits& units, double boxHeight,
                  BoxScene* out) {
  const uint32_t count = uint32_t(std::max(scene.pgran, 0)) * uint32_t(std::max(scene.qgran, 0));
  if (!scene.vertices || count == 0) return false;
  if (!ResizeBlock(&out->vertexBlock, size_t{count} * sizeof(Vertex))) return false;
  const BoxRanges r =
      scene.surface ? SurfacePointRanges(scene.surface, count) : VertexRanges(scene, units);
  const int32_t halves[3] = {kBoxHalfWidth, kBoxHalfWidth,
                             ToVertexUnits(ClampBoxHeight(boxHeight) * kBoxHalfWidth)};
  BoxView& view = out->view;
  for (int a = 0; a < 3; ++a) view.axis[a] = MakeAxis(r.low[a], r.high[a], halves[a]);
  double eye[3];
  EyePosition(scene.alpha, scene.beta, kBoxScale, eye);
  view.gridZ = eye[2] >= 0 ? -halves[2] : halves[2];
  view.lines.clear();
  MakeLines(&view, eye);
  Vertex* to = BlockData<Vertex>(out->vertexBlock);
  if (scene.surface)
    PlaceSurfacePoints(view, scene.surface, count, to);
  else
    PlaceVertices(view, scene.vertices, count, units, to);
  out->scene = scene;
  out->scene.vertices = to;
  out->scene.scale = kBoxScale;
  out->scene.box = &view;
  out->scene.boxLines = view.lines.data();
  out->scene.boxLineCount = static_cast<uint32_t>(view.lines.size());
  return true;
}

void BoxFitPoints(const ViewTrig& trig, const BoxView& box, std::vector<Vertex>* out) {
  const int32_t bx = box.axis[0].half, by = box.axis[1].half, bz = box.axis[2].half;
  for (int32_t x : {-bx, bx})
    for (int32_t y : {-by, by})
      for (int32_t z : {-bz, bz}) out->push_back({x, y, z});
  const BoxEdges e = ChooseEdges(trig, box);
  for (int a = 0; a < 2; ++a)
    for (double along : {-double(box.axis[a].half), 0.0, double(box.axis[a].half)})
      out->push_back(FloorPoint(box, e, a, along, along == 0 ? kNameReach : kValueReach));
  // the z values stand left of their edge: about as far as the floor's values
  const int32_t reach = ToVertexUnits(kValueReach * kBoxHalfWidth);
  Vertex foot = e.zFoot;
  for (int32_t z : {-bz, bz})
    out->push_back(
        {foot.x + (foot.x > 0 ? reach : -reach), foot.y + (foot.y > 0 ? reach : -reach), z});
}

void AddBoxValues(const ChartScene& scene, const Viewport& viewport, double pixelRatio,
                  ChartDecorations* out) {
  if (!scene.box) return;
  const ViewTrig t = ComputeViewTrig(scene.alpha, scene.beta, scene.scale, viewport);
  const BoxEdges e = ChooseEdges(t, *scene.box);
  // The names first: where labels would overlap, the first one stays, and
  // a name with its power of ten says what every value of its axis means.
  AddNames(t, *scene.box, e, pixelRatio, out);
  AddFloorValues(t, *scene.box, e, 0, out);
  AddFloorValues(t, *scene.box, e, 1, out);
  AddZValues(t, *scene.box, e, pixelRatio, out);
}

void AddBoxColourBarValues(const PixelRect& bar, const BoxAxis& z, double pixelRatio,
                           ChartDecorations* out) {
  if (bar.width <= 0 || bar.height <= 1) return;
  // the power of ten first, as the box's names come first
  if (z.exponent != 0) {
    ChartLabel l = MakeLabel({bar.left + bar.width / 2, bar.top - Px(12, pixelRatio)},
                             TextAnchor::kCentre, "");
    std::snprintf(l.text, sizeof l.text,
                  "\xD7"
                  "10^%d",
                  z.exponent);
    out->labels.push_back(l);
  }
  const double step = TickStep(z);
  const int32_t right = bar.left + bar.width, tick = Px(4, pixelRatio);
  for (double v : z.ticks) {
    double f = (v - z.low) / (z.high - z.low);
    int32_t y = bar.top + static_cast<int32_t>(std::lround((1 - f) * (bar.height - 1)));
    out->lines.push_back({right, y, right + tick, y});
    ChartLabel l = MakeLabel({right + tick + Px(3, pixelRatio), y}, TextAnchor::kLeft, "");
    FormatTick(v, step, z.exponent, l.text);
    out->labels.push_back(l);
  }
}

void FormatTick(double value, double step, int exponent, char (&text)[24]) {
  const double unit = std::pow(10.0, exponent);
  value /= unit;
  step /= unit;
  int decimals = step > 0 ? std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9))) : 0;
  if (std::fabs(value) < step * 1e-6) value = 0;  // no "-0"
  std::snprintf(text, sizeof text, "%.*f", std::min(decimals, 12), value);
}

}  // namespace qurve
