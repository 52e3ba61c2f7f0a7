#include "output/video_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace qurve::output {

namespace {

// What each video format is made of: the container, the encoder and its
// settings. The export waits for the encoder, so both run at their fastest
// settings, with a quality that makes up for it: for the charts (flat
// areas, smooth shading, thin lines) x264's fastest preset at CRF 23 keeps
// as much as its "veryfast" at CRF 20 (about 42 dB) in 40 % of the time,
// in files about twice as large and still a fifth of the GIF's; VP9 in its
// real-time mode takes an eighth of the time of its "good" one.
struct VideoFormat {
  PictureFormat format;
  const char* muxer;
  const char* encoder;
  const char* codecName;  // for messages when the encoder is missing
  bool evenSides;
  const char* encoderOptions;
  const char* muxerOptions;
};

const VideoFormat kVideoFormats[] = {
    {PictureFormat::kMp4, "mp4", "libx264", "H.264", true, "preset=ultrafast:crf=23",
     "movflags=+faststart"},
    {PictureFormat::kWebm, "webm", "libvpx-vp9", "VP9", false,
     "deadline=realtime:cpu-used=8:row-mt=1:crf=30:b=0", ""},
};

const VideoFormat* FindVideoFormat(PictureFormat format) {
  for (const VideoFormat& row : kVideoFormats)
    if (row.format == format) return &row;
  return nullptr;
}

// The libraries report through a log of their own, on standard error by
// default. Nothing of it is printed; the last error of each thread is kept
// and joins the message of a failing call on that thread.
thread_local std::string lastLibraryError;

void KeepLibraryError(void*, int level, const char* format, va_list arguments) {
  if (level > AV_LOG_ERROR) return;
  char text[512];
  std::vsnprintf(text, sizeof text, format, arguments);
  std::string line(text);
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
  if (!line.empty()) lastLibraryError = line;
}

void QuietLibraries() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(KeepLibraryError); });
}

bool Fail(std::string* error, const std::string& what, int code) {
  char reason[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, reason, sizeof reason);
  *error = "video encoding failed: " + what + ": " + reason;
  if (!lastLibraryError.empty()) *error += " (" + lastLibraryError + ")";
  lastLibraryError.clear();
  return false;
}

// The container is written into memory through the cursors below; the MP4
// muxer reads back what it wrote to move its index in front.
struct MemoryFile {
  std::vector<uint8_t> bytes;
};

struct MemoryCursor {
  MemoryFile* file;
  int64_t position = 0;
};

int WriteMemory(void* opaque, uint8_t* data, int size) {
  auto* cursor = static_cast<MemoryCursor*>(opaque);
  std::vector<uint8_t>& bytes = cursor->file->bytes;
  try {
    size_t end = static_cast<size_t>(cursor->position) + static_cast<size_t>(size);
    if (bytes.size() < end) bytes.resize(end);
  } catch (const std::bad_alloc&) {
    return AVERROR(ENOMEM);
  }
  std::memcpy(bytes.data() + cursor->position, data, static_cast<size_t>(size));
  cursor->position += size;
  return size;
}

int ReadMemory(void* opaque, uint8_t* data, int size) {
  auto* cursor = static_cast<MemoryCursor*>(opaque);
  const int64_t left = static_cast<int64_t>(cursor->file->bytes.size()) - cursor->position;
  if (left <= 0) return AVERROR_EOF;
  int n = static_cast<int>(std::min<int64_t>(left, size));
  std::memcpy(data, cursor->file->bytes.data() + cursor->position, static_cast<size_t>(n));
  cursor->position += n;
  return n;
}

int64_t SeekMemory(void* opaque, int64_t offset, int whence) {
  auto* cursor = static_cast<MemoryCursor*>(opaque);
  const int64_t size = static_cast<int64_t>(cursor->file->bytes.size());
  if (whence & AVSEEK_SIZE) return size;
  int64_t base = 0;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
      base = 0;
      break;
    case SEEK_CUR:
      base = cursor->position;
      break;
    case SEEK_END:
      base = size;
      break;
    default:
      return AVERROR(EINVAL);
  }
  if (base + offset < 0) return AVERROR(EINVAL);
  cursor->position = base + offset;
  return cursor->position;
}

constexpr int kIoBufferSize = 64 * 1024;

AVIOContext* OpenMemory(MemoryCursor* cursor, bool write) {
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
  if (!buffer) return nullptr;
  AVIOContext* io = avio_alloc_context(buffer, kIoBufferSize, write ? 1 : 0, cursor, ReadMemory,
                                       write ? WriteMemory : nullptr, SeekMemory);
  if (!io) av_free(buffer);
  return io;
}

void CloseMemory(AVIOContext** io) {
  if (!*io) return;
  av_freep(&(*io)->buffer);
  avio_context_free(io);
}

// The muxer's second pass opens the file again for reading: a cursor of
// its own over the same bytes.
int OpenForReading(AVFormatContext* container, AVIOContext** io, const char*, int flags,
                   AVDictionary**) {
  if (flags & AVIO_FLAG_WRITE) return AVERROR(EPERM);
  auto* cursor = new (std::nothrow) MemoryCursor{static_cast<MemoryFile*>(container->opaque)};
  if (!cursor) return AVERROR(ENOMEM);
  *io = OpenMemory(cursor, false);
  if (*io) return 0;
  delete cursor;
  return AVERROR(ENOMEM);
}

int CloseReading(AVFormatContext*, AVIOContext* io) {
  delete static_cast<MemoryCursor*>(io->opaque);
  CloseMemory(&io);
  return 0;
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

}  // namespace

QSize VideoSize(PictureFormat format, QSize size) {
  const VideoFormat* row = FindVideoFormat(format);
  if (!row || !row->evenSides) return size;
  return QSize((size.width() + 1) & ~1, (size.height() + 1) & ~1);
}

struct VideoEncoder::State {
  ~State() {
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_free_context(container);  // custom I/O: the context leaves it to us
    CloseMemory(&io);
  }

  const VideoFormat* format = nullptr;
  QSize size, videoSize;
  MemoryFile file;
  MemoryCursor cursor{&file};
  AVIOContext* io = nullptr;
  AVFormatContext* container = nullptr;
  AVStream* stream = nullptr;
  AVCodecContext* codec = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* scaler = nullptr;
  int64_t frames = 0;
  bool started = false;
};

namespace {

using State = VideoEncoder::State;

// The encoder: yuv420p in BT.709 colours, video range, one tick a frame.
bool OpenCodec(State* s, int fps, std::string* error) {
  const AVCodec* encoder = avcodec_find_encoder_by_name(s->format->encoder);
  if (!encoder) {
    *error = std::string("video encoding failed: this system's FFmpeg has no ") +
             s->format->codecName + " encoder (" + s->format->encoder + ")";
    return false;
  }
  s->codec = avcodec_alloc_context3(encoder);
  if (!s->codec) return Fail(error, "encoder", AVERROR(ENOMEM));
  AVCodecContext* c = s->codec;
  c->width = s->videoSize.width();
  c->height = s->videoSize.height();
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->time_base = {1, fps};
  c->framerate = {fps, 1};
  c->color_primaries = AVCOL_PRI_BT709;
  c->color_trc = AVCOL_TRC_BT709;
  c->colorspace = AVCOL_SPC_BT709;
  c->color_range = AVCOL_RANGE_MPEG;
  c->thread_count = 0;  // as many as the machine has
  if (s->container->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  av_dict_parse_string(&options, s->format->encoderOptions, "=", ":", 0);
  int status = avcodec_open2(c, encoder, &options);
  av_dict_free(&options);
  if (status < 0) return Fail(error, s->format->encoder, status);
  return true;
}

bool OpenContainer(State* s, const std::string& name, std::string* error) {
  int status = avformat_alloc_output_context2(&s->container, nullptr, s->format->muxer, nullptr);
  if (status < 0 || !s->container) return Fail(error, s->format->muxer, status);
  s->io = OpenMemory(&s->cursor, true);
  if (!s->io) return Fail(error, "memory", AVERROR(ENOMEM));
  s->container->pb = s->io;
  s->container->flags |= AVFMT_FLAG_CUSTOM_IO;
  s->container->opaque = &s->file;
  s->container->io_open = OpenForReading;
  s->container->io_close2 = CloseReading;
  s->container->url = av_strdup(name.c_str());
  return true;
}

bool OpenStream(State* s, int fps, std::string* error) {
  s->stream = avformat_new_stream(s->container, nullptr);
  if (!s->stream) return Fail(error, "stream", AVERROR(ENOMEM));
  int status = avcodec_parameters_from_context(s->stream->codecpar, s->codec);
  if (status < 0) return Fail(error, "stream", status);
  s->stream->time_base = s->codec->time_base;
  s->stream->avg_frame_rate = {fps, 1};
  AVDictionary* options = nullptr;
  av_dict_parse_string(&options, s->format->muxerOptions, "=", ":", 0);
  status = avformat_write_header(s->container, &options);
  av_dict_free(&options);
  if (status < 0) return Fail(error, s->format->muxer, status);
  return true;
}

bool OpenPictures(State* s, std::string* error) {
  s->frame = av_frame_alloc();
  s->packet = av_packet_alloc();
  if (!s->frame || !s->packet) return Fail(error, "frame", AVERROR(ENOMEM));
  s->frame->format = AV_PIX_FMT_YUV420P;
  s->frame->width = s->videoSize.width();
  s->frame->height = s->videoSize.height();
  int status = av_frame_get_buffer(s->frame, 0);
  if (status < 0) return Fail(error, "frame", status);
  // QImage's RGB32 is B, G, R, 255 in memory.
  const int w = s->videoSize.width(), h = s->videoSize.height();
  s->scaler = sws_getContext(w, h, AV_PIX_FMT_BGRA, w, h, AV_PIX_FMT_YUV420P,
                             SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  if (!s->scaler) return Fail(error, "colour conversion", AVERROR(EINVAL));
  const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
  sws_setColorspaceDetails(s->scaler, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
  return true;
}

// Every packet the encoder has ready goes into the container.
bool Drain(State* s, std::string* error) {
  for (;;) {
    int status = avcodec_receive_packet(s->codec, s->packet);
    if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return true;
    if (status < 0) return Fail(error, s->format->encoder, status);
    av_packet_rescale_ts(s->packet, s->codec->time_base, s->stream->time_base);
    s->packet->stream_index = s->stream->index;
    status = av_interleaved_write_frame(s->container, s->packet);
    if (status < 0) return Fail(error, s->format->muxer, status);
  }
}

}  // namespace

VideoEncoder::VideoEncoder() = default;
VideoEncoder::~VideoEncoder() = default;

int VideoEncoder::frameCount() const { return state_ ? static_cast<int>(state_->frames) : 0; }

bool VideoEncoder::Begin(PictureFormat format, QSize size, int fps, const std::string& name,
                         std::string* error) {
  QuietLibraries();
  state_ = std::make_unique<State>();
  state_->format = FindVideoFormat(format);
  if (!state_->format) {
    *error = "video encoding failed: not a video format";
    return false;
  }
  if (size.isEmpty() || fps <= 0) {
    *error = "video encoding failed: no picture size or frame rate";
    return false;
  }
  state_->size = size;
  state_->videoSize = VideoSize(format, size);
  if (!OpenContainer(state_.get(), name, error) || !OpenCodec(state_.get(), fps, error) ||
      !OpenStream(state_.get(), fps, error) || !OpenPictures(state_.get(), error)) {
    state_.reset();
    return false;
  }
  state_->started = true;
  return true;
}

bool VideoEncoder::AddFrame(const QImage& picture, std::string* error) {
  State* s = state_.get();
  if (!s || !s->started) {
    *error = "video encoding failed: the video was not started";
    return false;
  }
  if (picture.size() != s->size) {
    *error = "video encoding failed: the frame does not match the video";
    return false;
  }
  QImage rgb = picture.format() == QImage::Format_RGB32
                   ? picture
                   : picture.convertToFormat(QImage::Format_RGB32);
  if (s->videoSize != s->size) rgb = PaddedTo(rgb, s->videoSize);
  if (rgb.isNull()) return Fail(error, "frame", AVERROR(ENOMEM));
  int status = av_frame_make_writable(s->frame);
  if (status < 0) return Fail(error, "frame", status);
  const uint8_t* planes[1] = {rgb.constBits()};
  const int strides[1] = {static_cast<int>(rgb.bytesPerLine())};
  sws_scale(s->scaler, planes, strides, 0, rgb.height(), s->frame->data, s->frame->linesize);
  s->frame->pts = s->frames++;
  status = avcodec_send_frame(s->codec, s->frame);
  if (status < 0) return Fail(error, s->format->encoder, status);
  return Drain(s, error);
}

bool VideoEncoder::Finish(QByteArray* out, std::string* error) {
  State* s = state_.get();
  if (!s || !s->started) {
    *error = "video encoding failed: the video was not started";
    return false;
  }
  s->started = false;
  int status = avcodec_send_frame(s->codec, nullptr);
  if (status < 0) return Fail(error, s->format->encoder, status);
  if (!Drain(s, error)) return false;
  status = av_write_trailer(s->container);
  if (status < 0) return Fail(error, s->format->muxer, status);
  avio_flush(s->io);
  if (s->io->error < 0) return Fail(error, s->format->muxer, s->io->error);
  try {
    *out = QByteArray(reinterpret_cast<const char*>(s->file.bytes.data()),
                      static_cast<qsizetype>(s->file.bytes.size()));
  } catch (const std::bad_alloc&) {
    return Fail(error, "memory", AVERROR(ENOMEM));
  }
  state_.reset();
  return true;
}

}  // namespace qurve::output
