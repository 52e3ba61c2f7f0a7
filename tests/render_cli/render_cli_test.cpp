// qurve-render end to end: the binary run as a user would run it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QSet>
#include <QXmlStreamReader>
#include <algorithm>
#include <array>
#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli_run.h"
#include "tests/support/temp_folder.h"
#include "tests/support/video_decoder.h"

namespace {

namespace fs = std::filesystem;

using qurve::test::Outcome;

class RenderCli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = qurve::test::MakeTempFolder("qurve-render-test");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { qurve::test::RemoveTempFolder(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
    return Path(name);
  }
  static std::string Read(const std::string& path) { return qurve::test::ReadAll(path); }
  // Runs qurve-render with the arguments (shell words) in the test folder.
  Outcome Run(const std::string& args) const { return qurve::test::RunRender(dir_, args); }

  fs::path dir_;
};

TEST_F(RenderCli, BridgeVerticesOnStandardOutput) {
  Outcome o = Run("--sample bridge --vertices -");
  ASSERT_EQ(o.status, 0) << o.err;
  std::istringstream lines(o.out);
  std::string line, first;
  int count = 0;
  while (std::getline(lines, line)) {
    if (count++ == 0) first = line;
  }
  EXPECT_EQ(count, 4096);
  EXPECT_EQ(first, "-1280 -1280 34");
}

TEST_F(RenderCli, ReportsErrorsWithPositionAndWritesNothing) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // Every line-end style is read as CR LF; the column is that of the last
  // character before the error position.
  const Case cases[] = {
      {"a = 1;\nz = (p;\n", "f.fun:2:7: compilation error: ')' expected\n"},
      {"a = 1;\r\nz = (p;\r\n", "f.fun:2:7: compilation error: ')' expected\n"},
      {"a = 1;\rz = (p;\r", "f.fun:2:7: compilation error: ')' expected\n"},
      // An execution error names where the run stopped: the operation, and
      // the vertex (rows of q, points of p) or the setup part; at a vertex,
      // how to leave such points out.
      {"z = sqrt(-1);\n",
       "f.fun: execution error in line 1, column 5 (sqrt) at p = -10, q = -10, t = 0: Negative "
       "value (--holes draws the surface with the undefined points left out)\n"},
      {"pmin = 0; pmax = 2; pgran = 3; qmin = 0; qmax = 2; qgran = 3;\nmain\nz = 1 / (q - 1) + "
       "p;\n",
       "f.fun: execution error in line 3, column 7 (/) at p = 0, q = 1, t = 0: Division by zero "
       "(--holes draws the surface with the undefined points left out)\n"},
      {"a = sqrt(-1);\nmain\nz = a;\n",
       "f.fun: execution error in line 1, column 5 (sqrt) in the setup part: Negative value\n"},
  };
  for (const Case& c : cases) {
    Write("f.fun", c.text);
    Outcome o = Run("f.fun -o out.png --vertices v.txt");
    EXPECT_EQ(o.status, 1) << c.text;
    EXPECT_EQ(o.err, c.expected);
    EXPECT_FALSE(fs::exists(Path("out.png")));
    EXPECT_FALSE(fs::exists(Path("v.txt")));
  }
  Write("f.fun", "z = sqrt(-1);\n");
  EXPECT_EQ(Run("--friendly f.fun --vertices -").status, 0);
}

// --check: one warning for each trap, at its line and column, and the
// exit status of a text that compiles; a compilation error as without it.
TEST_F(RenderCli, CheckPrintsTheWarningsWithTheirPlaces) {
  const std::pair<const char*, const char*> cases[] = {
      {"a = 1;\nz = -p + 5;\n", "f.fun:2:5: warning: This minus negates all of 'p + 5'"},
      {"Z = p;\n", "f.fun:1:1: warning: 'Z' is a new variable, not the variable z"},
      {"z = k * p;\n", "f.fun:1:5: warning: 'k' may be read before any assignment"},
      {"a = p;\n", "f.fun:1:1: warning: The program never assigns z"},
      {"x = p; y = q;\n", "f.fun:1:1: warning: The program never assigns z"},
  };
  for (const auto& [text, expected] : cases) {
    Write("f.fun", text);
    Outcome o = Run("f.fun --check");
    EXPECT_EQ(o.status, 0) << text;
    EXPECT_EQ(o.err.rfind(expected, 0), 0u) << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
  }
  // Exponents and unknown functions do not compile: the warning says why.
  Write("f.fun", "z = 1e-3 * p;\nz = pow(p, 2);\n");
  Outcome o = Run("f.fun --check");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err,
            "f.fun:1:5: warning: The language has no exponent notation: write 0.001 for 1e-3\n"
            "f.fun:1:6: compilation error: Operator expected\n"
            "f.fun:2:5: warning: 'pow' is not a function: the functions are abs, sin, cos, atan, "
            "log, ln, lg, sqrt, frac and exp; for a power write a ^ b\n");
  Write("f.fun", "z = p * q;\n");
  o = Run("f.fun --check --vertices v.txt");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_TRUE(fs::exists(Path("v.txt")));
}

TEST_F(RenderCli, UsageAndFileErrorsExitWithTwo) {
  const char* cases[] = {"missing.fun", "", "--sample pyramid", "--size 0x10 --sample atan",
                         "--buffers 1,2,3 --sample atan", "--colors 00GG00,0,0 --sample atan",
                         "--sample atan extra.fun", "--frobnicate x.fun", "--listing --sample atan",
                         // nothing to write, or no format for it
                         "--sample atan", "--sample atan -o out.bmp", "--sample atan -o out",
                         "--sample atan --frames 0:3", "--sample atan -o a.svg --frames 0:3",
                         "--sample atan -o a.gif --frames 3:2", "--style glossy --sample atan",
                         "--colour-map rainbow --sample atan", "--proportions cube --sample atan",
                         "--box-height 3 --sample atan -o b.png"};
  for (const char* args : cases) {
    Outcome o = Run(args);
    EXPECT_EQ(o.status, 2) << args;
    EXPECT_FALSE(o.err.empty());
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << "one line: " << o.err;
  }
  EXPECT_NE(Run("missing.fun -o out.png").err.find("missing.fun: No such file or directory"),
            std::string::npos);
  Outcome o = Run("--sample atan -o no/such/dir/out.png");
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("no/such/dir/out.png"), std::string::npos);
}

TEST_F(RenderCli, PngShowsTheThreeColoursAtTheClientSize) {
  Write("f.fun", "z = p * q / 20;\n");
  Outcome o = Run("f.fun -o out.png --size 401x300 --colours 102030,FFFFFF,FF0000");
  ASSERT_EQ(o.status, 0) << o.err;
  QImage image(QString::fromStdString(Path("out.png")));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.width(), 401);
  EXPECT_EQ(image.height(), 300);
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
  EXPECT_EQ(colours, (QSet<QRgb>{qRgb(0x10, 0x20, 0x30), qRgb(255, 255, 255), qRgb(255, 0, 0)}));
}

// Both spellings of the colour options are taken; the usage and the manual
// name one of each, and the usage names where the manual is.
TEST_F(RenderCli, ColourOptionsInBothSpellingsOneDocumented) {
  const std::string common = "--sample atan --size 80x60 --style shaded ";
  ASSERT_EQ(Run(common + "--colours 102030,FFFFFF,FF0000 --colour-map configured -o a.png").status,
            0);
  ASSERT_EQ(Run(common + "--colors=102030,FFFFFF,FF0000 --color-map=configured -o b.png").status,
            0);
  EXPECT_EQ(Read(Path("a.png")), Read(Path("b.png")));
  EXPECT_NE(Read(Path("a.png")),
            (Run(common + "--colour-map configured -o c.png"), Read(Path("c.png"))));

  Outcome help = Run("--help");
  ASSERT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("\n  --colours BG,GRID,WIRE"), std::string::npos);
  EXPECT_NE(help.out.find("\n  --colour-map MAP"), std::string::npos);
  EXPECT_EQ(help.out.find("\n  --colors"), std::string::npos);
  EXPECT_EQ(help.out.find("\n  --color-map"), std::string::npos);
  EXPECT_NE(help.out.find(QURVE_SOURCE_MANUAL), std::string::npos) << help.out;
  EXPECT_NE(Run("--colors 1,2 --sample atan").err.find("--colours"), std::string::npos);
}

// Every option the usage lists is explained in the manual's part about
// qurve-render, so a new option without help fails here.
TEST_F(RenderCli, ManualExplainsEveryOption) {
  std::string manual = Read(QURVE_SOURCE_MANUAL);
  size_t start = manual.find("<a name=\"render\"></a>");
  ASSERT_NE(start, std::string::npos);
  std::string section = manual.substr(start, manual.find("<h2", start) - start);
  std::istringstream usage(Run("--help").out);
  std::vector<std::string> missing;
  for (std::string line; std::getline(usage, line);) {
    // The option lines: "  -o, --output OUT ...", "  --alpha N --beta N ..."
    if (line.rfind("  -", 0) != 0) continue;
    std::istringstream words(line);
    for (std::string word; words >> word && word[0] == '-';) {
      if (word.back() == ',') word.pop_back();
      if (section.find(word) == std::string::npos) missing.push_back(word);
      words >> std::ws;
      if (words.peek() != '-') words >> word;  // the option's value
    }
  }
  EXPECT_TRUE(missing.empty()) << "not in the manual: " << ::testing::PrintToString(missing);
}

// The extension of -o chooses the format; --size applies to every one.
TEST_F(RenderCli, WritesEveryFormatByItsExtension) {
  Write("wave.fun", "tmax = 40; z = sin(sqrt(p * p + q * q) - t / 4) * 2;\n");
  Outcome o = Run("wave.fun -o wave.gif --frames 0:30 --size 120x90");
  ASSERT_EQ(o.status, 0) << o.err;
  QImageReader gif(QString::fromStdString(Path("wave.gif")));
  EXPECT_EQ(gif.imageCount(), 31);
  EXPECT_EQ(gif.size(), QSize(120, 90));
  EXPECT_EQ(gif.read().size(), QSize(120, 90));
  EXPECT_EQ(gif.loopCount(), -1);       // for ever
  EXPECT_EQ(gif.nextImageDelay(), 40);  // 25 frames a second by default

  // Without --frames a GIF holds every step from 0 to tmax.
  ASSERT_EQ(Run("wave.fun -o all.GIF --size 40x30").status, 0);
  EXPECT_EQ(QImageReader(QString::fromStdString(Path("all.GIF"))).imageCount(), 41);

  ASSERT_EQ(Run("wave.fun -o wave.svg --size 300x200").status, 0);
  QXmlStreamReader svg(QByteArray::fromStdString(Read(Path("wave.svg"))));
  ASSERT_EQ(svg.readNextStartElement(), true);
  EXPECT_EQ(svg.name().toString(), "svg");
  EXPECT_EQ(svg.attributes().value("viewBox").toString(), "0 0 300 200");
  int paths = 0;
  while (!svg.atEnd())
    paths +=
        svg.readNext() == QXmlStreamReader::StartElement && svg.name() == QLatin1String("path");
  EXPECT_FALSE(svg.hasError()) << svg.errorString().toStdString();
  EXPECT_GT(paths, 22);

  ASSERT_EQ(Run("wave.fun -o wave.pdf").status, 0);
  EXPECT_EQ(Read(Path("wave.pdf")).substr(0, 5), "%PDF-");

  ASSERT_EQ(Run("wave.fun -o frame.png --frames 2:3 --size 50x40").status, 0);
  EXPECT_EQ(QImage(QString::fromStdString(Path("frame-002.png"))).size(), QSize(50, 40));
  EXPECT_TRUE(fs::exists(Path("frame-003.png")));
  EXPECT_FALSE(fs::exists(Path("frame.png")));
}

// Videos by their extension at the frame rate asked, turntables with and
// without time, and GIF delays that follow the frame rate; read back with
// the libraries that wrote them.
TEST_F(RenderCli, VideosTurntablesAndFrameRates) {
  Write("wave.fun", "tmax = 40; z = sin(sqrt(p * p + q * q) - t / 4) * 2;\n");
  struct Case {
    const char* args;
    const char* file;
    const char* codec;
    QSize size;
    int fps;
    size_t frames;
  };
  const Case cases[] = {
      {"wave.fun -o w.mp4 --style shaded --size 161x121", "w.mp4", "h264", QSize(162, 122), 25, 41},
      {"wave.fun -o w.webm --frames 3:12 --fps 10 --size 160x120", "w.webm", "vp9", QSize(160, 120),
       10, 10},
      {"--sample sine3d -o turn.mp4 --turn 12 --fps 30 --size 160x120", "turn.mp4", "h264",
       QSize(160, 120), 30, 12},
      {"wave.fun -o both.mp4 --turn 50 --frames 0:9 --size 160x120", "both.mp4", "h264",
       QSize(160, 120), 25, 50},
  };
  for (const Case& c : cases) {
    Outcome o = Run(c.args);
    ASSERT_EQ(o.status, 0) << c.args << ": " << o.err;
    EXPECT_EQ(o.err.find("frame"), std::string::npos) << "no progress line in a file: " << o.err;
    qurve::test_support::DecodedVideo video = qurve::test_support::DecodeVideo(Path(c.file));
    ASSERT_TRUE(video.error.empty()) << c.args << ": " << video.error;
    EXPECT_EQ(video.codec, c.codec) << c.args;
    EXPECT_EQ(video.size, c.size) << c.args;
    EXPECT_EQ(video.fpsNumerator, c.fps) << c.args;
    EXPECT_EQ(video.frames.size(), c.frames) << c.args;
  }
  // A turntable's frames at a time step: numbered PNGs, frame k at alpha +
  // k/N of a turn, each the still picture of that view.
  ASSERT_EQ(Run("wave.fun -o t.png --turn 4 --time 7 --alpha 100 --size 90x60").status, 0);
  for (int k = 0; k < 4; ++k) {
    std::string still = "s" + std::to_string(k) + ".png";
    ASSERT_EQ(Run("wave.fun -o " + still + " --time 7 --size 90x60 --alpha " +
                  std::to_string(100 + 256 * k))
                  .status,
              0);
    EXPECT_EQ(QImage(QString::fromStdString(Path("t-00" + std::to_string(k) + ".png")))
                  .convertToFormat(QImage::Format_RGB32),
              QImage(QString::fromStdString(Path(still))).convertToFormat(QImage::Format_RGB32))
        << "frame " << k;
  }
  EXPECT_FALSE(fs::exists(Path("t-004.png")));

  ASSERT_EQ(Run("wave.fun -o slow.gif --fps 4 --frames 0:2 --size 40x30").status, 0);
  QImageReader slow(QString::fromStdString(Path("slow.gif")));
  slow.read();
  EXPECT_EQ(slow.nextImageDelay(), 250);
}

// A chart without time makes no animation over time: a clear message, and
// no one-frame file. A turn, or frames asked for by number, still do.
TEST_F(RenderCli, NoTimeNoTurnIsRefused) {
  for (const char* out : {"a.gif", "a.mp4", "a.webm"}) {
    Outcome o = Run(std::string("--sample atan -o ") + out);
    EXPECT_EQ(o.status, 2) << out;
    EXPECT_NE(o.err.find("no time steps (tmax = 0)"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("--turn N"), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(Path(out)));
  }
  EXPECT_EQ(Run("--sample atan -o a.gif --turn 3 --size 40x30").status, 0);
  EXPECT_EQ(QImageReader(QString::fromStdString(Path("a.gif"))).imageCount(), 3);
  for (const char* args : {"--sample atan -o a.mp4 --turn 1", "--sample atan -o a.mp4 --fps 0",
                           "--sample atan -o a.mp4 --fps 121", "--sample atan -o a.gif --fps 60",
                           "--sample atan -o a.svg --turn 8", "--sample atan -o - --turn 8"}) {
    Outcome o = Run(args);
    EXPECT_EQ(o.status, 2) << args;
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << "one line: " << o.err;
  }
}

// On a terminal a progress line on standard error, rewritten in place and
// ended once the file is written.
TEST_F(RenderCli, ProgressLineOnATerminal) {
  Write("wave.fun", "tmax = 40; z = sin(sqrt(p * p + q * q) - t / 4) * 2;\n");
  // script(1) runs the command on a terminal of its own and logs what it shows
  const std::string command = "'" QURVE_RENDER_BIN "' wave.fun -o w.gif --size 40x30";
  std::string log = Path("typescript");
  std::string cmd =
      "cd '" + dir_.string() + "' && script -qec \"" + command + "\" '" + log + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::string shown = Read(log);
  EXPECT_NE(shown.find("\rqurve-render: w.gif: frame 41 of 41 (100%)"), std::string::npos) << shown;
  EXPECT_TRUE(fs::exists(Path("w.gif")));
}

TEST_F(RenderCli, AnimationStopsAtAnErrorWithItsTime) {
  Write("f.fun", "tmax = 9; z = sqrt(5.5 - t);\n");
  Outcome o = Run("f.fun -o f.gif --vertices v.txt");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "f.fun: execution error at t = 6: Negative value\n");
  EXPECT_FALSE(fs::exists(Path("f.gif")));
  EXPECT_FALSE(fs::exists(Path("v.txt")));
  o = Run("f.fun -o f.gif --frames 0:10");
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("tmax = 9"), std::string::npos) << o.err;
}

// --points: the same vertices as --vertices, in the formula's units.
TEST_F(RenderCli, PointsInTheFormulasUnits) {
  Write("f.fun",
        "pgran = 3; qgran = 2; pmin = -1; pmax = 1; qmin = 0; qmax = 5;\n"
        "xmid = 0.5; x = p * 3; z = q / 4;\n");
  Outcome o = Run("f.fun --points - --vertices v.txt");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out,
            "-1 0 -3 0 0 1\n-0 0 -0 0 0 1\n1 0 3 0 0 1\n"
            "-1 5 -3 5 1.25 1\n-0 5 -0 5 1.25 1\n1 5 3 5 1.25 1\n");
  EXPECT_EQ(Read(Path("v.txt")).substr(0, 13), "-448 0 0\n-64 ");
}

// --points gives every double with the digits it needs to be read back
// exactly: the values the test computes the walk's way (accumulated steps,
// rounding toward minus infinity, the double below) come back bit for bit,
// and a point left out reads nan.
TEST_F(RenderCli, PointsReadBackExactly) {
  Write("f.fun", "pgran = 7; qgran = 3;\nz = p / 3 + q * q; if (p > 9) z = sqrt(-1);\n");
  Outcome o = Run("f.fun --holes --points -");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.err.find("3 of 21 points left out"), std::string::npos) << o.err;
  // the values the walk's way, then read in the usual rounding
  std::vector<std::array<double, 5>> expected;
  std::fesetround(FE_DOWNWARD);
  const long double step = 20.0L / 6, qStep = 20.0L / 2;
  long double q = -10;
  for (int j = 0; j < 3; ++j, q += qStep) {
    long double p = -10;
    for (int i = 0; i < 7; ++i, p += step)
      expected.push_back({double(p), double(q), double(p), double(q), double(p / 3 + q * q)});
  }
  std::fesetround(FE_TONEAREST);
  std::istringstream lines(o.out);
  for (size_t n = 0; n < expected.size(); ++n) {
    std::string line, w[5];
    ASSERT_TRUE(std::getline(lines, line));
    std::istringstream words(line);
    for (std::string& word : w) words >> word;
    for (int k = 0; k < 5; ++k) {
      if (k >= 2 && n % 7 == 6) {  // p > 9: left out
        EXPECT_EQ(w[k], "nan") << line;
        continue;
      }
      EXPECT_EQ(std::strtod(w[k].c_str(), nullptr), expected[n][k]) << line << " column " << k;
    }
  }
}

// Without a display: the shaded style with its colour bar and values, fitted.
// Many colours (cells lit and coloured by height), the client size, and a
// picture that differs from the wire net's.
TEST_F(RenderCli, ShadedPictureWithoutADisplay) {
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  ::unsetenv("QT_QPA_PLATFORM");
  Outcome shaded =
      Run("--style shaded --fit --axis-values --sample sine3d -o s.png --size 401x300");
  ASSERT_EQ(shaded.status, 0) << shaded.err;
  QImage image(QString::fromStdString(Path("s.png")));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSize(401, 300));
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
  EXPECT_GT(colours.size(), 200);
  ASSERT_EQ(Run("--style hidden --sample sine3d -o h.png").status, 0);
  ASSERT_EQ(Run("--sample sine3d -o w.png").status, 0);
  EXPECT_NE(QImage(QString::fromStdString(Path("h.png"))),
            QImage(QString::fromStdString(Path("w.png"))));
  Outcome box =
      Run("--proportions box --fit --axis-values --style shaded --sample sine3d -o b.png --size "
          "401x300");
  ASSERT_EQ(box.status, 0) << box.err;
  EXPECT_NE(QImage(QString::fromStdString(Path("b.png"))), image);
}

// Heights of a hundred million in the box: the z axis and the colour bar
// read in units of 10^8, and their names say so on the picture (they used
// to be the labels that gave way to a value beside them, leaving 1.0 to
// stand for 100,000,000).
TEST_F(RenderCli, BoxNamesItsPowerOfTen) {
  Write("huge.fun", "z = 1000000 * p * q;\n");
  Outcome r = Run("huge.fun --proportions box --style shaded -o huge.svg");
  ASSERT_EQ(r.status, 0) << r.err;
  const QString svg = QString::fromStdString(Read(Path("huge.svg")));
  EXPECT_TRUE(svg.contains(QString::fromUtf8("z  \u00d710^8"))) << svg.toStdString();
  EXPECT_EQ(svg.count(QString::fromUtf8("\u00d710^8")), 2);
}

// A height too large to store lands at the lower end of the coordinates'
// range, next to ordinary ones: every style and every picture format is
// drawn from such a surface (the sanitized build checks the arithmetic).
TEST_F(RenderCli, CoordinatesAtTheEndOfTheRangeInEveryStyleAndFormat) {
  Write("ub.fun", "main\nz = pmin = 0 ^ 0;\n");
  for (const char* style : {"wire", "hidden", "shaded"})
    for (const char* out : {"u.png", "u.svg", "u.pdf", "u.gif --turn 2"}) {
      const std::string args =
          std::string("ub.fun --size 120x90 --fit --axis-values --style ") + style + " -o " + out;
      Outcome o = Run(args);
      EXPECT_EQ(o.status, 0) << args << "\n" << o.err;
    }
}

TEST_F(RenderCli, TimeStepIsClampedToTheTimeLength) {
  Write("t.fun", "tmax = 5; main; z = t;");
  Outcome o = Run("t.fun --time 9 --vertices -");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out.substr(0, o.out.find('\n')), "-1280 -1280 640");
  o = Run("--time -4 --vertices - - < t.fun");  // standard input
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out.substr(0, o.out.find('\n')), "-1280 -1280 0");
}

TEST_F(RenderCli, ListingPrintsTheCompiledProgram) {
  Write("f.fun", "z = 2;\n");
  Outcome o = Run("--listing f.fun");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("store z"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("end"), std::string::npos);
}

}  // namespace

namespace {

// A runaway formula is cancelled at the deadline and reported like any
// execution error; nothing is written.
TEST_F(RenderCli, TimeoutCancelsARunawayFormula) {
  Write("loop.fun", "while (1) k = 1;\r\n");
  Outcome o = Run("--timeout 0.3 loop.fun -o out.png");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "loop.fun: execution error: Evaluation cancelled\n");
  EXPECT_FALSE(fs::exists(Path("out.png")));

  EXPECT_EQ(Run("--timeout 0 loop.fun").status, 2);
  EXPECT_EQ(Run("--timeout 5 --sample bridge --vertices -").status, 0);
}

}  // namespace

// Every installed example compiles, runs to its last time step and draws a
// wire net: the folder holds at least a dozen, each opened with a comment.
TEST_F(RenderCli, EveryExampleRendersWithoutError) {
  std::vector<fs::path> examples;
  for (const auto& entry : fs::directory_iterator(QURVE_EXAMPLES_DIR))
    if (entry.path().extension() == ".fun") examples.push_back(entry.path());
  std::sort(examples.begin(), examples.end());
  EXPECT_GE(examples.size(), 12u);
  for (const fs::path& example : examples) {
    SCOPED_TRACE(example.filename().string());
    EXPECT_EQ(Read(example.string()).rfind('#', 0), 0u) << "starts with a comment";
    Outcome r = Run("--timeout 30 --time 100000 -o out.png '" + example.string() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    QImage image(QString::fromStdString(Path("out.png")));
    ASSERT_FALSE(image.isNull());
    int wire = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y) == QColor(0x00, 0xFF, 0x00)) ++wire;
    EXPECT_GT(wire, 2000) << "the surface is drawn";
  }
}
