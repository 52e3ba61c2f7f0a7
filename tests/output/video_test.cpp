// Videos, frame rates and turntables: every video is decoded again with the
// libraries that wrote it and compared with the pictures a time step (and a
// turn of the view) draws.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "evaluation/pipeline.h"
#include "output/animation.h"
#include "output/chart_picture.h"
#include "output/video_encoder.h"
#include "runtime/status.h"
#include "tests/support/temp_folder.h"
#include "tests/support/video_decoder.h"

namespace qurve::output {
namespace {

namespace fs = std::filesystem;
using test_support::DecodedVideo;
using test_support::DecodeVideo;
using test_support::Psnr;
using test_support::ToRgb;
using test_support::ToVideoColours;
using test_support::YuvPicture;
using test_support::YuvPsnr;

constexpr char kWave[] =
    "pgran = 40; qgran = 40; tmax = 8;\r\nz = sin(sqrt(p * p + q * q) - t) * 2;";

class VideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = qurve::test::MakeTempFolder("qurve-video-test");
    ASSERT_FALSE(dir_.empty());
    RebuildResult r = RebuildChart(&chart, kWave);
    ASSERT_EQ(r.error, kOk) << ErrorMessage(r.error);
  }
  void TearDown() override { qurve::test::RemoveTempFolder(dir_); }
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
  // The shaded style (no colour bar: its texts need fonts).
  static PictureLook Shaded() {
    PictureLook look;
    look.style.style = ViewStyle::kShaded;
    look.style.colourBar = false;
    return look;
  }
  // What a time step draws, turned by `turn` units of alpha.
  QImage PictureAt(int32_t step, QSize size, const PictureLook& look, int32_t turn = 0) {
    EXPECT_EQ(EvaluateTimeStep(&chart, step), kOk);
    ChartScene scene = CurrentChartScene(chart);
    scene.alpha += turn;
    return ChartPicture(scene, look, size);
  }
  AnimationHooks Hooks() {
    return {[this](int32_t step) { return EvaluateTimeStep(&chart, step); },
            [this] { return CurrentChartScene(chart); },
            {}};
  }
  AnimationSpec Spec(PictureFormat format, QSize size, int32_t first, int32_t last) const {
    AnimationSpec spec;
    spec.size = size;
    spec.first = first;
    spec.last = last;
    spec.format = format;
    spec.look = Shaded();
    return spec;
  }

  fs::path dir_;
  Chart chart;
};

// Frame k of the video shows `picture`: its planes within 35 dB of the
// picture's own in the video's colours (what the encoder lost), in RGB no
// further off than those colours themselves are (less 1 dB), and clearly
// nearer to it than to `other`, a picture of another frame.
void ExpectFrameShows(const DecodedVideo& video, int k, const QImage& picture,
                      const QImage& other) {
  SCOPED_TRACE("frame " + std::to_string(k));
  ASSERT_LT(size_t(k), video.yuv.size());
  const YuvPicture expected = ToVideoColours(picture, video.size);
  const double planes = YuvPsnr(expected, video.yuv[k], picture.size());
  EXPECT_GE(planes, 35.0);
  EXPECT_GE(Psnr(picture, video.frames[k]), Psnr(picture, ToRgb(expected)) - 1.0);
  EXPECT_GT(planes, YuvPsnr(ToVideoColours(other, video.size), video.yuv[k], picture.size()) + 3);
}

// Frame count, size and frame rate as asked, yuv420p, and the frames close
// to the pictures of their steps. H.264 needs even sides: an odd size is
// padded by a pixel (the picture itself whole); VP9 keeps it.
TEST_F(VideoTest, VideoHoldsEveryStepAtTheFrameRate) {
  struct Case {
    PictureFormat format;
    const char* name;
    const char* codec;
    QSize size, videoSize;
    int fps;
  };
  const Case cases[] = {
      {PictureFormat::kMp4, "wave.mp4", "h264", QSize(320, 240), QSize(320, 240), 25},
      {PictureFormat::kMp4, "odd.mp4", "h264", QSize(201, 151), QSize(202, 152), 12},
      {PictureFormat::kWebm, "wave.webm", "vp9", QSize(201, 151), QSize(201, 151), 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnimationSpec spec = Spec(c.format, c.size, 2, 8);
    spec.fps = c.fps;
    AnimationResult r = ExportAnimation(Path(c.name), spec, Hooks());
    ASSERT_EQ(r.outcome, AnimationOutcome::kWritten) << r.message;
    EXPECT_EQ(r.bytes, static_cast<int64_t>(fs::file_size(Path(c.name))));
    EXPECT_EQ(VideoSize(c.format, c.size), c.videoSize);

    DecodedVideo video = DecodeVideo(Path(c.name));
    ASSERT_TRUE(video.error.empty()) << video.error;
    EXPECT_EQ(video.codec, c.codec);
    EXPECT_EQ(video.pixelFormat, "yuv420p");
    EXPECT_EQ(video.size, c.videoSize);
    EXPECT_EQ(video.fpsNumerator, c.fps);
    EXPECT_EQ(video.fpsDenominator, 1);
    ASSERT_EQ(video.frames.size(), 7u);
    for (int k : {0, 6})
      ExpectFrameShows(video, k, PictureAt(2 + k, c.size, Shaded()),
                       PictureAt(k == 0 ? 4 : 6, c.size, Shaded()));
  }
}

// A turntable: frame k shows the view turned by k/N of a turn. Numbered PNGs
// hold exactly those pictures; the video's frames come close to them.
TEST_F(VideoTest, TurntableTurnsAFullTurnInNFrames) {
  const QSize size(320, 240);
  ASSERT_EQ(EvaluateTimeStep(&chart, 3), kOk);
  AnimationSpec spec = Spec(PictureFormat::kPng, size, 3, 3);
  spec.turnFrames = 8;
  spec.stepTime = false;
  int evaluations = 0;
  AnimationHooks hooks = Hooks();
  hooks.evaluate = [&](int32_t step) {
    ++evaluations;
    return EvaluateTimeStep(&chart, step);
  };
  AnimationResult r = ExportAnimation(Path("turn.png"), spec, hooks);
  ASSERT_EQ(r.outcome, AnimationOutcome::kWritten) << r.message;
  EXPECT_EQ(evaluations, 1);  // the surface stays; only the view turns
  ASSERT_EQ(r.files.size(), 8u);
  for (int k = 0; k < 8; ++k) {
    QImage frame(QString::fromStdString(Path(NumberedPath("turn.png", k, 7))));
    EXPECT_EQ(frame.convertToFormat(QImage::Format_RGB32),
              PictureAt(3, size, Shaded(), k * 128).convertToFormat(QImage::Format_RGB32))
        << "frame " << k;
  }

  spec.format = PictureFormat::kMp4;
  r = ExportAnimation(Path("turn.mp4"), spec, Hooks());
  ASSERT_EQ(r.outcome, AnimationOutcome::kWritten) << r.message;
  DecodedVideo video = DecodeVideo(Path("turn.mp4"));
  ASSERT_EQ(video.frames.size(), 8u);
  for (int k : {0, 3, 7})
    ExpectFrameShows(video, k, PictureAt(3, size, Shaded(), k * 128),
                     PictureAt(3, size, Shaded(), (k + 1) * 128));
}

// Time and turn at once: the steps start again after the last while the
// view goes once round; GIF delays add up to the frame rate's clock.
TEST_F(VideoTest, FramesOfTimeAndTurnAndTheirDelays) {
  AnimationSpec spec = Spec(PictureFormat::kGif, QSize(40, 30), 0, 2);
  spec.turnFrames = 4;
  EXPECT_EQ(AnimationFrameCount(spec), 4);
  const AnimationFrame expected[] = {{0, 0}, {1, 256}, {2, 512}, {0, 768}};
  for (int k = 0; k < 4; ++k) {
    AnimationFrame f = AnimationFrameAt(spec, k);
    EXPECT_EQ(f.step, expected[k].step) << k;
    EXPECT_EQ(f.turn, expected[k].turn) << k;
  }
  spec.turnFrames = 0;
  EXPECT_EQ(AnimationFrameCount(spec), 3);

  struct Delays {
    int fps;
    int first[4];
  };
  for (const Delays& d : {Delays{25, {4, 4, 4, 4}}, Delays{30, {3, 4, 3, 3}},
                          Delays{50, {2, 2, 2, 2}}, Delays{1, {100, 100, 100, 100}}}) {
    int sum = 0;
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(GifDelay(d.fps, k), d.first[k]) << d.fps << " fps, frame " << k;
      sum += d.first[k];
    }
    int total = 0;
    for (int k = 0; k < 3 * d.fps; ++k) total += GifDelay(d.fps, k);
    EXPECT_EQ(total, 300) << d.fps << " fps: three seconds";
  }
}

TEST_F(VideoTest, SpecsOutOfBoundsAreRefusedWithTheirReason) {
  struct Case {
    PictureFormat format;
    int fps;
    int32_t turn;
    const char* reason;
  };
  for (const Case& c :
       {Case{PictureFormat::kMp4, 0, 0, "frame rate"},
        Case{PictureFormat::kWebm, 121, 0, "frame rate"}, Case{PictureFormat::kGif, 60, 0, "GIF"},
        Case{PictureFormat::kMp4, 25, 1, "turn"}, Case{PictureFormat::kSvg, 25, 0, "animation"}}) {
    AnimationSpec spec = Spec(c.format, QSize(40, 30), 0, 2);
    spec.fps = c.fps;
    spec.turnFrames = c.turn;
    AnimationResult r = ExportAnimation(Path("x"), spec, Hooks());
    EXPECT_EQ(r.outcome, AnimationOutcome::kFailed);
    EXPECT_NE(r.message.find(c.reason), std::string::npos) << r.message;
  }
  EXPECT_TRUE(Folder().empty());
}

// A cancelled or failed video leaves an older file of the same name byte
// for byte, and no temporary file beside it.
TEST_F(VideoTest, CancelledVideoLeavesTheOldFile) {
  const std::string older = "an older video\n";
  for (PictureFormat format : {PictureFormat::kMp4, PictureFormat::kWebm}) {
    const std::string name = format == PictureFormat::kMp4 ? "wave.mp4" : "wave.webm";
    std::ofstream(Path(name), std::ios::binary) << older;
    AnimationHooks hooks = Hooks();
    hooks.progress = [](int done, int) { return done < 3; };
    AnimationResult r = ExportAnimation(Path(name), Spec(format, QSize(64, 48), 0, 8), hooks);
    EXPECT_EQ(r.outcome, AnimationOutcome::kCancelled);
    EXPECT_EQ(Read(Path(name)), older);

    hooks = Hooks();
    hooks.evaluate = [this](int32_t step) {
      return step == 5 ? kNegativeValue : EvaluateTimeStep(&chart, step);
    };
    r = ExportAnimation(Path(name), Spec(format, QSize(64, 48), 0, 8), hooks);
    EXPECT_EQ(r.outcome, AnimationOutcome::kEvaluationError);
    EXPECT_EQ(r.step, 5);
    EXPECT_EQ(Read(Path(name)), older);
  }
  EXPECT_EQ(Folder(), (std::set<std::string>{"wave.mp4", "wave.webm"}));
}

}  // namespace
}  // namespace qurve::output
