// Pictures out: every file is decoded again with the libraries that wrote
// it and compared with the frame the chart view would show.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "config/settings.h"
#include "evaluation/pipeline.h"
#include "output/animation.h"
#include "output/chart_picture.h"
#include "output/chart_values.h"
#include "output/gif_encoder.h"
#include "output/picture_file.h"
#include "runtime/status.h"
#include "tests/support/temp_folder.h"

namespace qurve::output {
namespace {

namespace fs = std::filesystem;

// A wave over t whose drawing changes at every step, in colours that are not
// the defaults.
constexpr char kWave[] =
    "pgran = 30; qgran = 30; tmax = 6;\r\nz = sin(sqrt(p * p + q * q) - t) * 2;";

class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    chart.colours = {0xFF102030, 0xFFFFFFFF, 0xFFFF0000};
    dir_ = qurve::test::MakeTempFolder("qurve-output-test");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { qurve::test::RemoveTempFolder(dir_); }
  void Rebuild(const char* text) {
    RebuildResult r = RebuildChart(&chart, text);
    ASSERT_EQ(r.error, kOk) << ErrorMessage(r.error);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::set<std::string> Folder() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The plain wire net in the chart's colours.
  PictureLook Look() const {
    PictureLook look;
    look.colours = chart.colours;
    return look;
  }
  // What a time step draws at this size.
  QImage PictureAt(int32_t step, QSize size) {
    EXPECT_EQ(EvaluateTimeStep(&chart, step), kOk);
    return ChartPicture(CurrentChartScene(chart), Look(), size);
  }
  AnimationHooks Hooks() {
    return {[this](int32_t step) { return EvaluateTimeStep(&chart, step); },
            [this] { return CurrentChartScene(chart); },
            {}};
  }

  fs::path dir_;
  Chart chart;
};

int NearestIndex(QRgb c, const QList<QRgb>& palette) {
  int best = 0, bestDistance = INT_MAX;
  for (int i = 0; i < palette.size(); ++i) {
    int dr = qRed(c) - qRed(palette[i]), dg = qGreen(c) - qGreen(palette[i]),
        db = qBlue(c) - qBlue(palette[i]);
    int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) best = i, bestDistance = distance;
  }
  return best;
}

QRgb GifColour(const GifColorType& c) { return qRgb(c.Red, c.Green, c.Blue); }

TEST_F(OutputTest, AnimatedGifHoldsEveryStepAsDrawn) {
  Rebuild(kWave);
  const QSize size(203, 150);  // not a multiple of 4: the frame's rows are wider
  AnimationSpec spec{size, 1, 6, PictureFormat::kGif, 20, Look(), {}};
  AnimationResult r = ExportAnimation(Path("wave.gif"), spec, Hooks());
  ASSERT_EQ(r.outcome, AnimationOutcome::kWritten) << r.message;

  int error = 0;
  GifFileType* gif = DGifOpenFileName(Path("wave.gif").c_str(), &error);
  ASSERT_NE(gif, nullptr) << GifErrorString(error);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
  EXPECT_EQ(gif->SWidth, size.width());
  EXPECT_EQ(gif->SHeight, size.height());
  ASSERT_EQ(gif->ImageCount, 6);
  ASSERT_NE(gif->SColorMap, nullptr);
  QList<QRgb> palette = ColourTable(chart.colours);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(GifColour(gif->SColorMap->Colors[i]), palette[i]);
  // Looping for ever: the Netscape extension with a loop count of 0.
  // giflib files the extensions before an image with that image.
  bool loops = false;
  const SavedImage& first = gif->SavedImages[0];
  for (int k = 0; k + 1 < first.ExtensionBlockCount; ++k) {
    const ExtensionBlock& b = first.ExtensionBlocks[k];
    if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
        std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0) {
      const ExtensionBlock& data = first.ExtensionBlocks[k + 1];
      loops = data.ByteCount == 3 && data.Bytes[0] == 1 && data.Bytes[1] == 0 && data.Bytes[2] == 0;
    }
  }
  EXPECT_TRUE(loops);

  // Each frame after the first holds only what changed and is drawn over
  // the one before: the pictures a viewer shows are put together so.
  std::vector<GifByteType> shown(size_t(size.width()) * size.height(), 0xFF);
  size_t wholeArea = shown.size(), encodedArea = 0;
  for (int k = 0; k < gif->ImageCount; ++k) {
    GraphicsControlBlock control;
    ASSERT_EQ(DGifSavedExtensionToGCB(gif, k, &control), GIF_OK);
    EXPECT_EQ(control.DelayTime, 5);  // 20 frames a second
    EXPECT_EQ(control.DisposalMode, DISPOSE_DO_NOT);
    const GifImageDesc& d = gif->SavedImages[k].ImageDesc;
    ASSERT_TRUE(d.Left >= 0 && d.Top >= 0 && d.Left + d.Width <= size.width() &&
                d.Top + d.Height <= size.height());
    if (k == 0) {
      ASSERT_EQ(size_t(d.Width) * d.Height, wholeArea);
    }
    encodedArea += size_t(d.Width) * d.Height;
    for (int y = 0; y < d.Height; ++y)
      for (int x = 0; x < d.Width; ++x)
        shown[size_t(d.Top + y) * size.width() + d.Left + x] =
            gif->SavedImages[k].RasterBits[y * d.Width + x];
    QImage expected = PictureAt(1 + k, size);
    int differing = 0;
    for (int y = 0; y < size.height(); ++y)
      for (int x = 0; x < size.width(); ++x)
        differing += shown[size_t(y) * size.width() + x] != expected.pixelIndex(x, y);
    EXPECT_EQ(differing, 0) << "frame " << k;
  }
  // Only the surface moves: the later frames leave out the still margins.
  EXPECT_LT(encodedArea, wholeArea * 6);
  DGifCloseFile(gif, &error);
}

// The LZW data decodes to the pixels given, through a decoder of its own
// (giflib): noise that fills the code table again and again, in the three
// chart colours and in a table of 200 others (8-bit codes), a flat picture
// (long strings, no clear), one pixel; each as two frames, the second
// differing from the first in a rectangle.
TEST_F(OutputTest, GifDataDecodesToThePixelsGiven) {
  const QRgb chartColours[3] = {qRgb(255, 255, 255), qRgb(0, 0, 255), qRgb(0, 0, 0)};
  QList<QRgb> many;
  for (int i = 0; i < 200; ++i) many.push_back(qRgb(i, 255 - i, (i * 37) & 0xFF));
  struct Case {
    const char* name;
    QSize size;
    int colours;  // 3: the chart's, as the frame picture has them
    bool noise;
  };
  const Case cases[] = {{"noise, chart colours", {640, 480}, 3, true},
                        {"noise, 200 colours", {300, 200}, 200, true},
                        {"flat", {500, 400}, 3, false},
                        {"one pixel", {1, 1}, 3, true}};
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<QImage> frames;
    for (int k = 0; k < 2; ++k) {
      QImage picture(c.size, QImage::Format_Indexed8);
      picture.setColorTable(c.colours == 3 ? QList<QRgb>(chartColours, chartColours + 3) : many);
      for (int y = 0; y < c.size.height(); ++y)
        for (int x = 0; x < c.size.width(); ++x) {
          const bool changed = k == 1 && x >= c.size.width() / 3 && y >= c.size.height() / 4;
          const int v = c.noise || changed ? int(next() % uint32_t(c.colours)) : 1;
          picture.scanLine(y)[x] = uchar(k == 1 && !changed ? frames[0].pixelIndex(x, y) : v);
        }
      frames.push_back(picture);
    }
    GifEncoder encoder;
    std::string error;
    QByteArray bytes;
    ASSERT_TRUE(encoder.Begin(c.size, chartColours, 5, &error)) << error;
    for (const QImage& f : frames) ASSERT_TRUE(encoder.AddFrame(f, &error)) << error;
    ASSERT_TRUE(encoder.Finish(&bytes, &error)) << error;
    {
      std::ofstream out(Path("data.gif"), std::ios::binary);
      out.write(bytes.constData(), bytes.size());
    }
    int code = 0;
    GifFileType* gif = DGifOpenFileName(Path("data.gif").c_str(), &code);
    ASSERT_NE(gif, nullptr) << GifErrorString(code);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
    ASSERT_EQ(gif->ImageCount, 2);
    std::vector<int> shown(size_t(c.size.width()) * c.size.height(), -1);
    for (int k = 0; k < 2; ++k) {
      const SavedImage& image = gif->SavedImages[k];
      const GifImageDesc& d = image.ImageDesc;
      const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
      int differing = 0;
      for (int y = 0; y < d.Height; ++y)
        for (int x = 0; x < d.Width; ++x) {
          const GifColorType& colour = map->Colors[image.RasterBits[y * d.Width + x]];
          shown[size_t(d.Top + y) * c.size.width() + d.Left + x] =
              int(qRgb(colour.Red, colour.Green, colour.Blue) & 0xFFFFFF);
        }
      for (int y = 0; y < c.size.height(); ++y)
        for (int x = 0; x < c.size.width(); ++x)
          differing += shown[size_t(y) * c.size.width() + x] !=
                       int(frames[size_t(k)].pixel(x, y) & 0xFFFFFF);
      EXPECT_EQ(differing, 0) << "frame " << k;
    }
    DGifCloseFile(gif, &code);
  }
}

TEST_F(OutputTest, FailedOrCancelledAnimationLeavesTheFolderAsItWas) {
  // sqrt(3.5 - t) fails at t = 4: the error and its t, and no file.
  Rebuild("tmax = 6; z = sqrt(3.5 - t);");
  std::ofstream(Path("wave-001.png")) << "older";
  for (PictureFormat format : {PictureFormat::kGif, PictureFormat::kPng}) {
    AnimationSpec spec{QSize(64, 48), 0, 6, format, 3, Look(), {}};
    AnimationResult r = ExportAnimation(
        Path(format == PictureFormat::kGif ? "wave.gif" : "wave.png"), spec, Hooks());
    EXPECT_EQ(r.outcome, AnimationOutcome::kEvaluationError);
    EXPECT_EQ(r.error, kNegativeValue);
    EXPECT_EQ(r.step, 4);
    EXPECT_EQ(Folder(), std::set<std::string>{"wave-001.png"});
  }
  Rebuild(kWave);
  AnimationHooks hooks = Hooks();
  hooks.progress = [](int done, int total) {
    EXPECT_EQ(total, 7);
    return done < 3;
  };
  AnimationResult r = ExportAnimation(
      Path("wave.png"), {QSize(64, 48), 0, 6, PictureFormat::kPng, 3, Look(), {}}, hooks);
  EXPECT_EQ(r.outcome, AnimationOutcome::kCancelled);
  EXPECT_EQ(Folder(), std::set<std::string>{"wave-001.png"});
  EXPECT_EQ(Read(Path("wave-001.png")), "older");
}

TEST_F(OutputTest, NumberedPngsOnePerStep) {
  Rebuild(kWave);
  AnimationResult r = ExportAnimation(
      Path("wave.png"), {QSize(90, 70), 4, 6, PictureFormat::kPng, 3, Look(), {}}, Hooks());
  ASSERT_EQ(r.outcome, AnimationOutcome::kWritten) << r.message;
  EXPECT_EQ(Folder(), (std::set<std::string>{"wave-004.png", "wave-005.png", "wave-006.png"}));
  QImage five(QString::fromStdString(Path("wave-005.png")));
  EXPECT_EQ(five.convertToFormat(QImage::Format_RGB32),
            PictureAt(5, QSize(90, 70)).convertToFormat(QImage::Format_RGB32));

  struct Case {
    const char* path;
    int32_t step, last;
    const char* expected;
  };
  for (const Case& c :
       {Case{"a/wave.png", 7, 30, "a/wave-007.png"}, Case{"wave.PNG", 12, 12345, "wave-00012.PNG"},
        Case{"dir.v2/frame", 1, 9, "dir.v2/frame-001.png"}})
    EXPECT_EQ(NumberedPath(c.path, c.step, c.last), c.expected) << c.path;
}

TEST_F(OutputTest, FormatFollowsTheExtension) {
  struct Case {
    const char* path;
    bool known;
    PictureFormat format;
  };
  for (const Case& c : {Case{"a.png", true, PictureFormat::kPng},
                        {"b.SVG", true, PictureFormat::kSvg},
                        {"x/c.Pdf", true, PictureFormat::kPdf},
                        {"d.gif", true, PictureFormat::kGif},
                        {"v.MP4", true, PictureFormat::kMp4},
                        {"w.webm", true, PictureFormat::kWebm},
                        {"e.bmp", false, {}},
                        {"png", false, {}},
                        {"f.png/g", false, {}}}) {
    PictureFormat format = PictureFormat::kPng;
    EXPECT_EQ(FormatFromPath(c.path, &format), c.known) << c.path;
    if (c.known) {
      EXPECT_EQ(format, c.format) << c.path;
    }
  }
}

// A view zoomed into empty space shows no line at all in any style: the
// vector files of such a view are written whole, as empty pictures, not
// refused as if the memory had run out.
TEST_F(OutputTest, ViewWithNothingInItIsAnEmptyPicture) {
  Rebuild(kWave);
  PictureLook look = Look();
  look.zoom = {64.0, 40000.0, 40000.0};
  for (ViewStyle style : {ViewStyle::kWireNet, ViewStyle::kHiddenLines, ViewStyle::kShaded}) {
    look.style.style = style;
    look.style.colourBar = false;
    VectorScene scene = ChartVectorScene(CurrentChartScene(chart), look, QSize(200, 150));
    EXPECT_TRUE(scene.drawn);
    EXPECT_EQ(VisibleShapeCount(scene), 0) << ViewStyleName(style);
    for (PictureFormat format : {PictureFormat::kSvg, PictureFormat::kPdf, PictureFormat::kPng}) {
      QByteArray bytes;
      std::string error;
      EXPECT_TRUE(EncodeChartPicture(CurrentChartScene(chart), look, QSize(200, 150), format,
                                     &bytes, &error))
          << ViewStyleName(style) << " " << int(format) << ": " << error;
      EXPECT_FALSE(bytes.isEmpty());
    }
  }
}

// The SVG is the same scene as vectors: it parses, has one path per shape
// that shows, and rendered back it looks like the picture.
TEST_F(OutputTest, SvgIsTheSceneAsPaths) {
  Rebuild(kWave);
  const QSize size(240, 180);
  QByteArray svg;
  std::string error;
  ASSERT_TRUE(
      EncodeChartPicture(CurrentChartScene(chart), Look(), size, PictureFormat::kSvg, &svg, &error))
      << error;
  QXmlStreamReader xml(svg);
  int paths = 0;
  while (!xml.atEnd()) {
    if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("path"))
      ++paths;
  }
  ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  VectorScene scene = ChartVectorScene(CurrentChartScene(chart), Look(), size);
  EXPECT_EQ(scene.shapes.size(), size_t(kSceneLineCount + 30 + 30));
  EXPECT_EQ(paths, VisibleShapeCount(scene));

  QSvgRenderer renderer(svg);
  ASSERT_TRUE(renderer.isValid());
  EXPECT_EQ(renderer.viewBoxF(), QRectF(QPointF(0, 0), QSizeF(size)));
  QImage back(size, QImage::Format_RGB32);
  back.fill(Qt::black);
  QPainter painter(&back);
  renderer.render(&painter);
  painter.end();
  // The renderer smooths the lines, and its steps may fall a pixel apart
  // from the line drawer's: a pixel agrees when its colour (the palette
  // colour it comes nearest to) is found at it or next to it in the other
  // picture.
  QImage png = ChartPicture(CurrentChartScene(chart), Look(), size);
  QImage smooth(size, QImage::Format_Indexed8);
  const QList<QRgb> palette = ColourTable(chart.colours);
  smooth.setColorTable(palette);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x)
      smooth.setPixel(x, y, NearestIndex(back.pixel(x, y), palette));
  auto near = [&](const QImage& image, int x, int y, int index) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (image.valid(x + dx, y + dy) && image.pixelIndex(x + dx, y + dy) == index) return true;
    return false;
  };
  int differing = 0, drawn = 0;
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x) {
      int a = png.pixelIndex(x, y), b = smooth.pixelIndex(x, y);
      drawn += a != kBackground;
      differing +=
          (a != kBackground && !near(smooth, x, y, a)) || (b != kBackground && !near(png, x, y, b));
    }
  EXPECT_LT(differing, drawn / 50) << differing << " of " << drawn << " drawn pixels differ";
}

TEST_F(OutputTest, PdfIsOnePage) {
  Rebuild(kWave);
  QByteArray pdf;
  std::string error;
  ASSERT_TRUE(EncodeChartPicture(CurrentChartScene(chart), Look(), QSize(300, 200),
                                 PictureFormat::kPdf, &pdf, &error))
      << error;
  EXPECT_TRUE(pdf.startsWith("%PDF-"));
  EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page "), 1) << pdf.left(2000).data();
}

// A point behind the eye projects far outside the frame; the vector files
// carry only what lies within a pixel of the picture, and a shape that
// misses the picture altogether is left out.
TEST_F(OutputTest, VectorShapesAreClippedToThePicture) {
  VectorScene scene;
  scene.size = QSize(100, 80);
  scene.shapes.push_back({qRgb(255, 0, 0), false, {{-5000000, 40}, {50, 40}, {50, 9000000}}});
  scene.shapes.push_back({qRgb(255, 0, 0), false, {{-5000000, -40}, {5000000, -40}}});
  EXPECT_EQ(VisibleShapeCount(scene), 1);
  QByteArray svg = EncodeSvg(scene);
  QXmlStreamReader xml(svg);
  int paths = 0;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("path"))
      continue;
    ++paths;
    QString d = xml.attributes().value(QLatin1String("d")).toString();
    for (const QString& word : d.split(QRegularExpression("[^-0-9.]+"), Qt::SkipEmptyParts))
      EXPECT_LE(std::abs(word.toDouble()), 102.0) << d.toStdString();
  }
  EXPECT_EQ(paths, 1);
}

// The chart view's frame in a style, fitted to a frame of `size`: what
// every picture of that look must show.
QImage ShowStyle(Chart* chart, ViewStyle style, QSize size) {
  ChartViewOptions view = CurrentChartView(*chart);
  view.style.style = style;
  view.style.colourBar = false;  // its values need fonts: the GUI suite checks them
  SetChartView(chart, view);
  ResizeChartFrame(chart, size.width(), size.height());
  FitChart(chart);
  RedrawChart(chart);
  return StyledFrameImage(*chart);
}

QImage Decode(const QByteArray& bytes, const char* format) {
  QImage image;
  EXPECT_TRUE(image.loadFromData(bytes, format));
  return image.convertToFormat(QImage::Format_RGB32);
}

// Every picture file draws through the chart view's own drawing: the PNG is
// its frame pixel for pixel, in each style and with the view's fit; the GIF
// too where the picture has the three colours, and a shaded GIF comes close
// in 256 colours.
TEST_F(OutputTest, EveryStyleExportsWhatTheChartShows) {
  Rebuild(kWave);
  const QSize size(203, 150);
  for (ViewStyle style : {ViewStyle::kWireNet, ViewStyle::kHiddenLines, ViewStyle::kShaded}) {
    SCOPED_TRACE(ViewStyleName(style));
    QImage view = ShowStyle(&chart, style, size);
    ASSERT_FALSE(view.isNull());
    PictureLook look = CurrentPictureLook(chart, QFont());
    ASSERT_FALSE(IsPlainZoom(look.zoom));
    QByteArray png, gif;
    std::string error;
    ASSERT_TRUE(
        EncodeChartPicture(CurrentChartScene(chart), look, size, PictureFormat::kPng, &png, &error))
        << error;
    ASSERT_TRUE(
        EncodeChartPicture(CurrentChartScene(chart), look, size, PictureFormat::kGif, &gif, &error))
        << error;
    EXPECT_EQ(Decode(png, "PNG"), view);
    QImage fromGif = Decode(gif, "GIF");
    ASSERT_EQ(fromGif.size(), size);
    if (style != ViewStyle::kShaded) {
      EXPECT_EQ(fromGif, view);
      continue;
    }
    double total = 0;
    for (int y = 0; y < size.height(); ++y)
      for (int x = 0; x < size.width(); ++x) {
        QRgb a = view.pixel(x, y), b = fromGif.pixel(x, y);
        total += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                 std::abs(qBlue(a) - qBlue(b));
      }
    EXPECT_LT(total / (size.width() * size.height()), 3.0);
    // Each pixel takes the nearest colour of the frame's table, as Qt's own
    // reduction to a given table would choose it.
    std::ofstream(Path("shaded.gif"), std::ios::binary).write(gif.constData(), gif.size());
    int code = 0;
    GifFileType* file = DGifOpenFileName(Path("shaded.gif").c_str(), &code);
    ASSERT_NE(file, nullptr) << GifErrorString(code);
    ASSERT_EQ(DGifSlurp(file), GIF_OK);
    const SavedImage& image = file->SavedImages[0];
    ASSERT_NE(image.ImageDesc.ColorMap, nullptr);
    QList<QRgb> table;
    for (int k = 0; k < image.ImageDesc.ColorMap->ColorCount; ++k)
      table.push_back(GifColour(image.ImageDesc.ColorMap->Colors[k]));
    QImage byQt = view.convertToFormat(QImage::Format_RGB32)
                      .convertToFormat(QImage::Format_Indexed8, table, Qt::ThresholdDither);
    int differing = 0;
    for (int y = 0; y < size.height(); ++y)
      for (int x = 0; x < size.width(); ++x)
        differing += byQt.pixelIndex(x, y) != image.RasterBits[y * size.width() + x];
    EXPECT_EQ(differing, 0);
    DGifCloseFile(file, &code);
  }
}

// The vector files of the other styles hold what their frame shows: the
// shaded cells as filled paths painted far to near, the lines the surface
// hides left out. Rendered back they look like the PNG.
TEST_F(OutputTest, SvgOfTheStylesLooksLikeTheirPicture) {
  Rebuild(kWave);
  const QSize size(240, 180);
  for (ViewStyle style : {ViewStyle::kHiddenLines, ViewStyle::kShaded}) {
    SCOPED_TRACE(ViewStyleName(style));
    QImage png = ShowStyle(&chart, style, size);
    PictureLook look = CurrentPictureLook(chart, QFont());
    QByteArray svg;
    std::string error;
    ASSERT_TRUE(
        EncodeChartPicture(CurrentChartScene(chart), look, size, PictureFormat::kSvg, &svg, &error))
        << error;
    QXmlStreamReader xml(svg);
    int filled = 0;
    while (!xml.atEnd()) {
      if (xml.readNext() != QXmlStreamReader::StartElement) continue;
      // QSvgGenerator writes the brush on the group around the path
      if (xml.name() == QLatin1String("g"))
        filled += xml.attributes().value(QLatin1String("fill")) != QLatin1String("none") &&
                  !xml.attributes().value(QLatin1String("fill")).isEmpty();
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    VectorScene scene = ChartVectorScene(CurrentChartScene(chart), look, size);
    int areas = int(std::count_if(scene.shapes.begin(), scene.shapes.end(),
                                  [](const VectorShape& s) { return s.filled; }));
    if (style == ViewStyle::kShaded) {
      EXPECT_GT(areas, 29 * 29 / 2);
      EXPECT_GE(filled, 1);
    } else {
      EXPECT_EQ(areas, 0);
    }
    QSvgRenderer renderer(svg);
    ASSERT_TRUE(renderer.isValid());
    QImage back(size, QImage::Format_RGB32);
    back.fill(Qt::black);
    QPainter painter(&back);
    renderer.render(&painter);
    painter.end();
    // The renderer smooths the edges. A drawn pixel agrees when a pixel at
    // it or next to it in the rendering has its colour (shaded) or is drawn
    // at all (thin lines, dimmed); a pixel the rendering draws solidly
    // agrees when the picture draws at it or next to it (no hidden line
    // comes back).
    auto distance = [](QRgb a, QRgb b) {
      return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
             std::abs(qBlue(a) - qBlue(b));
    };
    QRgb background = png.pixel(0, 0);
    auto near = [&](const QImage& image, int x, int y, auto&& agrees) {
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (image.valid(x + dx, y + dy) && agrees(image.pixel(x + dx, y + dy))) return true;
      return false;
    };
    int drawn = 0, differing = 0;
    for (int y = 0; y < size.height(); ++y)
      for (int x = 0; x < size.width(); ++x) {
        QRgb a = png.pixel(x, y), b = back.pixel(x, y);
        if (a != background) {
          ++drawn;
          differing += !near(back, x, y, [&](QRgb c) {
            return style == ViewStyle::kShaded ? distance(c, a) <= 60
                                               : distance(c, background) > 60;
          });
        }
        if (distance(b, background) > 200)
          differing += !near(png, x, y, [&](QRgb c) { return c != background; });
      }
    EXPECT_LT(differing, drawn / 20) << differing << " of " << drawn << " drawn pixels differ";
  }
}

TEST_F(OutputTest, NothingToDrawIsAnError) {
  ReleaseChart(&chart);
  QByteArray bytes;
  std::string error;
  EXPECT_FALSE(EncodeChartPicture(CurrentChartScene(chart), QSize(10, 10), PictureFormat::kPng,
                                  &bytes, &error));
  EXPECT_FALSE(error.empty());
  Rebuild(kWave);
  EXPECT_FALSE(EncodeChartPicture(CurrentChartScene(chart), QSize(kMaxPictureSide + 1, 10),
                                  PictureFormat::kPng, &bytes, &error));
}

}  // namespace
}  // namespace qurve::output
