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

#include <QImage>
#include <QList>
#include <QRgb>
#include <QSize>
#include <vector>

#include "render/frame.h"
#include "render/scene.h"

class QPainter;
class QRectF;

namespace qurve::output {

// The frame's colour table as it is now: background, grid, wire from the
// configuration's palette.
QList<QRgb> PaletteColours();

// The frame as an Indexed8 picture with the palette of this moment as its
// colour table, cut to the client width (the frame's rows may be wider). It
// shares the frame's pixels: copy it to keep it beyond the next drawing.
// Null without pixels.
QImage FramePicture(const FrameBuffer& frame, int clientWidth);
inline QImage FramePicture(const FrameBuffer& frame) { return FramePicture(frame, frame.width); }

// Draws scenes into a frame of its own, at any size, without touching the
// chart view's frame. Reuse one for a run of pictures (animation frames):
// the pixels are allocated once per size.
class PictureFrame {
 public:
  PictureFrame() = default;
  PictureFrame(const PictureFrame&) = delete;
  PictureFrame& operator=(const PictureFrame&) = delete;
  ~PictureFrame();

  // The picture of the scene at the client size `size`, sharing this
  // object's pixels until the next Draw (copy to keep). Null when the scene
  // has no vertices, the size is empty or the memory cannot be had.
  QImage Draw(const ChartScene& scene, QSize size);
  const FrameBuffer& frame() const { return frame_; }

 private:
  FrameBuffer frame_{};
  std::vector<ProjectedPoint> projected_;
};

// A self-contained copy of the scene's picture at `size` (null as above).
QImage ChartPicture(const ChartScene& scene, QSize size);

// One stroke or filled area of the vector scene, in frame coordinates (pixel
// centres at whole numbers, as the line drawer writes them).
struct VectorShape {
  QRgb colour;
  bool filled;  // a closed area (shaded styles); otherwise an open polyline
  std::vector<ProjectedPoint> points;
};

// The projected scene as vectors: the base grid and axes (one two-point
// polyline per table line, grid colour), then the surface (wire net: one
// polyline per row, then one per column, wire colour), over the background.
struct VectorScene {
  QSize size;
  QRgb background = 0;
  std::vector<VectorShape> shapes;
};

// Empty (no shapes, size kept) when the scene has no vertices.
VectorScene ChartVectorScene(const ChartScene& scene, QSize size);

// Paints the vector scene into `target` (the scene's size scaled to fit it,
// proportions kept, centred): background, then every shape in order with a
// cosmetic one-pixel pen, no antialiasing, so that at scale 1 the strokes
// cover the pixels the line drawer writes, give or take the rounding of a
// step. Shapes that lie wholly outside the picture are left out; strokes
// are clipped to it.
void PaintVectorScene(QPainter* painter, const VectorScene& scene, const QRectF& target);

// How many shapes PaintVectorScene draws (the others lie wholly outside).
int VisibleShapeCount(const VectorScene& scene);

}  // namespace qurve::output
