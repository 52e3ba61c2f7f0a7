// Animated GIF in memory through giflib: the three colours of the frame's
// palette, one full frame per picture, looping for ever.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QRgb>
#include <QSize>
#include <string>

typedef struct GifFileType GifFileType;

namespace qurve::output {

// The frame delay for an animation timer period: GIF counts in hundredths of
// a second, and viewers slow down anything under 2 hundredths, so that is
// the shortest delay written.
int GifDelayForPeriod(int periodMs);

class GifEncoder {
 public:
  GifEncoder() = default;
  GifEncoder(const GifEncoder&) = delete;
  GifEncoder& operator=(const GifEncoder&) = delete;
  ~GifEncoder();

  // Starts an animation of pictures of `size` with the three colours
  // (background, grid, wire) and `delay` hundredths of a second per frame.
  bool Begin(QSize size, const QRgb colours[3], int delay, std::string* error);
  // Adds one Indexed8 picture of the animation's size whose indices are
  // 0..2 (a frame picture).
  bool AddFrame(const QImage& picture, std::string* error);
  // Closes the animation; its bytes are then in *out.
  bool Finish(QByteArray* out, std::string* error);
  int frameCount() const { return frames_; }

 private:
  bool Fail(int code, std::string* error);
  static int Output(GifFileType* gif, const unsigned char* bytes, int length);

  GifFileType* gif_ = nullptr;
  QByteArray bytes_;
  QSize size_;
  int delay_ = 0;
  int frames_ = 0;
};

}  // namespace qurve::output
