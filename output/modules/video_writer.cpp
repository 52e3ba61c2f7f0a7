// The video writer module (qurve-video.so): MP4 (H.264) and WebM (VP9) in
// memory through FFmpeg's libraries, both in yuv420p with BT.709 colours in
// the video range, so that browsers and phones play them as they are. The
// container is written into memory (the MP4 with its index in front, for
// playing while it loads); the program writes the bytes whole.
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
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "output/video_writer.h"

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
  VideoContainer container;
  const char* muxer;
  const char* encoder;
  const char* codecName;  // for messages when the encoder is missing
  const char* encoderOptions;
  const char* muxerOptions;
};

const VideoFormat kVideoFormats[] = {
    {VideoContainer::kMp4, "mp4", "libx264", "H.264", "preset=ultrafast:crf=23",
     "movflags=+faststart"},
    {VideoContainer::kWebm, "webm", "libvpx-vp9", "VP9",
     "deadline=realtime:cpu-used=8:row-mt=1:crf=30:b=0", ""},
};

const VideoFormat* FindVideoFormat(VideoContainer container) {
  for (const VideoFormat& row : kVideoFormats)
    if (row.container == container) return &row;
  return nullptr;
}

// The container is written into memory through the cursors below; the MP4
// muxer reads back what it wrote to move its index in front.
struct MemoryCursor {
  std::vector<uint8_t>* bytes;
  int64_t position = 0;
};

struct Writer final : VideoWriter {
  ~Writer() override;
  VideoWriterStatus Begin(VideoContainer container, int width, int height, int fps,
                          const std::string& name, std::string* error) override;
  VideoWriterStatus AddFrame(const uint8_t* bgra, int stride, std::string* error) override;
  VideoWriterStatus Finish(std::vector<uint8_t>* out, std::string* error) override;

  const VideoFormat* format = nullptr;
  int width = 0, height = 0;
  std::vector<uint8_t> bytes;
  MemoryCursor cursor{&bytes};
  AVIOContext* io = nullptr;
  AVFormatContext* container = nullptr;
  AVStream* stream = nullptr;
  AVCodecContext* codec = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* scaler = nullptr;
  int64_t frames = 0;
  bool started = false;
  // The last error the libraries logged for this video (the encoder's
  // threads log too), added to the message of the call that fails.
  std::mutex logMutex;
  std::string libraryError;
};

// The libraries report through a log of their own, on standard error by
// default. Nothing of it is printed: an error logged by a video's container
// or encoder is kept in its writer, which both carry as their user data.
Writer* WriterOf(void* context) {
  if (!context) return nullptr;
  const AVClass* kind = *static_cast<const AVClass**>(context);
  if (kind == avcodec_get_class())
    return static_cast<Writer*>(static_cast<AVCodecContext*>(context)->opaque);
  if (kind == avformat_get_class())
    return static_cast<Writer*>(static_cast<AVFormatContext*>(context)->opaque);
  return nullptr;
}

void KeepLibraryError(void* context, int level, const char* format, va_list arguments) {
  if (level > AV_LOG_ERROR) return;
  Writer* writer = WriterOf(context);
  if (!writer) return;
  char text[512];
  std::vsnprintf(text, sizeof text, format, arguments);
  std::string line(text);
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
  if (line.empty()) return;
  std::lock_guard<std::mutex> lock(writer->logMutex);
  writer->libraryError = line;
}

// Once, when the module is opened.
[[gnu::constructor]] void QuietLibraries() { av_log_set_callback(KeepLibraryError); }

// What the encoders' own libraries log when their memory runs out.
const char* const kLackOfMemoryTexts[] = {"malloc", "alloc", "memory", "Memory"};

// Memory that ran out: FFmpeg says so; the encoders' libraries (x264,
// libvpx) report it as an error of an external library, with a log line
// that says so or with none at all (x264 prints its own on standard error),
// and with the settings here they have no other reason to fail in silence.
bool LackedMemory(int code, const std::string& logged) {
  if (code == AVERROR(ENOMEM)) return true;
  if (code != AVERROR_EXTERNAL) return false;
  if (logged.empty()) return true;
  for (const char* part : kLackOfMemoryTexts)
    if (logged.find(part) != std::string::npos) return true;
  return false;
}

VideoWriterStatus Fail(Writer* w, std::string* error, const std::string& what, int code) {
  std::string logged;
  {
    std::lock_guard<std::mutex> lock(w->logMutex);
    logged.swap(w->libraryError);
  }
  if (LackedMemory(code, logged)) return VideoWriterStatus::kNoMemory;
  char reason[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, reason, sizeof reason);
  *error = "video encoding failed: " + what + ": " + reason;
  if (!logged.empty()) *error += " (" + logged + ")";
  return VideoWriterStatus::kFailed;
}

int WriteMemory(void* opaque, uint8_t* data, int size) {
  auto* cursor = static_cast<MemoryCursor*>(opaque);
  std::vector<uint8_t>& bytes = *cursor->bytes;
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
  const int64_t left = static_cast<int64_t>(cursor->bytes->size()) - cursor->position;
  if (left <= 0) return AVERROR_EOF;
  int n = static_cast<int>(std::min<int64_t>(left, size));
  std::memcpy(data, cursor->bytes->data() + cursor->position, static_cast<size_t>(n));
  cursor->position += n;
  return n;
}

int64_t SeekMemory(void* opaque, int64_t offset, int whence) {
  auto* cursor = static_cast<MemoryCursor*>(opaque);
  const int64_t size = static_cast<int64_t>(cursor->bytes->size());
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
  auto* writer = static_cast<Writer*>(container->opaque);
  auto* cursor = new (std::nothrow) MemoryCursor{&writer->bytes};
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

// The encoder: yuv420p in BT.709 colours, video range, one tick a frame.
VideoWriterStatus OpenCodec(Writer* w, int fps, std::string* error) {
  const AVCodec* encoder = avcodec_find_encoder_by_name(w->format->encoder);
  if (!encoder) {
    *error = std::string("video encoding failed: this system's FFmpeg has no ") +
             w->format->codecName + " encoder (" + w->format->encoder + ")";
    return VideoWriterStatus::kFailed;
  }
  w->codec = avcodec_alloc_context3(encoder);
  if (!w->codec) return Fail(w, error, "encoder", AVERROR(ENOMEM));
  AVCodecContext* c = w->codec;
  c->opaque = w;
  c->width = w->width;
  c->height = w->height;
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->time_base = {1, fps};
  c->framerate = {fps, 1};
  c->color_primaries = AVCOL_PRI_BT709;
  c->color_trc = AVCOL_TRC_BT709;
  c->colorspace = AVCOL_SPC_BT709;
  c->color_range = AVCOL_RANGE_MPEG;
  c->thread_count = 0;  // as many as the machine has
  if (w->container->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  av_dict_parse_string(&options, w->format->encoderOptions, "=", ":", 0);
  int status = avcodec_open2(c, encoder, &options);
  av_dict_free(&options);
  if (status < 0) return Fail(w, error, w->format->encoder, status);
  return VideoWriterStatus::kOk;
}

VideoWriterStatus OpenContainer(Writer* w, const std::string& name, std::string* error) {
  int status = avformat_alloc_output_context2(&w->container, nullptr, w->format->muxer, nullptr);
  if (status < 0 || !w->container) return Fail(w, error, w->format->muxer, status);
  w->container->opaque = w;
  w->io = OpenMemory(&w->cursor, true);
  if (!w->io) return Fail(w, error, "memory", AVERROR(ENOMEM));
  w->container->pb = w->io;
  w->container->flags |= AVFMT_FLAG_CUSTOM_IO;
  w->container->io_open = OpenForReading;
  w->container->io_close2 = CloseReading;
  w->container->url = av_strdup(name.c_str());
  if (!w->container->url) return Fail(w, error, "memory", AVERROR(ENOMEM));
  return VideoWriterStatus::kOk;
}

VideoWriterStatus OpenStream(Writer* w, int fps, std::string* error) {
  w->stream = avformat_new_stream(w->container, nullptr);
  if (!w->stream) return Fail(w, error, "stream", AVERROR(ENOMEM));
  int status = avcodec_parameters_from_context(w->stream->codecpar, w->codec);
  if (status < 0) return Fail(w, error, "stream", status);
  w->stream->time_base = w->codec->time_base;
  w->stream->avg_frame_rate = {fps, 1};
  AVDictionary* options = nullptr;
  av_dict_parse_string(&options, w->format->muxerOptions, "=", ":", 0);
  status = avformat_write_header(w->container, &options);
  av_dict_free(&options);
  if (status < 0) return Fail(w, error, w->format->muxer, status);
  return VideoWriterStatus::kOk;
}

VideoWriterStatus OpenPictures(Writer* w, std::string* error) {
  w->frame = av_frame_alloc();
  w->packet = av_packet_alloc();
  if (!w->frame || !w->packet) return Fail(w, error, "frame", AVERROR(ENOMEM));
  w->frame->format = AV_PIX_FMT_YUV420P;
  w->frame->width = w->width;
  w->frame->height = w->height;
  int status = av_frame_get_buffer(w->frame, 0);
  if (status < 0) return Fail(w, error, "frame", status);
  // QImage's RGB32 is B, G, R, 255 in memory.
  w->scaler =
      sws_getContext(w->width, w->height, AV_PIX_FMT_BGRA, w->width, w->height, AV_PIX_FMT_YUV420P,
                     SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  if (!w->scaler) return Fail(w, error, "colour conversion", AVERROR(EINVAL));
  const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
  sws_setColorspaceDetails(w->scaler, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
  return VideoWriterStatus::kOk;
}

// Every packet the encoder has ready goes into the container.
VideoWriterStatus Drain(Writer* w, std::string* error) {
  for (;;) {
    int status = avcodec_receive_packet(w->codec, w->packet);
    if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return VideoWriterStatus::kOk;
    if (status < 0) return Fail(w, error, w->format->encoder, status);
    av_packet_rescale_ts(w->packet, w->codec->time_base, w->stream->time_base);
    w->packet->stream_index = w->stream->index;
    status = av_interleaved_write_frame(w->container, w->packet);
    if (status < 0) return Fail(w, error, w->format->muxer, status);
  }
}

VideoWriterStatus NotStarted(std::string* error) {
  *error = "video encoding failed: the video was not started";
  return VideoWriterStatus::kFailed;
}

Writer::~Writer() {
  sws_freeContext(scaler);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&codec);
  avformat_free_context(container);  // custom I/O: the context leaves it to us
  CloseMemory(&io);
}

VideoWriterStatus Writer::Begin(VideoContainer kind, int w, int h, int fps, const std::string& name,
                                std::string* error) {
  format = FindVideoFormat(kind);
  if (!format) {
    *error = "video encoding failed: not a video format";
    return VideoWriterStatus::kFailed;
  }
  width = w;
  height = h;
  VideoWriterStatus status = OpenContainer(this, name, error);
  if (status == VideoWriterStatus::kOk) status = OpenCodec(this, fps, error);
  if (status == VideoWriterStatus::kOk) status = OpenStream(this, fps, error);
  if (status == VideoWriterStatus::kOk) status = OpenPictures(this, error);
  started = status == VideoWriterStatus::kOk;
  return status;
}

VideoWriterStatus Writer::AddFrame(const uint8_t* bgra, int stride, std::string* error) {
  if (!started) return NotStarted(error);
  int status = av_frame_make_writable(frame);
  if (status < 0) return Fail(this, error, "frame", status);
  const uint8_t* planes[1] = {bgra};
  const int strides[1] = {stride};
  sws_scale(scaler, planes, strides, 0, height, frame->data, frame->linesize);
  frame->pts = frames++;
  status = avcodec_send_frame(codec, frame);
  if (status < 0) return Fail(this, error, format->encoder, status);
  return Drain(this, error);
}

VideoWriterStatus Writer::Finish(std::vector<uint8_t>* out, std::string* error) {
  if (!started) return NotStarted(error);
  started = false;
  int status = avcodec_send_frame(codec, nullptr);
  if (status < 0) return Fail(this, error, format->encoder, status);
  if (VideoWriterStatus drained = Drain(this, error); drained != VideoWriterStatus::kOk)
    return drained;
  status = av_write_trailer(container);
  if (status < 0) return Fail(this, error, format->muxer, status);
  avio_flush(io);
  if (io->error < 0) return Fail(this, error, format->muxer, io->error);
  *out = std::move(bytes);
  return VideoWriterStatus::kOk;
}

}  // namespace
}  // namespace qurve::output

// The module's entry (video_writer.h).
extern "C" [[gnu::visibility("default")]] qurve::output::VideoWriter* qurve_new_video_writer_1() {
  return new (std::nothrow) qurve::output::Writer();
}
