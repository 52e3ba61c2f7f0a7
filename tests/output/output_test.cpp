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
#include <climits>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "runtime/status.h"
#include "config/settings.h"
#include "evaluation/pipeline.h"
#include "output/animation.h"
#include "output/chart_picture.h"
#include "output/gif_encoder.h"
#include "output/picture_file.h"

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
    ResetAllSettings();
    configBlock.palette[kBackground] = {0x30, 0x20, 0x10, 0};
    configBlock.palette[kGrid] = {0xFF, 0xFF, 0xFF, 0};
    configBlock.palette[kWire] = {0x00, 0x00, 0xFF, 0};
    dir_ = fs::temp_directory_path() /
           ("qurve-output-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override {
    fs::remove_all(dir_);
    ReleaseChart();
    ResetAllSettings();
  }
  void Rebuild(const char* text) {
    RebuildResult r = RebuildChart(text);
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
  // What a time step draws at this size.
  static QImage PictureAt(int32_t step, QSize size) {
    EXPECT_EQ(EvaluateTimeStep(step), kOk);
    return ChartPicture(CurrentChartScene(), size);
  }
  static AnimationHooks Hooks() { return {EvaluateTimeStep, CurrentChartScene, {}}; }

  fs::path dir_;
};

int NearestIndex(QRgb c) {
  QList<QRgb> palette = PaletteColours();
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
  AnimationSpec spec{size, 1, 6, PictureFormat::kGif, 7};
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
  QList<QRgb> palette = PaletteColours();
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

  for (int k = 0; k < gif->ImageCount; ++k) {
    GraphicsControlBlock control;
    ASSERT_EQ(DGifSavedExtensionToGCB(gif, k, &control), GIF_OK);
    EXPECT_EQ(control.DelayTime, 7);
    const SavedImage& frame = gif->SavedImages[k];
    ASSERT_EQ(frame.ImageDesc.Width, size.width());
    ASSERT_EQ(frame.ImageDesc.Height, size.height());
    QImage expected = PictureAt(1 + k, size);
    int differing = 0;
    for (int y = 0; y < size.height(); ++y)
      for (int x = 0; x < size.width(); ++x)
        differing += frame.RasterBits[y * size.width() + x] != expected.pixelIndex(x, y);
    EXPECT_EQ(differing, 0) << "frame " << k;
  }
  // The steps differ: this is an animation, not one frame repeated.
  EXPECT_NE(std::memcmp(gif->SavedImages[0].RasterBits, gif->SavedImages[1].RasterBits,
                        size_t(size.width()) * size.height()),
            0);
  DGifCloseFile(gif, &error);
}

TEST_F(OutputTest, FailedOrCancelledAnimationLeavesTheFolderAsItWas) {
  // sqrt(3.5 - t) fails at t = 4: the error and its t, and no file.
  Rebuild("tmax = 6; z = sqrt(3.5 - t);");
  std::ofstream(Path("wave-001.png")) << "older";
  for (PictureFormat format : {PictureFormat::kGif, PictureFormat::kPng}) {
    AnimationSpec spec{QSize(64, 48), 0, 6, format, 3};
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
  AnimationResult r =
      ExportAnimation(Path("wave.png"), {QSize(64, 48), 0, 6, PictureFormat::kPng, 3}, hooks);
  EXPECT_EQ(r.outcome, AnimationOutcome::kCancelled);
  EXPECT_EQ(Folder(), std::set<std::string>{"wave-001.png"});
  EXPECT_EQ(Read(Path("wave-001.png")), "older");
}

TEST_F(OutputTest, NumberedPngsOnePerStep) {
  Rebuild(kWave);
  AnimationResult r =
      ExportAnimation(Path("wave.png"), {QSize(90, 70), 4, 6, PictureFormat::kPng, 3}, Hooks());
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

// The SVG is the same scene as vectors: it parses, has one path per shape
// that shows, and rendered back it looks like the picture.
TEST_F(OutputTest, SvgIsTheSceneAsPaths) {
  Rebuild(kWave);
  const QSize size(240, 180);
  QByteArray svg;
  std::string error;
  ASSERT_TRUE(EncodeChartPicture(CurrentChartScene(), size, PictureFormat::kSvg, &svg, &error))
      << error;
  QXmlStreamReader xml(svg);
  int paths = 0;
  while (!xml.atEnd()) {
    if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("path"))
      ++paths;
  }
  ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  VectorScene scene = ChartVectorScene(CurrentChartScene(), size);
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
  QImage png = ChartPicture(CurrentChartScene(), size);
  QImage smooth(size, QImage::Format_Indexed8);
  smooth.setColorTable(PaletteColours());
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x) smooth.setPixel(x, y, NearestIndex(back.pixel(x, y)));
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
  ASSERT_TRUE(
      EncodeChartPicture(CurrentChartScene(), QSize(300, 200), PictureFormat::kPdf, &pdf, &error))
      << error;
  EXPECT_TRUE(pdf.startsWith("%PDF-"));
  EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page "), 1) << pdf.left(2000).data();
}

// A point behind the eye projects far outside the frame; the vector files
// carry only what lies within a pixel of the picture, and a shape that
// misses the picture altogether is left out.
TEST_F(OutputTest, VectorShapesAreClippedToThePicture) {
  VectorScene scene{QSize(100, 80), qRgb(0, 0, 0), {}};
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

TEST_F(OutputTest, NothingToDrawIsAnError) {
  ReleaseChart();
  QByteArray bytes;
  std::string error;
  EXPECT_FALSE(
      EncodeChartPicture(CurrentChartScene(), QSize(10, 10), PictureFormat::kPng, &bytes, &error));
  EXPECT_FALSE(error.empty());
  Rebuild(kWave);
  EXPECT_FALSE(EncodeChartPicture(CurrentChartScene(), QSize(kMaxPictureSide + 1, 10),
                                  PictureFormat::kPng, &bytes, &error));
}

}  // namespace
}  // namespace qurve::output
