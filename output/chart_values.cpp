/*
 * Paints tick lines and texts over a chart picture and turns the chart's current frame into a
 * 32-bit image. TextRect places a label by its anchor, and MovedInside pulls it inside the
 * margins. StyledFrameImage copies the styled RGB32 frame when the style is not the wire net and
 * that frame exists; otherwise it colours the Indexed8 frame.
 */
#include "output/chart_values.h"

#include <QFontMetrics>
#include <QPainter>
#include <vector>

#include "evaluation/pipeline.h"

namespace qurve {

namespace {

// Width comes from the text's bounding box and height from the font's line height, centred on
// label.y. For example, a width of 20 at x 100 centred gives left 90; anchored right, it gives
// left 80.
QRect TextRect(const QFontMetrics& metrics, const ChartLabel& label) {
  QRect r = metrics.boundingRect(QString::fromLatin1(label.text));
  int w = r.width(), h = metrics.height();
  int left = label.anchor == TextAnchor::kCentre ? label.x - w / 2
             : label.anchor == TextAnchor::kLeft ? label.x
                                                 : label.x - w;
  return QRect(left, label.y - h / 2, w, h);
}

}  // namespace

// The rectangle moved by the least that puts it inside `inside` (or at its
// top left when it is larger).
QRect MovedInside(QRect r, const QRect& inside) {
  // Right and bottom are fixed first, then left and top, so a rectangle larger than `inside` ends
  // at its top left.
  if (r.right() > inside.right()) r.moveRight(inside.right());
  if (r.bottom() > inside.bottom()) r.moveBottom(inside.bottom());
  if (r.left() < inside.left()) r.moveLeft(inside.left());
  if (r.top() < inside.top()) r.moveTop(inside.top());
  return r;
}

void PaintChartDecorations(QPainter* painter, const ChartDecorations& d, const QFont& font,
                           QColor colour, double pixelRatio, QSize picture) {
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, false);
  // The pixel ratio is rounded and kept at least 1, so a ratio of 1.5 gives a two-pixel pen.
  painter->setPen(QPen(colour, std::max(1.0, std::round(pixelRatio)), Qt::SolidLine, Qt::FlatCap));
  for (const ChartLine& l : d.lines) painter->drawLine(l.x0, l.y0, l.x1, l.y1);
  QFont scaled = font;
  if (font.pixelSize() > 0)
    scaled.setPixelSize(std::max(1, int(font.pixelSize() * pixelRatio)));
  else
    scaled.setPointSizeF(font.pointSizeF() * pixelRatio);
  painter->setFont(scaled);
  painter->setRenderHint(QPainter::TextAntialiasing, true);
  QFontMetrics metrics(scaled);
  int margin = std::max(1, int(std::lround(3 * pixelRatio)));
  QRect inside = QRect(QPoint(0, 0), picture).adjusted(margin, margin, -margin, -margin);
  int gap = std::max(2, int(std::lround(4 * pixelRatio)));
  std::vector<QRect> taken;
  for (const ChartLabel& label : d.labels) {
    QRect r = MovedInside(TextRect(metrics, label), inside);
    bool overlaps = false;
    // Each taken rectangle is widened by the full gap sideways and by half of it vertically.
    for (const QRect& t : taken) overlaps |= t.adjusted(-gap, -gap / 2, gap, gap / 2).intersects(r);
    // Earlier labels win; a later label that crowds one is skipped.
    if (overlaps) continue;
    taken.push_back(r);
    painter->drawText(r, Qt::AlignCenter, QString::fromLatin1(label.text));
  }
  painter->restore();
}

QImage StyledFrameImage(const Chart& chart) {
  const ChartViewOptions& view = CurrentChartView(chart);
  const FrameBuffer& frame = ChartFrame(chart);
  // Without the indexed frame the result is null, even if a 32-bit frame exists.
  if (!frame.pixels) return {};
  if (view.style.style != ViewStyle::kWireNet) {
    const Frame32& f = ChartFrame32(chart);
    if (f.pixels)
      return QImage(reinterpret_cast<const uchar*>(f.pixels), f.clientWidth, f.height, f.width * 4,
                    QImage::Format_RGB32)
          .copy();
  }
  QImage indexed(frame.pixels, ChartClientWidth(chart), frame.height, frame.width,
                 QImage::Format_Indexed8);
  const ChartColours& c = chart.colours;
  indexed.setColorTable({c.background, c.grid, c.wire});
  return indexed.convertToFormat(QImage::Format_RGB32);
}

}  // namespace qurve
