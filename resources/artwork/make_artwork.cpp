// Draws the chart cursor and the toolbar images into ../icons and
// ../cursors. Not part of the build; rerun by hand after changing a drawing:
//   g++ -std=c++20 -fPIC make_artwork.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/make_artwork
//   QT_QPA_PLATFORM=offscreen /tmp/make_artwork <resources dir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <functional>

namespace {

// The icons directory. main sets it before any image is drawn, and Save and Cursor write under it.
QString outDir;

// Renders one square image in a 16-unit coordinate system scaled to size, so the 16 and 32 pixel
// images come from the same drawing. The scale is also passed to draw, e.g. 2 for 32 pixels. The
// image starts fully transparent and is antialiased.
void Save(const QString& name, int size, const std::function<void(QPainter&, double)>& draw) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 16.0, size / 16.0);
  draw(p, size / 16.0);
  p.end();
  // The file format follows the name's .png suffix.
  image.save(outDir + "/" + name);
}

// Round caps and joins make short strokes and path corners end smoothly at icon size.
QPen Pen(QColor c, double w) {
  QPen pen(c, w);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

void Animate(QPainter& p, double) {
  // A circular arrow around a play triangle.
  p.setPen(Pen(QColor(20, 110, 40), 1.6));
  // Qt angles are in sixteenths of a degree. The arc starts at 60 degrees and sweeps 280
  // counter-clockwise, leaving an 80-degree gap on the right. The arrow head below sits at the
  // arc's 60-degree end, near (11, 2.8).
  p.drawArc(QRectF(2, 2, 12, 12), 60 * 16, 280 * 16);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(20, 110, 40));
  QPolygonF head;
  head << QPointF(9.2, 0.2) << QPointF(13.6, 2.6) << QPointF(9.4, 5.4);
  p.drawPolygon(head);
  p.setBrush(QColor(40, 170, 60));
  QPolygonF play;
  play << QPointF(6.4, 5.3) << QPointF(11.2, 8) << QPointF(6.4, 10.7);
  p.drawPolygon(play);
}

void Bridge(QPainter& p, double) {
  // An arch carrying a deck, the hangers as wires.
  p.setPen(Pen(QColor(60, 60, 70), 1.2));
  p.drawLine(QPointF(0.8, 10), QPointF(15.2, 10));
  p.setPen(Pen(QColor(190, 40, 30), 1.5));
  QPainterPath arch;
  arch.moveTo(1.5, 14.5);
  arch.cubicTo(4, 1.5, 12, 1.5, 14.5, 14.5);
  p.drawPath(arch);
  p.setPen(Pen(QColor(90, 90, 100), 0.7));
  for (double x : {4.5, 6.5, 8.0, 9.5, 11.5}) {
    double t = (x - 1.5) / 13.0;
    // Both control points lie at y 1.5, so the curve's y at parameter t is exactly 14.5 - 39 t(1 -
    // t). Here t is taken from x as if x ran linearly along the span, e.g. x 8 gives t 0.5 and y
    // 4.75, the top of the arch.
    double y = 14.5 - 3 * (14.5 - 1.5) * (1 - t) * t;  // the arch's height there
    p.drawLine(QPointF(x, y + 0.6), QPointF(x, 10));
  }
}

void Sine3D(QPainter& p, double) {
  // Three sine waves one behind the other.
  QColor colours[] = {QColor(120, 160, 230), QColor(60, 110, 210), QColor(20, 60, 170)};
  for (int row = 0; row < 3; ++row) {
    QPainterPath wave;
    // Each wave lies 3.2 lower and 1.4 further left than the one before, and is drawn in a darker
    // blue.
    double y0 = 5 + row * 3.2, x0 = 3.2 - row * 1.4;
    for (int k = 0; k <= 20; ++k) {
      double x = x0 + k * 0.55;
      // One full period over 21 points, 11 units wide (20 steps of 0.55), with amplitude 2.6. The
      // minus makes the first half rise on screen.
      double y = y0 - 2.6 * std::sin(k / 20.0 * 2 * M_PI);
      if (k == 0)
        wave.moveTo(x, y);
      else
        wave.lineTo(x, y);
    }
    p.setPen(Pen(colours[row], 1.3));
    p.drawPath(wave);
  }
}

void ArcusTangent(QPainter& p, double) {
  p.setPen(Pen(QColor(110, 110, 110), 0.8));
  p.drawLine(QPointF(1, 8), QPointF(15, 8));
  p.drawLine(QPointF(8, 1), QPointF(8, 15));
  QPainterPath curve;
  for (int k = 0; k <= 28; ++k) {
    // x runs from -7 to 7 in steps of 0.5 (29 points) around the axes' crossing at (8, 8). y is
    // negated because screen y grows downward. At x ±7 the curve reaches about ±3.9 atan(8.4),
    // roughly ±5.7.
    double x = -7 + k * 0.5;
    double y = -std::atan(x * 1.2) * 3.9;
    if (k == 0)
      curve.moveTo(8 + x, 8 + y);
    else
      curve.lineTo(8 + x, 8 + y);
  }
  p.setPen(Pen(QColor(200, 60, 20), 1.6));
  p.drawPath(curve);
}

void Help(QPainter& p, double) {
  QRadialGradient g(QPointF(6, 5), 10);
  g.setColorAt(0, QColor(90, 150, 240));
  g.setColorAt(1, QColor(20, 70, 170));
  p.setPen(Pen(QColor(15, 50, 130), 0.8));
  p.setBrush(g);
  p.drawEllipse(QRectF(1, 1, 14, 14));
  // The 11-pixel size is in the 16-unit system, so the question mark scales with the icon.
  QFont f("DejaVu Sans");
  f.setBold(true);
  f.setPixelSize(11);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRectF(1, 1.2, 14, 14), Qt::AlignCenter, "?");
}

// The sheet with a folded top-right corner, shared by New and Properties. The fold triangle is
// drawn over the cut corner with the page's pen.
void Page(QPainter& p) {
  QPainterPath page;
  page.moveTo(3, 1.5);
  page.lineTo(10, 1.5);
  page.lineTo(13, 4.5);
  page.lineTo(13, 14.5);
  page.lineTo(3, 14.5);
  page.closeSubpath();
  p.setPen(Pen(QColor(110, 110, 120), 0.9));
  p.setBrush(Qt::white);
  p.drawPath(page);
  p.setBrush(QColor(220, 220, 225));
  QPolygonF fold;
  fold << QPointF(10, 1.5) << QPointF(10, 4.5) << QPointF(13, 4.5);
  p.drawPolygon(fold);
}

void New(QPainter& p, double) {
  Page(p);
  p.setPen(Pen(QColor(240, 180, 0), 1.2));
  // A plus sign at the lower right, reaching past the page outline.
  p.drawLine(QPointF(11.5, 9.5), QPointF(11.5, 15.5));
  p.drawLine(QPointF(8.5, 12.5), QPointF(14.5, 12.5));
}

void Open(QPainter& p, double) {
  p.setPen(Pen(QColor(150, 110, 20), 0.9));
  p.setBrush(QColor(230, 190, 80));
  // The folder body, then the tab above its left end.
  p.drawRect(QRectF(1.5, 4, 12, 9.5));
  p.drawRect(QRectF(1.5, 2.5, 5, 1.5));
  p.setBrush(QColor(250, 215, 110));
  QPolygonF flap;
  // The open flap is drawn last so it covers the lower part of the body.
  flap << QPointF(3.5, 7) << QPointF(15, 7) << QPointF(13.5, 13.5) << QPointF(1.5, 13.5);
  p.drawPolygon(flap);
}

void Save(QPainter& p, double) {
  p.setPen(Pen(QColor(30, 50, 110), 0.9));
  p.setBrush(QColor(60, 100, 190));
  p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 1, 1);
  p.setBrush(Qt::white);
  // The shutter at the top and the label at the bottom, then a dark slot in the shutter.
  p.drawRect(QRectF(4, 1.5, 8, 5));
  p.setBrush(QColor(200, 205, 215));
  p.drawRect(QRectF(4, 9, 8, 5.5));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(30, 50, 110));
  p.drawRect(QRectF(9.5, 2.5, 1.5, 3));
}

void Properties(QPainter& p, double) {
  Page(p);
  p.setPen(Pen(QColor(80, 80, 90), 0.9));
  // Three setting lines, each crossed by a short blue mark at a different position.
  for (double y : {6.5, 9.0, 11.5}) p.drawLine(QPointF(5, y), QPointF(11, y));
  p.setPen(Pen(QColor(30, 120, 200), 1.4));
  p.drawLine(QPointF(7, 5.5), QPointF(7, 7.5));
  p.drawLine(QPointF(9.5, 8), QPointF(9.5, 10));
  p.drawLine(QPointF(6, 10.5), QPointF(6, 12.5));
}

// 32 x 32, two colours, hot spot (14, 14): an upright square crossed by a
// vertical and a horizontal ellipse, white, with a black shadow one pixel
// down and right. Drawn without smoothing so that it stays two-coloured.
void Cursor() {
  // Not premultiplied, and no antialiasing hint, so every pixel stays transparent, black or white.
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  // Saving and restoring the painter keeps one call's translation out of the next call.
  auto figure = [&p](QColor colour, int offset) {
    p.setPen(QPen(colour, 1));
    p.setBrush(Qt::NoBrush);
    p.save();
    p.translate(offset, offset);
    p.drawRect(8, 8, 12, 12);     // centre (14, 14)
    p.drawEllipse(10, 2, 8, 24);  // vertical
    p.drawEllipse(2, 10, 24, 8);  // horizontal
    p.restore();
  };
  // Black first at (1, 1), then white at (0, 0) over it, so white wins where they overlap.
  figure(Qt::black, 1);
  figure(Qt::white, 0);
  p.end();
  // outDir ends in /icons, so the cursor lands in the cursors directory beside it.
  image.save(outDir + "/../cursors/turn.png");
}

}  // namespace

int main(int argc, char** argv) {
  // The application object comes first, since drawing text needs Qt's font system.
  QGuiApplication app(argc, argv);
  // Without an argument the current directory is taken as the resources directory.
  outDir = QString(argc > 1 ? argv[1] : ".") + "/icons";
  struct Item {
    const char* name;
    void (*draw)(QPainter&, double);
  } items[] = {{"animate", Animate},   {"bridge", Bridge}, {"sine3d", Sine3D},
               {"atan", ArcusTangent}, {"help", Help},     {"new", New},
               {"open", Open},         {"save", Save},     {"properties", Properties}};
  for (const Item& item : items) {
    // In the table the name Save resolves to the floppy drawing, whose type matches the pointer.
    // Here the three-argument call picks the image saver.
    Save(QString(item.name) + ".png", 16, item.draw);
    Save(QString(item.name) + "@2x.png", 32, item.draw);
  }
  Cursor();
  return 0;
}
