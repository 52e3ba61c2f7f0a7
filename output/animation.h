// Animations out: the chart over a range of time steps, turning through a
// full turn of the view, or both at once, as one animated GIF, one MP4 or
// WebM video, or numbered PNG files. A GIF or a video is encoded on a
// thread of its own while the next frame is evaluated and drawn; every file
// is written only when all frames succeeded, so a cancelled or failed export
// leaves the folder as it was.
#pragma once

#include <QSize>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "io/file_io.h"
#include "output/picture_file.h"
#include "render/scene.h"

namespace qurve::output {

constexpr int kDefaultFps = 25;
constexpr int kMaxFps = 120;
// GIF counts its delays in hundredths of a second and viewers slow down
// anything under 2 of them.
constexpr int kMaxGifFps = 50;
// A turn in more frames than the angle has units (1024) repeats pictures;
// the limit only keeps a typing slip from asking for hours of frames.
constexpr int32_t kMaxTurnFrames = 100000;

struct AnimationSpec {
  QSize size;         // client size of every frame
  int32_t first = 0;  // time steps first..last, each exactly what a time step draws
  int32_t last = 0;
  PictureFormat format = PictureFormat::kGif;  // kGif, kMp4, kWebm, or kPng for numbered files
  int fps = kDefaultFps;                       // frames a second (GIF: at most kMaxGifFps)
  PictureLook look;                            // how every frame shows the chart
  io::WriteRules writeRules;                   // how the files are written
  // With turnFrames > 0 the view's alpha turns a full turn in that many
  // frames (frame k at the scene's alpha + k/turnFrames of a turn), and the
  // animation has that many frames. With stepTime the frames step through
  // first..last (starting again at first after last); without, every frame
  // shows step first.
  int32_t turnFrames = 0;
  bool stepTime = true;
};

struct AnimationHooks {
  // Evaluates the chart at t = step; returns kOk or the error code.
  std::function<int(int32_t step)> evaluate;
  // The scene to draw once a step is evaluated.
  std::function<ChartScene()> scene;
  // Called after every frame with the frames done and the total; false
  // cancels. May be empty.
  std::function<bool(int done, int total)> progress;
};

enum class AnimationOutcome { kWritten, kCancelled, kEvaluationError, kFailed };

struct AnimationResult {
  AnimationOutcome outcome = AnimationOutcome::kWritten;
  int error = 0;                   // kEvaluationError: the formula's error code
  int32_t step = 0;                // kEvaluationError, kCancelled: the t it stopped at
  std::string message;             // kFailed: what went wrong (file name included)
  std::vector<std::string> files;  // kWritten: the files written
  int64_t bytes = 0;               // kWritten: their size in all
};

// What frame k of an animation shows: the time step and the view's turn
// from its own alpha (1/1024 of a turn).
struct AnimationFrame {
  int32_t step;
  int32_t turn;
};
int32_t AnimationFrameCount(const AnimationSpec& spec);
AnimationFrame AnimationFrameAt(const AnimationSpec& spec, int32_t k);

// The delay of frame k of a GIF at `fps`, in hundredths of a second: the
// delays add up to the frame rate's clock (25 fps: 4 each; 30 fps: 3, 4,
// 3, ...).
int GifDelay(int fps, int32_t k);

// The file of frame `number` among numbered PNGs for `path`: "wave.png"
// gives "wave-007.png" with digits = 3. Digits are those of `last`, at
// least 3. Frames over time are numbered by their time step, a turn's by
// their place in it.
std::string NumberedPath(const std::string& path, int32_t number, int32_t last);
// The numbered PNG of frame k (0 ..) of the animation `spec` for `path`.
std::string NumberedFramePath(const std::string& path, const AnimationSpec& spec, int32_t k);

// Why these settings cannot make an animation (empty when it can): a size, frame
// rate, range or turn out of bounds, or a format that holds no animation.
std::string AnimationSpecError(const AnimationSpec& spec);

// Evaluates and draws every frame in order and writes the result to `path`
// (GIF, MP4, WebM), or to the numbered paths of `path` (PNG). Stops at the
// first evaluation error, a cancel or a failure, then writes nothing.
// The chart is left at the last step evaluated: the caller shows its own
// step again. A step is evaluated only when it differs from the frame
// before's (a turn without time evaluates once).
AnimationResult ExportAnimation(const std::string& path, const AnimationSpec& spec,
                                const AnimationHooks& hooks);

}  // namespace qurve::output
