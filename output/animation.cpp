#include "output/animation.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "output/gif_encoder.h"
#include "output/whole_file.h"
#include "runtime/status.h"

namespace qurve::output {

std::string NumberedPath(const std::string& path, int32_t step, int32_t last) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = path.size();
  int digits = std::max(3, static_cast<int>(std::to_string(last).size()));
  char number[16];
  std::snprintf(number, sizeof number, "-%0*d", digits, step);
  std::string extension = dot < path.size() ? path.substr(dot) : std::string(".png");
  return path.substr(0, dot) + number + extension;
}

namespace {

AnimationResult Failed(const std::string& message) {
  AnimationResult r;
  r.outcome = AnimationOutcome::kFailed;
  r.message = message;
  return r;
}

AnimationResult Stopped(AnimationOutcome outcome, int error, int32_t step) {
  AnimationResult r;
  r.outcome = outcome;
  r.error = error;
  r.step = step;
  return r;
}

// Compresses the GIF's frames on a thread of its own, so that frame k is
// encoded while frame k + 1 is evaluated and drawn. A few frames wait at
// most; the first failure is kept and ends the export.
class GifPipeline {
 public:
  explicit GifPipeline(GifEncoder* gif) : gif_(gif), thread_([this] { Run(); }) {}
  // An export that ends early drops the frames still waiting.
  ~GifPipeline() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      abandoned_ = true;
    }
    Stop();
  }

  // Hands a copy of the picture over; false (with the reason) once the
  // encoder has failed.
  bool Add(const QImage& picture, std::string* error) {
    QImage own = picture.copy();
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return queue_.size() < kMaxWaiting || failed_; });
    if (failed_) {
      *error = error_;
      return false;
    }
    queue_.push_back(std::move(own));
    changed_.notify_all();
    return true;
  }
  // Waits until every frame handed over is encoded.
  bool Finish(std::string* error) {
    Stop();
    if (failed_) *error = error_;
    return !failed_;
  }

 private:
  static constexpr size_t kMaxWaiting = 3;

  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return !queue_.empty() || stopping_; });
      if (queue_.empty() || abandoned_) return;
      QImage picture = std::move(queue_.front());
      lock.unlock();
      std::string error;
      bool ok = failed_ || gif_->AddFrame(picture, &error);
      lock.lock();
      queue_.pop_front();
      if (!ok && !failed_) {
        failed_ = true;
        error_ = error;
      }
      changed_.notify_all();
    }
  }
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  GifEncoder* gif_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<QImage> queue_;
  bool stopping_ = false;
  bool abandoned_ = false;
  bool failed_ = false;
  std::string error_;
  std::thread thread_;  // last: starts once everything above is made
};

// The frames in memory: the GIF grows frame by frame (encoded beside the
// drawing), PNGs are kept one per step.
struct Frames {
  GifEncoder gif;
  std::unique_ptr<GifPipeline> encoding;
  std::vector<QByteArray> pngs;
};

bool WriteAll(const std::string& path, const AnimationSpec& spec, Frames* frames,
              AnimationResult* result) {
  std::string error;
  if (spec.format == PictureFormat::kGif) {
    QByteArray bytes;
    if (!frames->encoding->Finish(&error) || !frames->gif.Finish(&bytes, &error)) {
      *result = Failed(path + ": " + error);
      return false;
    }
    if (!WriteWholeFile(path, bytes, &error, spec.writeRules)) {
      *result = Failed(path + ": " + error);
      return false;
    }
    result->files.push_back(path);
    return true;
  }
  for (size_t k = 0; k < frames->pngs.size(); ++k) {
    std::string name = NumberedPath(path, spec.first + static_cast<int32_t>(k), spec.last);
    if (!WriteWholeFile(name, frames->pngs[k], &error, spec.writeRules)) {
      // A partial set is worth nothing: the files of this export go again.
      for (const std::string& written : result->files) std::remove(written.c_str());
      result->files.clear();
      *result = Failed(name + ": " + error);
      return false;
    }
    result->files.push_back(name);
  }
  return true;
}

}  // namespace

AnimationResult ExportAnimation(const std::string& path, const AnimationSpec& spec,
                                const AnimationHooks& hooks) {
  if (spec.format != PictureFormat::kGif && spec.format != PictureFormat::kPng)
    return Failed("an animation is a GIF or numbered PNG files");
  if (spec.size.isEmpty() || spec.size.width() > kMaxPictureSide ||
      spec.size.height() > kMaxPictureSide)
    return Failed("a picture is 1 to " + std::to_string(kMaxPictureSide) + " pixels wide and high");
  if (spec.first < 0 || spec.last < spec.first) return Failed("no time steps to export");
  Frames frames;
  std::string error;
  if (spec.format == PictureFormat::kGif) {
    const ChartColours& c = spec.look.colours;
    QRgb colours[3] = {c.background, c.grid, c.wire};
    if (!frames.gif.Begin(spec.size, colours, spec.delay, &error)) return Failed(error);
    frames.encoding = std::make_unique<GifPipeline>(&frames.gif);
  }
  PictureFrame frame;
  const int total = static_cast<int>(int64_t{spec.last} - spec.first + 1);
  for (int32_t step = spec.first;; ++step) {
    int status = hooks.evaluate(step);
    if (status == kEvaluationCancelled) return Stopped(AnimationOutcome::kCancelled, status, step);
    if (status != kOk) return Stopped(AnimationOutcome::kEvaluationError, status, step);
    QImage picture = frame.Draw(hooks.scene(), spec.look, spec.size);
    if (picture.isNull()) return Failed("Not enough memory");
    if (spec.format == PictureFormat::kGif) {
      if (!frames.encoding->Add(picture, &error)) return Failed(error);
    } else {
      frames.pngs.push_back(EncodePng(picture));
      if (frames.pngs.back().isEmpty()) return Failed("PNG encoding failed");
    }
    int done = static_cast<int>(int64_t{step} - spec.first + 1);
    if (hooks.progress && !hooks.progress(done, total))
      return Stopped(AnimationOutcome::kCancelled, kEvaluationCancelled, step);
    if (step == spec.last) break;
  }
  AnimationResult result;
  WriteAll(path, spec, &frames, &result);
  return result;
}

}  // namespace qurve::output
