// Reading a video back for the tests, with the libraries that wrote it: the
// stream's size and frame rate as the container says them, and every frame
// as its yuv420p planes and as an RGB picture.
//
// How close a frame is to the picture it was made from is measured as video
// encoders are: the PSNR of the frame's planes against the picture's own
// planes in the stream's colours (BT.709, video range, chroma at half the
// size each way). Measured in RGB, 4:2:0 alone (no encoder) costs a chart's
// one-pixel coloured lines much more than any encoder does.
#pragma once

#include <QImage>
#include <QSize>
#include <cstdint>
#include <string>
#include <vector>

namespace qurve::test_support {

// A yuv420p picture: Y at `size`, U and V at half of it (rounded up).
struct YuvPicture {
  QSize size;
  std::vector<uint8_t> planes[3];
};

struct DecodedVideo {
  std::string codec;  // "h264", "vp9"
  std::string pixelFormat;
  QSize size;
  int fpsNumerator = 0, fpsDenominator = 1;  // the stream's average frame rate
  std::vector<YuvPicture> yuv;               // yuv420p frames
  std::vector<QImage> frames;                // the same in RGB32
  std::string error;                         // empty when the file was read whole
};

DecodedVideo DecodeVideo(const std::string& path);

// The picture in a video's colours, at the video's size (a larger size
// repeats the last column and row, as the encoder pads).
YuvPicture ToVideoColours(const QImage& picture, QSize videoSize);
// Back to RGB, as a player shows it.
QImage ToRgb(const YuvPicture& yuv);

// PSNR in dB of b against a over the part `area` of the pictures (all three
// planes, each sample counted once, as FFmpeg's psnr filter averages);
// 99 for equal.
double YuvPsnr(const YuvPicture& a, const YuvPicture& b, QSize area);
// The same over RGB pictures' three channels, over a's size.
double Psnr(const QImage& a, const QImage& b);

}  // namespace qurve::test_support
