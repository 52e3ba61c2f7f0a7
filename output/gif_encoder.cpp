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
  previous_.clear();
  for (int i = 0; i < 3; ++i) colours_[i] = colours[i];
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

namespace {

// The picture's pixels as indices into the three colours, rows of the
// picture's width; false when some pixel has another colour.
bool ToGlobalIndices(const QImage& picture, const QRgb colours[3], std::vector<uchar>* out) {
  const int w = picture.width(), h = picture.height();
  out->resize(size_t(w) * size_t(h));
  if (picture.format() == QImage::Format_Indexed8) {
    // a frame picture: its table maps each index to one of the three
    QList<QRgb> table = picture.colorTable();
    uchar map[256];
    bool known[256] = {};
    for (int i = 0; i < table.size() && i < 256; ++i)
      for (int k = 0; k < 3 && !known[i]; ++k)
        if ((table[i] & 0xFFFFFF) == (colours[k] & 0xFFFFFF)) map[i] = uchar(k), known[i] = true;
    // the frame picture's own table: its indices are the GIF's
    if (table.size() == 3 && map[0] == 0 && map[1] == 1 && map[2] == 2 && known[0] && known[1] &&
        known[2]) {
      bool inRange = true;
      for (int y = 0; y < h && inRange; ++y) {
        const uchar* row = picture.constScanLine(y);
        uchar* o = out->data() + size_t(y) * w;
        std::memcpy(o, row, size_t(w));
        uchar top = 0;
        for (int x = 0; x < w; ++x) top = std::max(top, o[x]);
        inRange = top < 3;
      }
      if (inRange) return true;
    }
    for (int y = 0; y < h; ++y) {
      const uchar* row = picture.constScanLine(y);
      uchar* o = out->data() + size_t(y) * w;
      for (int x = 0; x < w; ++x) {
        if (!known[row[x]]) return false;
        o[x] = map[row[x]];
      }
    }
    return true;
  }
  if (picture.format() != QImage::Format_RGB32 && picture.format() != QImage::Format_ARGB32)
    return false;
  for (int y = 0; y < h; ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    uchar* o = out->data() + size_t(y) * w;
    for (int x = 0; x < w; ++x) {
      QRgb c = row[x] & 0xFFFFFF;
      if (c == (colours[0] & 0xFFFFFF))
        o[x] = 0;
      else if (c == (colours[1] & 0xFFFFFF))
        o[x] = 1;
      else if (c == (colours[2] & 0xFFFFFF))
        o[x] = 2;
      else
        return false;
    }
  }
  return true;
}

// The smallest rectangle holding every pixel that differs between two
// frames of width w and height h; empty when they are equal.
QRect ChangedRect(const uchar* a, const uchar* b, int w, int h) {
  int top = 0, bottom = h - 1;
  auto same = [&](int y) { return std::memcmp(a + size_t(y) * w, b + size_t(y) * w, w) == 0; };
  while (top < h && same(top)) ++top;
  if (top == h) return {};
  while (same(bottom)) --bottom;
  int left = w, right = -1;
  for (int y = top; y <= bottom; ++y) {
    const uchar* ra = a + size_t(y) * w;
    const uchar* rb = b + size_t(y) * w;
    int x = 0;
    while (x < left && ra[x] == rb[x]) ++x;
    left = std::min(left, x);
    int r = w - 1;
    while (r > right && ra[r] == rb[r]) --r;
    right = std::max(right, r);
  }
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

// A colour table for a picture in many colours: the three chart colours
// exactly, then the most used of its colours taken to 5 bits a channel
// (each the mean of what fell there), so that the flat background and the
// lines stay exact and the shades of the surface come close.
QList<QRgb> PopularColours(const QImage& rgb, const QRgb colours[3]) {
  std::vector<uint32_t> count(1 << 15, 0);
  std::vector<uint64_t> sum(size_t(3) << 15, 0);
  for (int y = 0; y < rgb.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x) {
      QRgb c = row[x];
      size_t bin = size_t((qRed(c) >> 3) << 10 | (qGreen(c) >> 3) << 5 | (qBlue(c) >> 3));
      ++count[bin];
      sum[3 * bin] += qRed(c);
      sum[3 * bin + 1] += qGreen(c);
      sum[3 * bin + 2] += qBlue(c);
    }
  }
  std::vector<uint32_t> bins;
  for (uint32_t b = 0; b < count.size(); ++b)
    if (count[b]) bins.push_back(b);
  size_t keep = std::min<size_t>(bins.size(), 253);
  std::partial_sort(bins.begin(), bins.begin() + ptrdiff_t(keep), bins.end(),
                    [&](uint32_t a, uint32_t b) { return count[a] > count[b]; });
  QList<QRgb> table = {colours[0] | 0xFF000000u, colours[1] | 0xFF000000u,
                       colours[2] | 0xFF000000u};
  for (size_t k = 0; k < keep; ++k) {
    uint32_t b = bins[k], n = count[b];
    table.push_back(qRgb(int(sum[3 * b] / n), int(sum[3 * b + 1] / n), int(sum[3 * b + 2] / n)));
  }
  return table;
}

}  // namespace

bool GifEncoder::AddFrame(const QImage& picture, std::string* error) {
  if (!gif_) {
    *error = "GIF encoding failed: the animation was not started";
    return false;
  }
  if (picture.size() != size_) {
    *error = "GIF encoding failed: the frame does not match the animation";
    return false;
  }
  std::vector<uchar>& indices = current_;
  if (ToGlobalIndices(picture, colours_, &indices)) {
    QRect rect(QPoint(0, 0), size_);
    if (!previous_.empty()) {
      rect = ChangedRect(previous_.data(), indices.data(), size_.width(), size_.height());
      if (rect.isEmpty()) rect = QRect(0, 0, 1, 1);  // the same picture again
    }
    if (!PutFrame(indices.data(), size_.width(), rect, nullptr, error)) return false;
    previous_.swap(current_);
    return true;
  }
  previous_.clear();
  QImage own = picture;
  if (own.format() != QImage::Format_Indexed8) {
    QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    // each pixel to the nearest colour of the table, without dithering
    own = rgb.convertToFormat(QImage::Format_Indexed8, PopularColours(rgb, colours_),
                              Qt::ThresholdDither);
  }
  if (own.isNull() || own.format() != QImage::Format_Indexed8) {
    *error = "GIF encoding failed: the picture cannot be reduced to 256 colours";
    return false;
  }
  QList<QRgb> table = own.colorTable();
  return PutFrame(own.constBits(), own.bytesPerLine(), QRect(QPoint(0, 0), size_), &table, error);
}

// One image of the animation: the part `rect` of the pixels (rows `stride`
// bytes apart, the whole picture's), with its own colour table when given.
bool GifEncoder::PutFrame(const uchar* pixels, qsizetype stride, QRect rect,
                          const QList<QRgb>* colours, std::string* error) {
  GraphicsControlBlock control{DISPOSE_DO_NOT, false, delay_, NO_TRANSPARENT_COLOR};
  GifByteType extension[4];
  size_t length = EGifGCBToExtension(&control, extension);
  ColorMapObject* map = nullptr;
  if (colours) {
    // a power of two of entries, at least 2
    int bits = 1;
    while ((1 << bits) < colours->size() && bits < 8) ++bits;
    std::vector<GifColorType> table(size_t(1) << bits, GifColorType{0, 0, 0});
    for (qsizetype i = 0; i < colours->size() && i < 256; ++i) {
      QRgb c = (*colours)[i];
      table[size_t(i)] = {GifByteType(qRed(c)), GifByteType(qGreen(c)), GifByteType(qBlue(c))};
    }
    map = GifMakeMapObject(1 << bits, table.data());
    if (!map) return Fail(E_GIF_ERR_NOT_ENOUGH_MEM, error);
  }
  bool ok =
      EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) ==
          GIF_OK &&
      EGifPutImageDesc(gif_, rect.x(), rect.y(), rect.width(), rect.height(), false, map) == GIF_OK;
  if (map) GifFreeMapObject(map);
  if (!ok) return Fail(gif_->Error, error);
  // giflib masks the pixels of the line it is given in place, so each row is
  // handed over as a copy.
  std::vector<GifPixelType> line(static_cast<size_t>(rect.width()));
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    std::memcpy(line.data(), pixels + y * stride + rect.x(), line.size());
    if (EGifPutLine(gif_, line.data(), rect.width()) != GIF_OK) return Fail(gif_->Error, error);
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
