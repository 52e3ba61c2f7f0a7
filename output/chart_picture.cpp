/*
 * Turns a projected chart scene into pictures: a raster image drawn into reused frame buffers, or
 * a vector scene of polylines and areas painted onto any QPainter. PictureFrame::Draw uses an
 * 8-bit indexed frame for a bare wire net and a 32-bit frame with painted decorations otherwise;
 * the image it returns shares the frame's memory. PaintVectorScene and VisibleShapeCount pass each
 * shape through the same ShapePath, so counting agrees with painting.
 */
#include "output/chart_picture.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <algorithm>
#include <memory>

#include "config/settings.h"
#include "evaluation/pipeline.h"
#include "output/chart_values.h"

namespace qurve::output {

// Palette indices follow this order: 0 background, 1 grid, 2 wire.
QList<QRgb> ColourTable(const ChartColours& colours) {
  return {colours.background, colours.grid, colours.wire};
}

namespace {

uint32_t VertexCount(const ChartScene& scene) {
  if (scene.pgran <= 0 || scene.qgran <= 0) return 0;
  return static_cast<uint32_t>(scene.pgran) * static_cast<uint32_t>(scene.qgran);
}

}  // namespace

QImage FramePicture(const FrameBuffer& frame, int clientWidth, const ChartColours& colours) {
  if (!frame.pixels || clientWidth <= 0) return {};
  // Rows lie frame.width bytes apart, but only the first clientWidth columns show, which crops a
  // frame rounded up to a wider width; the image uses the frame's pixels in place.
  QImage image(frame.pixels, std::min(clientWidth, frame.width), frame.height, frame.width,
               QImage::Format_Indexed8);
  image.setColorTable(ColourTable(colours));
  return image;
}

PictureLook CurrentPictureLook(const Chart& chart, const QFont& font) {
  const ChartViewOptions& view = CurrentChartView(chart);
  PictureLook look;
  look.style = view.style;
  look.proportions = view.proportions;
  look.zoom = view.zoom;
  look.axisValues = view.axisValues;
  look.units = AxisUnitsOf(chart.working());
  look.font = font;
  look.colours = chart.colours;
  return look;
}

namespace {

// The scene in the look's proportions: the box made into `box` (the plain
// scene when its memory cannot be had).
ChartScene LookScene(const ChartScene& scene, const PictureLook& look, BoxScene* box) {
  // Only box proportions need a separate scene; when MakeBoxScene fails, the plain scene is drawn
  // instead.
  if (look.proportions.kind == Proportions::kBox &&
      MakeBoxScene(scene, look.units, look.proportions.boxHeight, box))
    return box->scene;
  return scene;
}

bool SizeFrame32(Frame32* frame, QSize size) {
  // An allocated frame of the same client size is kept, so a run of frames of one size allocates
  // once.
  if (frame->pixels && frame->clientWidth == size.width() && frame->height == size.height())
    return true;
  return ResizeFrame32(frame, size.width(), size.height());
}

}  // namespace

PictureFrame::~PictureFrame() {
  FreeFrame(&frame_);
  FreeFrame32(&frame32_);
}

QImage PictureFrame::Draw(const ChartScene& scene, const PictureLook& look, QSize size) {
  uint32_t count = VertexCount(scene);
  if (!scene.vertices || count == 0 || size.isEmpty()) return {};
  // The projection buffer only grows, so a sequence of frames reuses it; drawing writes the
  // projected points through own.projected.
  if (projected_.size() < count) projected_.resize(count);
  ChartScene own = LookScene(scene, look, &box_);
  own.projected = projected_.data();
  Viewport viewport = MakeViewport(look.zoom, RoundedFrameWidth(size.width()), size.height());
  ChartDecorations values = PictureDecorations(own, viewport, look.style, look.axisValues,
                                               look.units, size.width(), size.height());
  // A wire net with no axis lines or labels needs only the three palette colours, so it goes into
  // the cheaper 8-bit indexed frame.
  bool plain =
      look.style.style == ViewStyle::kWireNet && values.lines.empty() && values.labels.empty();
  if (plain) {
    if (frame_.height != size.height() || frame_.width != RoundedFrameWidth(size.width()) ||
        !frame_.pixels) {
      if (!ResizeFrame(&frame_, size.width(), size.height())) return {};
    }
    DrawChart(own, viewport, &frame_);
    return FramePicture(frame_, size.width(), look.colours);
  }
  if (!SizeFrame32(&frame32_, size) ||
      !DrawStyledChart(own, viewport, look.style, look.colours, &frame32_))
    return {};
  // Wraps frame32_ without copying, four bytes a pixel across the full row width; the next Draw
  // overwrites what this image shows.
  QImage image(reinterpret_cast<uchar*>(frame32_.pixels), frame32_.clientWidth, frame32_.height,
               frame32_.width * 4, QImage::Format_RGB32);
  if (!values.lines.empty() || !values.labels.empty()) {
    const QColor grid = QColor::fromRgb(look.colours.grid);
    if (!PaintGuarded(&image, [&](QPainter* painter) {
          PaintChartDecorations(painter, values, look.font, grid, look.style.pixelRatio, size);
        }))
      return {};
  }
  return image;
}

bool PaintGuarded(QPaintDevice* device, const std::function<void(QPainter*)>& paint) {
  auto painter = std::make_unique<QPainter>();
  try {
    if (!painter->begin(device)) return false;
    paint(painter.get());
    return painter->end();
  } catch (...) {
    // On an exception, an active painter is released rather than destroyed, and the exception goes
    // on to the caller.
    if (painter->isActive()) (void)painter.release();
    throw;
  }
}

QImage ChartPicture(const ChartScene& scene, const PictureLook& look, QSize size) {
  PictureFrame frame;
  // The picture points into the local frame's memory, which is freed on return, so a deep copy is
  // returned.
  return frame.Draw(scene, look, size).copy();
}

// The same projection and the same shapes as the raster picture, kept as
// polylines and areas instead of pixels.
VectorScene ChartVectorScene(const ChartScene& scene, const PictureLook& look, QSize size) {
  VectorScene out;
  out.size = size;
  out.colours = look.colours;
  out.font = look.font;
  out.pixelRatio = look.style.pixelRatio;
  uint32_t count = VertexCount(scene);
  if (!scene.vertices || count == 0 || size.isEmpty()) return out;
  std::vector<ProjectedPoint> points(count);
  BoxScene box;
  ChartScene own = LookScene(scene, look, &box);
  own.projected = points.data();
  Viewport viewport = MakeViewport(look.zoom, RoundedFrameWidth(size.width()), size.height());
  // A wire net never touches the scratch frame, so it stays unallocated; other styles get one of
  // the picture's size, freed right after.
  Frame32 scratch{};
  bool drawn = (look.style.style == ViewStyle::kWireNet || SizeFrame32(&scratch, size)) &&
               StyledChartShapes(own, viewport, look.style, look.colours, &scratch, &out.shapes);
  FreeFrame32(&scratch);
  // On failure the scene keeps its size and colours but no shapes, and drawn stays false.
  if (!drawn) {
    out.shapes.clear();
    return out;
  }
  out.drawn = true;
  out.decorations = PictureDecorations(own, viewport, look.style, look.axisValues, look.units,
                                       size.width(), size.height());
  return out;
}

namespace {

// Cuts the segment a-b to the rectangle r (Liang-Barsky); false when nothing
// of it lies inside.
bool ClipToRect(QPointF* a, QPointF* b, const QRectF& r) {
  // Example: a=(-10,5), b=(10,5), r=(0,0,20,20): dx=20; the left edge gives t=-10/-20=0.5 so
  // t0=0.5, the right gives 1.5 so t1 stays 1, and both horizontal edges have p=0 with q>=0; a
  // becomes (0,5) and b stays (10,5).
  double t0 = 0, t1 = 1;
  double dx = b->x() - a->x(), dy = b->y() - a->y();
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a->x() - r.left(), r.right() - a->x(), a->y() - r.top(),
                       r.bottom() - a->y()};
  for (int k = 0; k < 4; ++k) {
    // A zero p means the segment runs parallel to that edge: outside it (q<0) nothing can show;
    // otherwise that edge limits nothing.
    if (p[k] == 0) {
      if (q[k] < 0) return false;
      continue;
    }
    double t = q[k] / p[k];
    if (p[k] < 0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
  }
  QPointF start = *a;
  *a = start + QPointF(dx, dy) * t0;
  *b = start + QPointF(dx, dy) * t1;
  return true;
}

// The visible part of a shape as a path in picture coordinates: pixel
// centres at +0.5, segments cut to the picture with a pixel to spare, so that
// a file never carries the far-away coordinates a point behind the eye can
// have. Empty when nothing shows.
QPainterPath ShapePath(const VectorShape& shape, const QRectF& bounds) {
  QPainterPath path;
  const auto& pts = shape.points;
  auto at = [&](size_t k) { return QPointF(pts[k].x + 0.5, pts[k].y + 0.5); };
  if (shape.filled) {
    if (pts.size() < 3) return path;
    QPolygonF polygon;
    for (size_t k = 0; k < pts.size(); ++k) polygon << at(k);
    // Areas are not cut: one whose bounding box touches the bounds is kept with all its points.
    if (!polygon.boundingRect().intersects(bounds)) return path;
    path.addPolygon(polygon);
    path.closeSubpath();
    return path;
  }
  for (size_t k = 1; k < pts.size(); ++k) {
    QPointF a = at(k - 1), b = at(k);
    bool whole = bounds.contains(a) && bounds.contains(b);
    if (!whole && !ClipToRect(&a, &b, bounds)) continue;
    // A segment that begins where the last one ended continues the subpath; after a cut or a
    // skipped segment, a new subpath starts.
    if (path.elementCount() == 0 || path.currentPosition() != a) path.moveTo(a);
    path.lineTo(b);
  }
  return path;
}

QRectF PictureBounds(const VectorScene& scene) {
  // One pixel beyond the picture on every side, the spare pixel ShapePath cuts to.
  return QRectF(-1, -1, scene.size.width() + 2, scene.size.height() + 2);
}

}  // namespace

void PaintVectorScene(QPainter* painter, const VectorScene& scene, const QRectF& target) {
  if (scene.size.isEmpty() || target.isEmpty()) return;
  painter->save();
  double sx = target.width() / scene.size.width(), sy = target.height() / scene.size.height();
  // The smaller ratio keeps proportions: a 400 by 300 scene in an 800 by 800 target at the origin
  // scales by 2 to 800 by 600, centred 100 units below the top.
  double s = std::min(sx, sy);
  QSizeF fitted(scene.size.width() * s, scene.size.height() * s);
  painter->translate(target.center() - QPointF(fitted.width() / 2, fitted.height() / 2));
  painter->scale(s, s);
  QRectF picture(QPointF(0, 0), QSizeF(scene.size));
  painter->setRenderHint(QPainter::Antialiasing, false);
  painter->setClipRect(picture);
  painter->fillRect(picture, QColor::fromRgb(scene.colours.background));
  QRectF bounds = PictureBounds(scene);
  for (const VectorShape& shape : scene.shapes) {
    QPainterPath path = ShapePath(shape, bounds);
    if (path.isEmpty()) continue;
    QColor colour = QColor::fromRgb(shape.colour);
    QPen pen(colour, 0);  // cosmetic: one device pixel at any scale
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    painter->setPen(pen);
    painter->setBrush(shape.filled ? QBrush(colour) : Qt::NoBrush);
    painter->drawPath(path);
  }
  if (!scene.decorations.lines.empty() || !scene.decorations.labels.empty())
    PaintChartDecorations(painter, scene.decorations, scene.font,
                          QColor::fromRgb(scene.colours.grid), scene.pixelRatio, scene.size);
  painter->restore();
}

int VisibleShapeCount(const VectorScene& scene) {
  // Uses the same bounds and ShapePath as painting, so a shape counts exactly when
  // PaintVectorScene would give it a non-empty path.
  QRectF bounds = PictureBounds(scene);
  return static_cast<int>(std::count_if(scene.shapes.begin(), scene.shapes.end(),
                                        [&](auto& s) { return !ShapePath(s, bounds).isEmpty(); }));
}

}  // namespace qurve::output
