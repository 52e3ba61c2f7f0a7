#include "output/chart_picture.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <algorithm>

namespace qurve::output {

QList<QRgb> PaletteColours() {
  return {FrameColour(kBackground), FrameColour(kGrid), FrameColour(kWire)};
}

namespace {

uint32_t VertexCount(const ChartScene& scene) {
  if (scene.pgran <= 0 || scene.qgran <= 0) return 0;
  return static_cast<uint32_t>(scene.pgran) * static_cast<uint32_t>(scene.qgran);
}

}  // namespace

QImage FramePicture(const FrameBuffer& frame, int clientWidth) {
  if (!frame.pixels || clientWidth <= 0) return {};
  QImage image(frame.pixels, std::min(clientWidth, frame.width), frame.height, frame.width,
               QImage::Format_Indexed8);
  image.setColorTable(PaletteColours());
  return image;
}

PictureFrame::~PictureFrame() { FreeFrame(&frame_); }

QImage PictureFrame::Draw(const ChartScene& scene, QSize size) {
  uint32_t count = VertexCount(scene);
  if (!scene.vertices || count == 0 || size.isEmpty()) return {};
  if (frame_.height != size.height() || frame_.width != ((size.width() - 1) & ~3) + 4 ||
      !frame_.pixels) {
    if (!ResizeFrame(&frame_, size.width(), size.height())) return {};
  }
  if (projected_.size() < count) projected_.resize(count);
  ChartScene own = scene;
  own.projected = projected_.data();
  DrawChart(own, &frame_);
  return FramePicture(frame_, size.width());
}

QImage ChartPicture(const ChartScene& scene, QSize size) {
  PictureFrame frame;
  return frame.Draw(scene, size).copy();
}

// The same projection as DrawChart, kept as polylines instead of pixels: the
// scene lines' ends through ProjectScenePoint, the vertices through
// ProjectVertices, in the drawing order of the frame.
VectorScene ChartVectorScene(const ChartScene& scene, QSize size) {
  VectorScene out;
  out.size = size;
  out.background = FrameColour(kBackground);
  uint32_t count = VertexCount(scene);
  if (!scene.vertices || count == 0 || size.isEmpty()) return out;
  int32_t roundedWidth = ((size.width() - 1) & ~3) + 4;
  ViewTrig trig =
      ComputeViewTrig(scene.alpha, scene.beta, scene.scale, roundedWidth, size.height());
  std::vector<ProjectedPoint> points(count);
  ProjectVertices(trig, scene.vertices, count, points.data());

  QRgb grid = FrameColour(kGrid), wire = FrameColour(kWire);
  out.shapes.reserve(kSceneLineCount + scene.pgran + scene.qgran);
  for (const auto& line : SceneLines) {
    out.shapes.push_back({grid,
                          false,
                          {ProjectScenePoint(trig, line[0][0], line[0][1]),
                           ProjectScenePoint(trig, line[1][0], line[1][1])}});
  }
  for (int32_t j = 0; j < scene.qgran; ++j) {
    auto row = points.begin() + static_cast<ptrdiff_t>(j) * scene.pgran;
    out.shapes.push_back({wire, false, {row, row + scene.pgran}});
  }
  for (int32_t i = 0; i < scene.pgran; ++i) {
    VectorShape column{wire, false, {}};
    column.points.reserve(scene.qgran);
    for (int32_t j = 0; j < scene.qgran; ++j)
      column.points.push_back(points[static_cast<size_t>(j) * scene.pgran + i]);
    out.shapes.push_back(std::move(column));
  }
  return out;
}

namespace {

// Cuts the segment a-b to the rectangle r (Liang-Barsky); false when nothing
// of it lies inside.
bool ClipToRect(QPointF* a, QPointF* b, const QRectF& r) {
  double t0 = 0, t1 = 1;
  double dx = b->x() - a->x(), dy = b->y() - a->y();
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a->x() - r.left(), r.right() - a->x(), a->y() - r.top(),
                       r.bottom() - a->y()};
  for (int k = 0; k < 4; ++k) {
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
    if (!polygon.boundingRect().intersects(bounds)) return path;
    path.addPolygon(polygon);
    path.closeSubpath();
    return path;
  }
  for (size_t k = 1; k < pts.size(); ++k) {
    QPointF a = at(k - 1), b = at(k);
    bool whole = bounds.contains(a) && bounds.contains(b);
    if (!whole && !ClipToRect(&a, &b, bounds)) continue;
    if (path.elementCount() == 0 || path.currentPosition() != a) path.moveTo(a);
    path.lineTo(b);
  }
  return path;
}

QRectF PictureBounds(const VectorScene& scene) {
  return QRectF(-1, -1, scene.size.width() + 2, scene.size.height() + 2);
}

}  // namespace

void PaintVectorScene(QPainter* painter, const VectorScene& scene, const QRectF& target) {
  if (scene.size.isEmpty() || target.isEmpty()) return;
  painter->save();
  double sx = target.width() / scene.size.width(), sy = target.height() / scene.size.height();
  double s = std::min(sx, sy);
  QSizeF fitted(scene.size.width() * s, scene.size.height() * s);
  painter->translate(target.center() - QPointF(fitted.width() / 2, fitted.height() / 2));
  painter->scale(s, s);
  QRectF picture(QPointF(0, 0), QSizeF(scene.size));
  painter->setRenderHint(QPainter::Antialiasing, false);
  painter->setClipRect(picture);
  painter->fillRect(picture, QColor::fromRgb(scene.background));
  QRectF bounds = PictureBounds(scene);
  for (const VectorShape& shape : scene.shapes) {
    QPainterPath path = ShapePath(shape, bounds);
    if (path.isEmpty()) continue;
    QColor colour = QColor::fromRgb(shape.colour);
    QPen pen(colour, 0);  // cosmetic: one device pixel at any scale
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    painter->setPen(shape.filled ? Qt::NoPen : pen);
    painter->setBrush(shape.filled ? QBrush(colour) : Qt::NoBrush);
    painter->drawPath(path);
  }
  painter->restore();
}

int VisibleShapeCount(const VectorScene& scene) {
  QRectF bounds = PictureBounds(scene);
  return static_cast<int>(std::count_if(scene.shapes.begin(), scene.shapes.end(),
                                        [&](auto& s) { return !ShapePath(s, bounds).isEmpty(); }));
}

}  // namespace qurve::output
