#include "output/gif_encoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace qurve::output {

namespace {

// The Netscape application extension: loop count 0, for ever.
bool PutLoopForever(GifFileType* gif) {
  static const char kApplication[] = "NETSCAPE2.0";
  static const unsigned char kLoop[3] = {1, 0, 0};
  return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, 11, kApplication) == GIF_OK &&
         EGifPutExtensionBlock(gif, 3, kLoop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
}

}  // namespace

int GifDelayForPeriod(int periodMs) { return std::max(2, (periodMs + 5) / 10); }

GifEncoder::~GifEncoder() {
  if (gif_) EGifCloseFile(gif_, nullptr);
}

int GifEncoder::Output(GifFileType* gif, const unsigned char* bytes, int length) {
  auto* self = static_cast<GifEncoder*>(gif->UserData);
  self->bytes_.append(reinterpret_cast<const char*>(bytes), length);
  return length;
}

bool GifEncoder::Fail(int code, std::string* error) {
  const char* reason = GifErrorString(code);
  *error = std::string("GIF encoding failed: ") + (reason ? reason : "unknown error");
  return false;
}

bool GifEncoder::Begin(QSize size, const QRgb colours[3], int delay, std::string* error) {
  if (size.isEmpty() || size.width() > 65535 || size.height() > 65535) {
    *error = "a GIF picture is 1 to 65535 pixels wide and high";
    return false;
  }
  bytes_.clear();
  size_ = size;
  delay_ = delay;
  frames_ = 0;
  int code = 0;
  gif_ = EGifOpen(this, &GifEncoder::Output, &code);
  if (!gif_) return Fail(code, error);
  // Colour tables hold a power of two of entries: the fourth repeats the
  // background and is never used.
  GifColorType table[4];
  for (int i = 0; i < 4; ++i) {
    QRgb c = colours[i < 3 ? i : 0];
    table[i] = {static_cast<GifByteType>(qRed(c)), static_cast<GifByteType>(qGreen(c)),
                static_cast<GifByteType>(qBlue(c))};
  }
  ColorMapObject* map = GifMakeMapObject(4, table);
  if (!map) return Fail(E_GIF_ERR_NOT_ENOUGH_MEM, error);
  EGifSetGifVersion(gif_, true);
  bool ok = EGifPutScreenDesc(gif_, size.width(), size.height(), 8, 0, map) == GIF_OK;
  GifFreeMapObject(map);
  if (!ok || !PutLoopForever(gif_)) return Fail(gif_->Error, error);
  return true;
}

bool GifEncoder::AddFrame(const QImage& picture, std::string* error) {
  if (!gif_) {
    *error = "GIF encoding failed: the animation was not started";
    return false;
  }
  if (picture.format() != QImage::Format_Indexed8 || picture.size() != size_) {
    *error = "GIF encoding failed: the frame does not match the animation";
    return false;
  }
  GraphicsControlBlock control{DISPOSE_DO_NOT, false, delay_, NO_TRANSPARENT_COLOR};
  GifByteType extension[4];
  size_t length = EGifGCBToExtension(&control, extension);
  if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) !=
          GIF_OK ||
      EGifPutImageDesc(gif_, 0, 0, size_.width(), size_.height(), false, nullptr) != GIF_OK)
    return Fail(gif_->Error, error);
  // giflib masks the pixels of the line it is given in place, so each row is
  // handed over as a copy.
  std::vector<GifPixelType> line(static_cast<size_t>(size_.width()));
  for (int y = 0; y < size_.height(); ++y) {
    std::memcpy(line.data(), picture.constScanLine(y), line.size());
    if (EGifPutLine(gif_, line.data(), size_.width()) != GIF_OK) return Fail(gif_->Error, error);
  }
  ++frames_;
  return true;
}

bool GifEncoder::Finish(QByteArray* out, std::string* error) {
  if (!gif_) {
    *error = "GIF encoding failed: the animation was not started";
    return false;
  }
  int code = 0;
  int status = EGifCloseFile(gif_, &code);
  gif_ = nullptr;
  if (status != GIF_OK) return Fail(code, error);
  *out = std::move(bytes_);
  bytes_ = QByteArray();
  return true;
}

}  // namespace qurve::output
