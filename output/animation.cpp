#include "output/animation.h"

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "output/gif_encoder.h"
#include "output/video_encoder.h"
#include "output/whole_file.h"
#include "runtime/status.h"

namespace qurve::output {

int32_t AnimationFrameCount(const AnimationSpec& spec) {
  if (spec.turnFrames > 0) return spec.turnFrames;
  return spec.stepTime ? static_cast<int32_t>(int64_t{spec.last} - spec.first + 1) : 1;
}

AnimationFrame AnimationFrameAt(const AnimationSpec& spec, int32_t k) {
  const int64_t steps = int64_t{spec.last} - spec.first + 1;
  AnimationFrame frame{spec.first, 0};
  if (spec.stepTime && steps > 0) frame.step = static_cast<int32_t>(spec.first + k % steps);
  if (spec.turnFrames > 0) frame.turn = static_cast<int32_t>(int64_t{k} * 1024 / spec.turnFrames);
  return frame;
}

int GifDelay(int fps, int32_t k) {
  auto clock = [fps](int64_t frames) { return (frames * 100 + fps / 2) / fps; };
  return static_cast<int>(clock(int64_t{k} + 1) - clock(k));
}

std::string NumberedPath(const std::string& path, int32_t number, int32_t last) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = path.size();
  int digits = std::max(3, static_cast<int>(std::to_string(last).size()));
  char text[16];
  std::snprintf(text, sizeof text, "-%0*d", digits, number);
  std::string extension = dot < path.size() ? path.substr(dot) : std::string(".png");
  return path.substr(0, dot) + text + extension;
}

std::string AnimationSpecError(const AnimationSpec& spec) {
  const PictureFormatInfo& info = FormatInfo(spec.format);
  if (info.vector) return "an animation is a GIF, an MP4 or WebM video, or numbered PNG files";
  if (spec.size.isEmpty() || spec.size.width() > kMaxPictureSide ||
      spec.size.height() > kMaxPictureSide)
    return "a picture is 1 to " + std::to_string(kMaxPictureSide) + " pixels wide and high";
  if (spec.first < 0 || spec.last < spec.first) return "no time steps to export";
  if (spec.turnFrames < 0 || spec.turnFrames == 1 || spec.turnFrames > kMaxTurnFrames)
    return "a turn takes 2 to " + std::to_string(kMaxTurnFrames) + " frames";
  if (spec.fps < 1 || spec.fps > kMaxFps)
    return "the frame rate is 1 to " + std::to_string(kMaxFps) + " frames a second";
  if (spec.format == PictureFormat::kGif && spec.fps > kMaxGifFps)
    return "a GIF shows at most " + std::to_string(kMaxGifFps) + " frames a second";
  return {};
}

// Numbered PNGs over time carry their time step; any others their frame.
std::string NumberedFramePath(const std::string& path, const AnimationSpec& spec, int32_t k) {
  if (spec.turnFrames > 0 || !spec.stepTime)
    return NumberedPath(path, k, AnimationFrameCount(spec) - 1);
  return NumberedPath(path, spec.first + k, spec.last);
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

using AddFrameFn = std::function<bool(const QImage& picture, std::string* error)>;

// Feeds an encoder on a thread of its own, so that frame k is encoded while
// frame k + 1 is evaluated and drawn. A few frames wait at most; the first
// failure is kept and ends the export. When the system has no thread to
// spare, the frames are encoded as they come.
class EncoderThread {
 public:
  explicit EncoderThread(AddFrameFn add) : add_(std::move(add)) {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
    }
  }
  // An export that ends early drops the frames still waiting.
  ~EncoderThread() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      abandoned_ = true;
    }
    Stop();
  }

  // Hands a copy of the picture over; false (with the reason) once the
  // encoder has failed.
  bool Add(const QImage& picture, std::string* error) {
    if (!thread_.joinable()) return AddFrame(picture, error);
    QImage own = CopyOf(picture);
    if (own.isNull()) {
      *error = ErrorMessage(kNotEnoughMemory);
      return false;
    }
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

  // The copy goes into a picture the encoder is done with when there is
  // one: a frame's worth of fresh memory every frame costs the system more
  // than the copy.
  QImage CopyOf(const QImage& picture) {
    QImage own;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!spare_.empty()) {
        own = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    if (own.size() != picture.size() || own.format() != picture.format() ||
        own.bytesPerLine() != picture.bytesPerLine())
      return picture.copy();
    std::memcpy(own.bits(), picture.constBits(), static_cast<size_t>(picture.sizeInBytes()));
    own.setColorTable(picture.colorTable());
    return own;
  }

  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return !queue_.empty() || stopping_; });
      if (queue_.empty() || abandoned_) return;
      QImage picture = std::move(queue_.front());
      lock.unlock();
      std::string error;
      bool ok = failed_ || AddFrame(picture, &error);
      lock.lock();
      if (spare_.size() < kMaxWaiting) spare_.push_back(std::move(picture));
      queue_.pop_front();
      if (!ok && !failed_) {
        failed_ = true;
        error_ = error;
      }
      changed_.notify_all();
    }
  }
  // Memory that runs out in the encoder fails the export like any other
  // failure of the encoder.
  bool AddFrame(const QImage& picture, std::string* error) {
    try {
      return add_(picture, error);
    } catch (const std::bad_alloc&) {
      *error = ErrorMessage(kNotEnoughMemory);
      return false;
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

  AddFrameFn add_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<QImage> queue_;
  std::vector<QImage> spare_;  // pictures encoded, their memory for the next copies
  bool stopping_ = false;
  bool abandoned_ = false;
  bool failed_ = false;
  std::string error_;
  std::thread thread_;  // started once everything above is made
};

// The frames on their way out: one file's encoder (GIF or video) fed on
// its own thread, or PNGs kept one per frame.
struct Frames {
  GifEncoder gif;
  int32_t gifFrames = 0;
  VideoEncoder video;
  std::unique_ptr<EncoderThread> encoding;
  std::vector<QByteArray> pngs;
};

bool BeginEncoding(const std::string& path, const AnimationSpec& spec, Frames* frames,
                   std::string* error) {
  if (spec.format == PictureFormat::kGif) {
    const ChartColours& c = spec.look.colours;
    QRgb colours[3] = {c.background, c.grid, c.wire};
    if (!frames->gif.Begin(spec.size, colours, GifDelay(spec.fps, 0), error)) return false;
    const int fps = spec.fps;
    frames->encoding =
        std::make_unique<EncoderThread>([frames, fps](const QImage& picture, std::string* e) {
          frames->gif.SetDelay(GifDelay(fps, frames->gifFrames++));
          return frames->gif.AddFrame(picture, e);
        });
  } else if (FormatInfo(spec.format).video) {
    if (!frames->video.Begin(spec.format, spec.size, spec.fps, path, error)) return false;
    frames->encoding =
        std::make_unique<EncoderThread>([frames](const QImage& picture, std::string* e) {
          return frames->video.AddFrame(picture, e);
        });
  }
  return true;
}

bool FinishEncoding(const AnimationSpec& spec, Frames* frames, QByteArray* bytes,
                    std::string* error) {
  if (!frames->encoding->Finish(error)) return false;
  return spec.format == PictureFormat::kGif ? frames->gif.Finish(bytes, error)
                                            : frames->video.Finish(bytes, error);
}

bool WriteAll(const std::string& path, const AnimationSpec& spec, Frames* frames,
              AnimationResult* result) {
  std::string error;
  if (frames->encoding) {
    QByteArray bytes;
    if (!FinishEncoding(spec, frames, &bytes, &error) ||
        !WriteWholeFile(path, bytes, &error, spec.writeRules)) {
      *result = Failed(path + ": " + error);
      return false;
    }
    result->files.push_back(path);
    result->bytes = bytes.size();
    return true;
  }
  // The numbered files are one output: all of them or, on any failure, the
  // old files as they were.
  std::vector<io::FileToWrite> files;
  for (size_t k = 0; k < frames->pngs.size(); ++k) {
    const QByteArray& png = frames->pngs[k];
    files.push_back({NumberedFramePath(path, spec, static_cast<int32_t>(k)),
                     std::string_view(png.constData(), static_cast<size_t>(png.size()))});
  }
  size_t failed = 0;
  io::IoStatus status = io::WriteFileSet(files, spec.writeRules, &failed);
  if (!status.ok()) {
    *result = Failed(files[failed].path + ": " + DescribeWriteFailure(status));
    return false;
  }
  for (const io::FileToWrite& file : files) {
    result->files.push_back(file.path);
    result->bytes += static_cast<qsizetype>(file.bytes.size());
  }
  return true;
}

AnimationResult ExportFrames(const std::string& path, const AnimationSpec& spec,
                             const AnimationHooks& hooks) {
  if (std::string error = AnimationSpecError(spec); !error.empty()) return Failed(error);
  Frames frames;
  std::string error;
  if (!BeginEncoding(path, spec, &frames, &error)) return Failed(path + ": " + error);
  PictureFrame frame;
  const int32_t total = AnimationFrameCount(spec);
  int32_t evaluated = -1;
  for (int32_t k = 0; k < total; ++k) {
    const AnimationFrame shown = AnimationFrameAt(spec, k);
    if (k == 0 || shown.step != evaluated) {
      int status = hooks.evaluate(shown.step);
      if (status == kEvaluationCancelled)
        return Stopped(AnimationOutcome::kCancelled, status, shown.step);
      if (status != kOk) return Stopped(AnimationOutcome::kEvaluationError, status, shown.step);
      evaluated = shown.step;
    }
    ChartScene scene = hooks.scene();
    // angles go round: a turn past the largest int32 wraps as a turn does
    scene.alpha = static_cast<int32_t>(static_cast<uint32_t>(scene.alpha) +
                                       static_cast<uint32_t>(shown.turn));
    QImage picture = frame.Draw(scene, spec.look, spec.size);
    if (picture.isNull()) return Failed(path + ": " + ErrorMessage(kNotEnoughMemory));
    if (frames.encoding) {
      if (!frames.encoding->Add(picture, &error)) return Failed(path + ": " + error);
    } else {
      // encoded in memory: only memory fails it
      frames.pngs.push_back(EncodePng(picture));
      if (frames.pngs.back().isEmpty()) return Failed(path + ": " + ErrorMessage(kNotEnoughMemory));
    }
    if (hooks.progress && !hooks.progress(k + 1, total))
      return Stopped(AnimationOutcome::kCancelled, kEvaluationCancelled, shown.step);
  }
  AnimationResult result;
  WriteAll(path, spec, &frames, &result);
  return result;
}

}  // namespace

AnimationResult ExportAnimation(const std::string& path, const AnimationSpec& spec,
                                const AnimationHooks& hooks) {
  // Memory that runs out, in our drawing or in a library's encoder, fails
  // the export and writes nothing.
  try {
    return ExportFrames(path, spec, hooks);
  } catch (const std::bad_alloc&) {
    return Failed(path + ": " + ErrorMessage(kNotEnoughMemory));
  }
}

}  // namespace qurve::output
