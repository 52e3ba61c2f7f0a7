// Video in memory through FFmpeg's libraries: MP4 (H.264) and WebM (VP9),
// both in yuv420p with BT.709 colours in the video range, so that browsers
// and phones play them as they are. The container is written into memory
// (the MP4 with its index in front, for playing while it loads); the
// caller writes the bytes whole. The libraries are in the video module
// (video_writer.h), opened by the first Begin: a module that cannot be
// loaded fails Begin with the reason ("Not enough memory ..." when the
// loader lacked it).
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <memory>
#include <string>

#include "output/picture_file.h"

namespace qurve::output {

// The size a format's video has for pictures of `size`: H.264 in 4:2:0
// needs even sides, so an odd side gains one pixel (a copy of the last
// column or row); VP9 takes any size.
QSize VideoSize(PictureFormat format, QSize size);

class VideoEncoder {
 public:
  VideoEncoder();
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;
  ~VideoEncoder();

  // Starts a video (kMp4 or kWebm) of pictures of `size` at `fps` frames a
  // second; `name` names the file in the container's messages only.
  bool Begin(PictureFormat format, QSize size, int fps, const std::string& name,
             std::string* error);
  // Adds one picture of the video's size (any QImage format).
  bool AddFrame(const QImage& picture, std::string* error);
  // Drains the encoder and closes the container; its bytes are then in *out.
  bool Finish(QByteArray* out, std::string* error);
  int frameCount() const;

  struct State;  // the module's writer, the sizes, the frames so far

 private:
  std::unique_ptr<State> state_;
};

}  // namespace qurve::output
