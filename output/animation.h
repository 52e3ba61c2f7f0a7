// Animations out: the chart at every time step of a range, as one animated
// GIF or as numbered PNG files. The frames are encoded in memory while the
// steps are evaluated and written only when all of them succeeded, so a
// cancelled or failed export leaves the folder as it was.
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

struct AnimationSpec {
  QSize size;         // client size of every frame
  int32_t first = 0;  // time steps first..last, each exactly what a time step draws
  int32_t last = 0;
  PictureFormat format = PictureFormat::kGif;  // kGif, or kPng for numbered files
  int delay = 3;                               // GIF: hundredths of a second per frame
  PictureLook look;                            // how every frame shows the chart
  io::WriteRules writeRules;                   // how the files are written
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
};

// The file of step `step` among numbered PNGs for `path`: "wave.png" gives
// "wave-007.png" with digits = 3. Digits are those of the last step, at
// least 3.
std::string NumberedPath(const std::string& path, int32_t step, int32_t last);

// Evaluates and draws every step from first to last in order and writes the
// result to `path` (GIF), or to the numbered paths of `path` (PNG). Stops at
// the first evaluation error, a cancel or a failure, then writes nothing.
// The chart is left at the last step evaluated: the caller shows its own
// step again.
AnimationResult ExportAnimation(const std::string& path, const AnimationSpec& spec,
                                const AnimationHooks& hooks);

}  // namespace qurve::output
