// The chart as a picture for any target: the screen, raster files, vector
// files, the printer, the clipboard and animation frames all come from here,
// so a way of drawing the chart shows everywhere at once.
//
// Two forms of one scene:
// - the raster picture: exactly the frame the chart view shows, drawn by
//   render/ at the size asked for, with the palette as its colour table;
// - the vector scene: the same projected lines in the same order and
//   colours, as polylines in frame coordinates (for SVG, PDF and printing).
#pragma once

#include <QFont>
#include <QImage>
#include <QList>
#include <QRgb>
#include <QSize>
#include <functional>
#include <vector>

#include "evaluation/pipeline.h"
#include "render/chart_layout.h"
#include "render/chart_shapes.h"
#include "render/frame.h"
#include "render/scene.h"
#include "render/styled.h"

class QPainter;
class QPaintDevice;
class QRectF;

namespace qurve::output {

// A frame's colour table: background, grid, wire.
QList<QRgb> ColourTable(const ChartColours& colours);

// The frame as an Indexed8 picture with those colours as its colour table,
// cut to the client width (the frame's rows may be wider). It shares the
// frame's pixels: copy it to keep it beyond the next drawing. Null without
// pixels.
QImage FramePicture(const FrameBuffer& frame, int clientWidth, const ChartColours& colours);
inline QImage FramePicture(const FrameBuffer& frame, const ChartColours& colours) {
  return FramePicture(frame, frame.width, colours);
}

// How a picture shows the scene: the chart view's style, zoom and values.
// The default is the plain wire net without values.
struct PictureLook {
  StyleOptions style;           // its pixelRatio sizes the texts and the colour bar
  ViewProportions proportions;  // True or the box
  ViewZoom zoom;                // relative to the picture's width
  bool axisValues = false;      // tick values along the axes
  AxisUnits units{0, 0, 0, 1};  // the formula's units, for the values
  QFont font;                   // the values' font (its size in logical pixels)
  ChartColours colours = ChartColoursOf(DefaultConfigBlock());
};

// The look of the chart view now: its style, zoom, values and colours, the
// working settings' units, and `font` for the texts.
PictureLook CurrentPictureLook(const Chart& chart, const QFont& font);

// Draws scenes into a frame of its own, at any size, without touching the
// chart view's frame. Reuse one for a run of pictures (animation frames):
// the pixels are allocated once per size.
class PictureFrame {
 public:
  PictureFrame() = default;
  PictureFrame(const PictureFrame&) = delete;
  PictureFrame& operator=(const PictureFrame&) = delete;
  ~PictureFrame();

  // The picture of the scene at the client size `size` as the chart view
  // draws it with `look`, sharing this object's pixels until the next Draw
  // (copy to keep): the plain wire net as the Indexed8 frame with the
  // palette as its colour table, every other look as RGB32 with the values
  // painted over it. Null when the scene has no vertices, the size is empty
  // or the memory cannot be had.
  QImage Draw(const ChartScene& scene, const PictureLook& look, QSize size);
  QImage Draw(const ChartScene& scene, QSize size) { return Draw(scene, PictureLook(), size); }
  const FrameBuffer& frame() const { return frame_; }

 private:
  FrameBuffer frame_{};
  Frame32 frame32_{};
  BoxScene box_;
  std::vector<ProjectedPoint> projected_;
};

// A self-contained copy of the scene's picture at `size` (null as above).
QImage ChartPicture(const ChartScene& scene, const PictureLook& look, QSize size);
inline QImage ChartPicture(const ChartScene& scene, QSize size) {
  return ChartPicture(scene, PictureLook(), size);
}

// One stroke or filled area of the vector scene, in frame coordinates (pixel
// centres at whole numbers, as the line drawer writes them): an open
// polyline, or a closed area (the shaded style's cells and colour bar).
using VectorShape = ChartShape;

// The projected scene as vectors, over the background, in the order the
// raster picture draws it (StyledChartShapes): for the wire net the base
// grid and axes (one two-point polyline per table line, grid colour), then
// one polyline per row and one per column (wire colour); for the other
// styles what their frame shows, the shaded cells as filled quads from far
// to near. Then the values as lines and texts.
struct VectorScene {
  QSize size;
  ChartColours colours{};  // the background fills the picture; the grid colour draws the values
  std::vector<VectorShape> shapes;
  ChartDecorations decorations;
  QFont font;
  double pixelRatio = 1.0;
  // The chart was drawn. A drawn chart may have no shapes at all (every
  // line hidden or off the picture): an empty picture is a true one.
  bool drawn = false;
};

// Not drawn (no shapes, size kept) when the scene has no vertices or the
// memory for the depth cannot be had.
VectorScene ChartVectorScene(const ChartScene& scene, const PictureLook& look, QSize size);
inline VectorScene ChartVectorScene(const ChartScene& scene, QSize size) {
  return ChartVectorScene(scene, PictureLook(), size);
}

// Paints the vector scene into `target` (the scene's size scaled to fit it,
// proportions kept, centred): background, then every shape in order with a
// cosmetic one-pixel pen, no antialiasing, so that at scale 1 the strokes
// cover the pixels the line drawer writes, give or take the rounding of a
// step; areas are filled and outlined in their colour, so that no seam of
// the background shows between neighbours. Shapes that lie wholly outside
// the picture are left out; strokes are clipped to it. The values last.
void PaintVectorScene(QPainter* painter, const VectorScene& scene, const QRectF& target);

// Paints on `device` with `paint` between a painter's begin and end; false
// when the painter cannot begin or end. Qt throws when memory runs out while
// it paints or ends; that goes on to the caller. A painter still active
// then is left alone, with its memory: its destructor would end it again
// and throw where nothing may pass, ending the program.
bool PaintGuarded(QPaintDevice* device, const std::function<void(QPainter*)>& paint);

// How many shapes PaintVectorScene draws (the others lie wholly outside).
int VisibleShapeCount(const VectorScene& scene);

}  // namespace qurve::output
