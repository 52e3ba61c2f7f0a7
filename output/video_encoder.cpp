#include "output/video_encoder.h"

#include <algorithm>
#include <new>
#include <vector>

#include "output/module_loader.h"
#include "output/video_writer.h"
#include "runtime/status.h"

namespace qurve::output {

namespace {

// The picture formats that are videos: their container in the video
// writer, and whether the encoder needs even sides (H.264 in 4:2:0 does;
// VP9 takes any size).
struct VideoKind {
  PictureFormat format;
  VideoContainer container;
  bool evenSides;
};

const VideoKind kVideoKinds[] = {
    {PictureFormat::kMp4, VideoContainer::kMp4, true},
    {PictureFormat::kWebm, VideoContainer::kWebm, false},
};

const VideoKind* FindVideoKind(PictureFormat format) {
  for (const VideoKind& row : kVideoKinds)
    if (row.format == format) return &row;
  return nullptr;
}

// A picture of an odd size in a video of even sides: the last column and
// row repeated, so the picture itself is whole.
QImage PaddedTo(const QImage& rgb, QSize size) {
  QImage out(size, QImage::Format_RGB32);
  if (out.isNull()) return out;
  const int w = rgb.width(), h = rgb.height();
  for (int y = 0; y < size.height(); ++y) {
    const auto* from = reinterpret_cast<const QRgb*>(rgb.constScanLine(std::min(y, h - 1)));
    auto* to = reinterpret_cast<QRgb*>(out.scanLine(y));
    std::copy(from, from + w, to);
    std::fill(to + w, to + size.width(), from[w - 1]);
  }
  return out;
}

// The writer's answer as the encoder's: memory gets the program's own
// message.
bool Answer(VideoWriterStatus status, std::string* error) {
  if (status == VideoWriterStatus::kNoMemory) *error = ErrorMessage(kNotEnoughMemory);
  return status == VideoWriterStatus::kOk;
}

bool NotStarted(std::string* error) {
  *error = "video encoding failed: the video was not started";
  return false;
}

}  // namespace

QSize VideoSize(PictureFormat format, QSize size) {
  const VideoKind* kind = FindVideoKind(format);
  if (!kind || !kind->evenSides) return size;
  return QSize((size.width() + 1) & ~1, (size.height() + 1) & ~1);
}

// The writer comes from the video module, which stays loaded once opened
// (module_loader.h), so its code outlives every writer it made.
struct VideoEncoder::State {
  std::unique_ptr<VideoWriter> writer;
  QSize size, videoSize;
  int frames = 0;
  bool started = false;
};

VideoEncoder::VideoEncoder() = default;
VideoEncoder::~VideoEncoder() = default;

int VideoEncoder::frameCount() const { return state_ ? state_->frames : 0; }

bool VideoEncoder::Begin(PictureFormat format, QSize size, int fps, const std::string& name,
                         std::string* error) {
  state_.reset();
  const VideoKind* kind = FindVideoKind(format);
  if (!kind) {
    *error = "video encoding failed: not a video format";
    return false;
  }
  if (size.isEmpty() || fps <= 0) {
    *error = "video encoding failed: no picture size or frame rate";
    return false;
  }
  auto* newWriter = reinterpret_cast<NewVideoWriterEntry*>(
      OpenModuleEntry(kVideoModuleFile, kNewVideoWriterName, "the video writer", error));
  if (!newWriter) return false;
  auto state = std::make_unique<State>();
  state->writer.reset(newWriter());
  if (!state->writer) return Answer(VideoWriterStatus::kNoMemory, error);
  state->size = size;
  state->videoSize = VideoSize(format, size);
  const QSize video = state->videoSize;
  if (!Answer(
          state->writer->Begin(kind->container, video.width(), video.height(), fps, name, error),
          error))
    return false;
  state->started = true;
  state_ = std::move(state);
  return true;
}

bool VideoEncoder::AddFrame(const QImage& picture, std::string* error) {
  State* s = state_.get();
  if (!s || !s->started) return NotStarted(error);
  if (picture.size() != s->size) {
    *error = "video encoding failed: the frame does not match the video";
    return false;
  }
  QImage rgb = picture.format() == QImage::Format_RGB32
                   ? picture
                   : picture.convertToFormat(QImage::Format_RGB32);
  if (s->videoSize != s->size) rgb = PaddedTo(rgb, s->videoSize);
  if (rgb.isNull()) return Answer(VideoWriterStatus::kNoMemory, error);
  ++s->frames;
  return Answer(s->writer->AddFrame(rgb.constBits(), static_cast<int>(rgb.bytesPerLine()), error),
                error);
}

bool VideoEncoder::Finish(QByteArray* out, std::string* error) {
  State* s = state_.get();
  if (!s || !s->started) return NotStarted(error);
  s->started = false;
  std::vector<uint8_t> bytes;
  if (!Answer(s->writer->Finish(&bytes, error), error)) return false;
  try {
    *out = QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
  } catch (const std::bad_alloc&) {
    return Answer(VideoWriterStatus::kNoMemory, error);
  }
  state_.reset();
  return true;
}

}  // namespace qurve::output
