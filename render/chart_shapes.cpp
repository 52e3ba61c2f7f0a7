#include "render/chart_shapes.h"

#include <algorithm>
#include <utility>

#include "render/chart_layout.h"
#include "render/depth_lines.h"
#include "render/drawing_pass.h"
#include "render/styled.h"

namespace qurve {

namespace {

using styled::BeginPass;
using styled::DepthPoint;
using styled::Drawable;
using styled::ForEachSceneLine;
using styled::ForEachWireSegment;
using styled::Pass;
using styled::VisibleRuns;

// Each visible run as an open polyline of one colour.
auto Polylines(uint32_t colour, std::vector<ChartShape>* out) {
  return [colour, out](std::vector<ProjectedPoint>&& run) {
    out->push_back({colour, false, std::move(run)});
  };
}

// The wire net as DrawChart draws it: the scene lines (or the box's), then
// one polyline per row and one per column, every point as projected; with a
// vertex behind the eye, the pieces of each that lie in front of the near
// plane.
void WireNetShapes(const ChartScene& scene, const Viewport& viewport, const ChartColours& colours,
                   std::vector<ChartShape>* out) {
  uint32_t count = uint32_t(scene.pgran) * uint32_t(scene.qgran);
  ViewTrig trig = ComputeViewTrig(scene.alpha, scene.beta, scene.scale, viewport);
  const uint32_t behind = ProjectVertices(trig, scene.vertices, count, scene.projected);
  const ProjectedPoint* p = scene.projected;
  out->reserve(kSceneLineCount + scene.pgran + scene.qgran);
  if (scene.box) {
    for (uint32_t i = 0; i < scene.boxLineCount; ++i) {
      const SceneLine& line = scene.boxLines[i];
      ProjectedPoint ends[2];
      ProjectVertices(trig, line.data(), 2, ends);
      out->push_back({colours.grid, false, {ends[0], ends[1]}});
    }
  } else {
    for (const auto& line : SceneLines)
      out->push_back({colours.grid,
                      false,
                      {ProjectScenePoint(trig, line[0][0], line[0][1]),
                       ProjectScenePoint(trig, line[1][0], line[1][1])}});
  }
  // pieces in front of the near plane, and between the holes
  const SurfacePoint* holes = scene.holes ? scene.surface : nullptr;
  if (behind > 0 || holes) {
    struct Pieces {
      std::vector<ChartShape>* out;
      uint32_t colour;
    } pieces{out, colours.wire};
    const PolylineSink sink{[](void* c, ProjectedPoint at) {
                              auto* p = static_cast<Pieces*>(c);
                              p->out->push_back({p->colour, false, {at}});
                            },
                            [](void* c, ProjectedPoint at) {
                              static_cast<Pieces*>(c)->out->back().points.push_back(at);
                            },
                            &pieces};
    for (int32_t j = 0; j < scene.qgran; ++j)
      ClipPolyline(trig, scene.vertices, p, size_t(j) * scene.pgran, scene.pgran, 1, sink, holes);
    for (int32_t i = 0; i < scene.pgran; ++i)
      ClipPolyline(trig, scene.vertices, p, size_t(i), scene.qgran, size_t(scene.pgran), sink,
                   holes);
    return;
  }
  for (int32_t j = 0; j < scene.qgran; ++j) {
    const ProjectedPoint* row = p + ptrdiff_t{j} * scene.pgran;
    out->push_back({colours.wire, false, {row, row + scene.pgran}});
  }
  for (int32_t i = 0; i < scene.pgran; ++i) {
    ChartShape column{colours.wire, false, {}};
    column.points.reserve(size_t(scene.qgran));
    for (int32_t j = 0; j < scene.qgran; ++j)
      column.points.push_back(p[size_t(j) * scene.pgran + i]);
    out->push_back(std::move(column));
  }
}

// The cells as quads in their lit colours, the farthest first (by the mean
// of their corners' 1 / depth), so that painting them in order hides what
// lies behind as the depth buffer does, but for cells that pierce each other.
void CellShapes(const ChartScene& s, const Pass& pass, std::vector<ChartShape>* out) {
  const ProjectedPoint* p = s.projected;
  const float* w = pass.w;
  const size_t pg = size_t(s.pgran);
  struct Cell {
    float w;
    uint32_t k0;
  };
  std::vector<Cell> cells;
  for (size_t j = 0; j + 1 < size_t(s.qgran); ++j) {
    for (size_t i = 0; i + 1 < pg; ++i) {
      size_t k0 = j * pg + i, k1 = k0 + 1, k2 = k0 + pg, k3 = k2 + 1;
      if (!(w[k0] > 0 && w[k1] > 0 && w[k2] > 0 && w[k3] > 0)) continue;
      if (!(Drawable(p[k0]) && Drawable(p[k1]) && Drawable(p[k2]) && Drawable(p[k3]))) continue;
      cells.push_back({w[k0] + w[k1] + w[k2] + w[k3], uint32_t(k0)});
    }
  }
  std::stable_sort(cells.begin(), cells.end(),
                   [](const Cell& a, const Cell& b) { return a.w < b.w; });
  out->reserve(out->size() + cells.size());
  const Vertex* v = s.vertices;
  for (const Cell& c : cells) {
    size_t k0 = c.k0, k1 = k0 + 1, k2 = k0 + pg, k3 = k2 + 1;
    out->push_back(
        {pass.shader.CellColourAt(v, k0, k1, k2, k3), true, {p[k0], p[k1], p[k3], p[k2]}});
  }
}

// The colour bar as one band per run of rows of one colour, and its outline.
void ColourBarShapes(const PixelRect& bar, const ColourTable& table, ColourMap map,
                     HeightRange range, uint32_t outline, std::vector<ChartShape>* out) {
  if (bar.width <= 2 || bar.height <= 2) return;
  int32_t left = bar.left + 1, right = bar.left + bar.width - 2;
  auto colourOf = [&](int32_t row) {
    return table.entry[MapIndex(map, range, ColourBarHeight(bar, range, row))];
  };
  for (int32_t row = 1; row < bar.height - 1;) {
    uint32_t c = colourOf(row);
    int32_t last = row;
    while (last + 1 < bar.height - 1 && colourOf(last + 1) == c) ++last;
    // rows top..bottom as an area whose edges meet the next band's exactly
    int32_t top = bar.top + row, bottom = bar.top + last + 1;
    out->push_back({c, true, {{left, top}, {right + 1, top}, {right + 1, bottom}, {left, bottom}}});
    row = last + 1;
  }
  int32_t x0 = bar.left, x1 = bar.left + bar.width - 1, y0 = bar.top, y1 = bar.top + bar.height - 1;
  out->push_back({outline, false, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}}});
}

}  // namespace

bool StyledChartShapes(const ChartScene& scene, const Viewport& viewport,
                       const StyleOptions& options, const ChartColours& colours, Frame32* frame,
                       std::vector<ChartShape>* shapes) {
  shapes->clear();
  if (options.style == ViewStyle::kWireNet) {
    WireNetShapes(scene, viewport, colours, shapes);
    return true;
  }
  // The raster drawing with the depth buffer leaves the depth of the cells
  // in the frame, against which the lines are walked as the raster picture
  // walks them.
  StyleOptions raster = options;
  raster.depthBuffer = true;
  if (!DrawStyledChart(scene, viewport, raster, colours, frame)) return false;
  Pass pass;
  if (!BeginPass(scene, viewport, options, colours, frame, &pass)) return false;
  bool shaded = options.style == ViewStyle::kShaded;
  if (shaded) CellShapes(scene, pass, shapes);
  {
    VisibleRuns grid(Polylines(colours.grid, shapes));
    ForEachSceneLine(scene, pass.trig, [&](DepthPoint a, DepthPoint b) {
      grid.Segment(pass.target, a, b);
      grid.Close();
    });
  }
  if (!shaded || options.wireOnTop) {
    VisibleRuns wire(Polylines(colours.wire, shapes));
    ForEachWireSegment(
        scene, pass.w,
        [&](ProjectedPoint a, float wa, ProjectedPoint b, float wb) {
          wire.Segment(pass.target, a, wa, b, wb);
        },
        [&] { wire.Close(); });
  }
  if (shaded && options.colourBar)
    ColourBarShapes(ColourBarRect(frame->clientWidth, frame->height, options.pixelRatio),
                    pass.table, options.colourMap, pass.range, colours.grid, shapes);
  return true;
}

}  // namespace qurve
