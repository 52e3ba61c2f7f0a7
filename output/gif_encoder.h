// Animated GIF in memory, looping for ever. Frames in the three colours of
// the frame's palette use the global colour table, and each such frame after
// the first holds only the rectangle that changed since the one before
// (drawn over it: a decoder shows the same pictures). Pictures in other
// colours carry a colour table of their own. The file is written here, its
// LZW data too (a dense code table per prefix and pixel value, where the
// usual encoders hash).
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QRgb>
#include <QSize>
#include <cstdint>
#include <string>
#include <vector>

namespace qurve::output {

// The frame delay for an animation timer period: GIF counts in hundredths of
// a second, and viewers slow down anything under 2 hundredths, so that is
// the shortest delay written.
int GifDelayForPeriod(int periodMs);

// The LZW code table, kept from image to image: an entry per prefix code and
// pixel value, valid when it holds the table's current generation.
struct LzwCodeTable {
  std::vector<uint32_t> codes;
  uint32_t generation = 0;
};

class GifEncoder {
 public:
  GifEncoder() = default;
  GifEncoder(const GifEncoder&) = delete;
  GifEncoder& operator=(const GifEncoder&) = delete;
  ~GifEncoder() = default;

  // Starts an animation of pictures of `size` with the three colours
  // (background, grid, wire) and `delay` hundredths of a second per frame.
  bool Begin(QSize size, const QRgb colours[3], int delay, std::string* error);
  // Adds one picture of the animation's size: an Indexed8 frame picture, or
  // any picture (a styled chart), whose colours are then reduced to 256:
  // the three chart colours exact, the most used of the others.
  bool AddFrame(const QImage& picture, std::string* error);
  // The delay of the frames added from now on (hundredths of a second).
  void SetDelay(int delay) { delay_ = delay; }
  // Closes the animation; its bytes are then in *out.
  bool Finish(QByteArray* out, std::string* error);
  int frameCount() const { return frames_; }

 private:
  void PutFrame(const uchar* pixels, qsizetype stride, QRect rect, const QList<QRgb>* colours);

  bool started_ = false;
  QByteArray bytes_;
  QSize size_;
  int delay_ = 0;
  int frames_ = 0;
  QRgb colours_[3] = {};
  // The last frame in the global colours (indices, rows of the animation's
  // width), when the last frame was one; empty otherwise.
  std::vector<uchar> previous_;
  std::vector<uchar> current_;  // the frame being added (kept for its memory)
  LzwCodeTable lzw_;
};

}  // namespace qurve::output
