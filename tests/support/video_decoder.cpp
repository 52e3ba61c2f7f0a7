/*
 * Reads a file's best video stream through libavformat and libavcodec into tightly packed yuv420p
 * pictures, each also converted to RGB through swscale. The reverse path pads an RGB image to the
 * video size before converting it to yuv420p. Contexts owns the demuxer, decoder, packet and
 * frame, and frees them on every return from DecodeVideo. The two PSNR measures add up squared
 * differences and share PsnrOf for the final figure.
 */
#include "tests/support/video_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>

namespace qurve::test_support {

namespace {

constexpr int kFlags = SWS_BILINEAR | SWS_ACCURATE_RND;  // as the encoder

// BT.709 in the video range on the YUV side, full range on the RGB side.
SwsContext* Converter(QSize size, AVPixelFormat from, AVPixelFormat to) {
  SwsContext* c = sws_getContext(size.width(), size.height(), from, size.width(), size.height(), to,
                                 kFlags, nullptr, nullptr, nullptr);
  const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
  const bool toYuv = to == AV_PIX_FMT_YUV420P;
  // Going to YUV, the RGB source is full range (1) and the YUV side is video range (0); going
  // back, the flags swap. Brightness 0 and contrast and saturation of 1 << 16 are the neutral
  // values.
  sws_setColorspaceDetails(c, bt709, toYuv ? 1 : 0, bt709, toYuv ? 0 : 1, 0, 1 << 16, 1 << 16);
  return c;
}

// Rounds up, so a 5x3 picture has 3x2 chroma planes.
QSize ChromaSize(QSize size) { return QSize((size.width() + 1) / 2, (size.height() + 1) / 2); }

YuvPicture Allocate(QSize size) {
  YuvPicture p;
  p.size = size;
  QSize chroma = ChromaSize(size);
  p.planes[0].resize(size_t(size.width()) * size.height());
  p.planes[1].resize(size_t(chroma.width()) * chroma.height());
  p.planes[2].resize(p.planes[1].size());
  return p;
}

struct Contexts {
  // Each pointer is freed even when it is still null, since DecodeVideo can return after opening
  // only the container.
  ~Contexts() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&container);
  }
  AVFormatContext* container = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
};

// Rows are copied one by one because a frame's linesize can exceed its width. The picture stores
// each row at exactly the plane's width.
YuvPicture FromFrame(const AVFrame* f) {
  YuvPicture p = Allocate(QSize(f->width, f->height));
  for (int i = 0; i < 3; ++i) {
    QSize s = i == 0 ? p.size : ChromaSize(p.size);
    for (int y = 0; y < s.height(); ++y)
      std::copy_n(f->data[i] + y * f->linesize[i], s.width(),
                  p.planes[i].data() + size_t(y) * s.width());
  }
  return p;
}

void Receive(Contexts* c, DecodedVideo* video) {
  // Takes every frame the decoder has ready. Any non-zero result, such as needing more input or
  // reaching the end, stops the loop.
  while (avcodec_receive_frame(c->codec, c->frame) == 0) {
    video->yuv.push_back(FromFrame(c->frame));
    video->frames.push_back(ToRgb(video->yuv.back()));
    // The frame is released before the next receive fills it again.
    av_frame_unref(c->frame);
  }
}

}  // namespace

DecodedVideo DecodeVideo(const std::string& path) {
  DecodedVideo video;
  Contexts c;
  if (avformat_open_input(&c.container, path.c_str(), nullptr, nullptr) < 0 ||
      avformat_find_stream_info(c.container, nullptr) < 0) {
    video.error = "cannot open " + path;
    return video;
  }
  const AVCodec* decoder = nullptr;
  int index = av_find_best_stream(c.container, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (index < 0 || !decoder) {
    video.error = "no video stream";
    return video;
  }
  AVStream* stream = c.container->streams[index];
  video.codec = avcodec_get_name(stream->codecpar->codec_id);
  video.size = QSize(stream->codecpar->width, stream->codecpar->height);
  video.fpsNumerator = stream->avg_frame_rate.num;
  video.fpsDenominator = stream->avg_frame_rate.den;
  video.pixelFormat = av_get_pix_fmt_name(static_cast<AVPixelFormat>(stream->codecpar->format));
  // Only yuv420p is accepted, because FromFrame copies three planes with the chroma at half size.
  if (video.pixelFormat != "yuv420p") {
    video.error = "frames in " + video.pixelFormat;
    return video;
  }
  c.codec = avcodec_alloc_context3(decoder);
  c.packet = av_packet_alloc();
  c.frame = av_frame_alloc();
  if (avcodec_parameters_to_context(c.codec, stream->codecpar) < 0 ||
      avcodec_open2(c.codec, decoder, nullptr) < 0) {
    video.error = "cannot open the decoder";
    return video;
  }
  while (av_read_frame(c.container, c.packet) >= 0) {
    // Packets of other streams are skipped. Every packet is unreferenced whether it was sent or
    // not.
    if (c.packet->stream_index == index && avcodec_send_packet(c.codec, c.packet) == 0)
      Receive(&c, &video);
    av_packet_unref(c.packet);
  }
  // An empty packet puts the decoder into draining mode, so the frames it still holds come out in
  // the Receive that follows.
  avcodec_send_packet(c.codec, nullptr);
  Receive(&c, &video);
  return video;
}

YuvPicture ToVideoColours(const QImage& picture, QSize videoSize) {
  QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
  QImage padded(videoSize, QImage::Format_RGB32);
  // Rows and columns past the image repeat its last ones. A 100x50 image placed in 104x56 fills
  // rows 50 to 55 with copies of row 49.
  for (int y = 0; y < videoSize.height(); ++y) {
    const QRgb* from =
        reinterpret_cast<const QRgb*>(rgb.constScanLine(std::min(y, rgb.height() - 1)));
    QRgb* to = reinterpret_cast<QRgb*>(padded.scanLine(y));
    for (int x = 0; x < videoSize.width(); ++x) to[x] = from[std::min(x, rgb.width() - 1)];
  }
  YuvPicture out = Allocate(videoSize);
  QSize chroma = ChromaSize(videoSize);
  SwsContext* c = Converter(videoSize, AV_PIX_FMT_BGRA, AV_PIX_FMT_YUV420P);
  // Format_RGB32 stores each pixel as B, G, R, A bytes on a little-endian machine, which is why
  // the source is read as BGRA.
  const uint8_t* src[1] = {padded.constBits()};
  int srcStride[1] = {static_cast<int>(padded.bytesPerLine())};
  uint8_t* dst[3] = {out.planes[0].data(), out.planes[1].data(), out.planes[2].data()};
  // The planes are tightly packed, so each stride is simply the plane's width.
  int dstStride[3] = {videoSize.width(), chroma.width(), chroma.width()};
  sws_scale(c, src, srcStride, 0, videoSize.height(), dst, dstStride);
  sws_freeContext(c);
  return out;
}

QImage ToRgb(const YuvPicture& yuv) {
  QImage out(yuv.size, QImage::Format_RGB32);
  QSize chroma = ChromaSize(yuv.size);
  SwsContext* c = Converter(yuv.size, AV_PIX_FMT_YUV420P, AV_PIX_FMT_BGRA);
  const uint8_t* src[3] = {yuv.planes[0].data(), yuv.planes[1].data(), yuv.planes[2].data()};
  int srcStride[3] = {yuv.size.width(), chroma.width(), chroma.width()};
  uint8_t* dst[1] = {out.bits()};
  int dstStride[1] = {static_cast<int>(out.bytesPerLine())};
  sws_scale(c, src, srcStride, 0, yuv.size.height(), dst, dstStride);
  sws_freeContext(c);
  return out;
}

namespace {

double PsnrOf(double squares, double samples) {
  // No samples at all gives 0.
  if (samples == 0) return 0;
  double mse = squares / samples;
  // A mean squared error of 0 gives 99. A mean squared error of 1 gives 10 * log10(65025), about
  // 48.1 dB.
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace

double YuvPsnr(const YuvPicture& a, const YuvPicture& b, QSize area) {
  // Returns 0 when the area does not fit inside both pictures.
  if (a.size.width() < area.width() || b.size.width() < area.width() ||
      a.size.height() < area.height() || b.size.height() < area.height())
    return 0;
  double squares = 0, samples = 0;
  for (int i = 0; i < 3; ++i) {
    QSize part = i == 0 ? area : ChromaSize(area);
    int aw = i == 0 ? a.size.width() : ChromaSize(a.size).width();
    int bw = i == 0 ? b.size.width() : ChromaSize(b.size).width();
    for (int y = 0; y < part.height(); ++y)
      for (int x = 0; x < part.width(); ++x) {
        // Each picture is indexed with its own row width, so pictures of different sizes are
        // compared over their common top-left area.
        double d = double(a.planes[i][size_t(y) * aw + x]) - b.planes[i][size_t(y) * bw + x];
        squares += d * d;
      }
    // Every plane's samples are counted: a 4x4 area gives 16 + 4 + 4 = 24.
    samples += double(part.width()) * part.height();
  }
  return PsnrOf(squares, samples);
}

double Psnr(const QImage& a, const QImage& b) {
  QImage x = a.convertToFormat(QImage::Format_RGB32);
  QImage y = b.convertToFormat(QImage::Format_RGB32);
  // b may be larger than a, and only a's area of b is compared.
  if (y.width() < x.width() || y.height() < x.height()) return 0;
  double squares = 0;
  for (int r = 0; r < x.height(); ++r) {
    const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(r));
    const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(r));
    for (int i = 0; i < x.width(); ++i) {
      double dr = qRed(p[i]) - qRed(q[i]), dg = qGreen(p[i]) - qGreen(q[i]),
             db = qBlue(p[i]) - qBlue(q[i]);
      squares += dr * dr + dg * dg + db * db;
    }
  }
  // Three samples per pixel, one for each of red, green and blue.
  return PsnrOf(squares, 3.0 * x.width() * x.height());
}

}  // namespace qurve::test_support
