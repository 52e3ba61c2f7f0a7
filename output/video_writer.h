// The video writer's face: FFmpeg's libraries (with their codecs, about
// 120 MB of address space) are not linked into the programs but live in a
// module of their own, qurve-video.so, opened only when a video is asked
// for (module_loader.h), so that a program under a tight memory limit
// starts and everything but a video is still written. VideoEncoder
// (video_encoder.h) is the face the rest of the program sees; this is the
// boundary between it and the module, which keeps to plain C++ types.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qurve::output {

enum class VideoContainer { kMp4, kWebm };

// How a call failed: memory (the program's own message follows) or the
// libraries' reason in the text.
enum class VideoWriterStatus { kOk, kNoMemory, kFailed };

class VideoWriter {
 public:
  virtual ~VideoWriter() = default;
  // A video of `width` x `height` (even sides for MP4) at `fps` frames a
  // second; `name` names the file in the container's messages only.
  virtual VideoWriterStatus Begin(VideoContainer container, int width, int height, int fps,
                                  const std::string& name, std::string* error) = 0;
  // One picture of the video's size: rows of B, G, R, 255 bytes (QImage's
  // RGB32), `stride` bytes apart.
  virtual VideoWriterStatus AddFrame(const uint8_t* bgra, int stride, std::string* error) = 0;
  // Drains the encoder and closes the container; its bytes are then in *out.
  virtual VideoWriterStatus Finish(std::vector<uint8_t>* out, std::string* error) = 0;
};

// The module's one entry: a new writer, or null when there is no memory for
// it. The number in the name changes with the interface, so that a module
// of another version is refused instead of called.
using NewVideoWriterEntry = VideoWriter*();
inline constexpr char kVideoModuleFile[] = "qurve-video.so";
inline constexpr char kNewVideoWriterName[] = "qurve_new_video_writer_1";

}  // namespace qurve::output
