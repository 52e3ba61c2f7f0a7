#include "output/gif_encoder.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/status.h"

namespace qurve::output {

namespace {

void PutLittle16(QByteArray* out, int v) {
  out->append(static_cast<char>(v & 0xFF));
  out->append(static_cast<char>((v >> 8) & 0xFF));
}

// A colour table: three bytes per entry, 2^bits entries (unused ones black).
void PutColourTable(QByteArray* out, const QRgb* colours, int count, int bits) {
  for (int i = 0; i < (1 << bits); ++i) {
    const QRgb c = i < count ? colours[i] : 0;
    out->append(static_cast<char>(qRed(c)));
    out->append(static_cast<char>(qGreen(c)));
    out->append(static_cast<char>(qBlue(c)));
  }
}

// The Netscape application extension: loop count 0, for ever.
void PutLoopForever(QByteArray* out) {
  static const char kLoop[] = "\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00";
  out->append(kLoop, sizeof kLoop - 1);
}

constexpr int kMaxCode = 4095;  // GIF's codes have at most 12 bits

// The LZW data of one image as GIF has it, after the byte of its minimum
// code size: codes from minimum + 1 bits up to 12, least significant bit
// first, a clear code first and again whenever the table is full, the end
// code last, in sub-blocks of at most 255 bytes and an empty one. The
// steps are those of the common encoders (giflib's), which every decoder
// reads: a code goes out, its width grows once the next free code no
// longer fits, then the new string takes the next free code.
class LzwWriter {
 public:
  LzwWriter(QByteArray* out, int minimum, LzwCodeTable* table)
      : out_(out), minimum_(minimum), clear_(1 << minimum), table_(table) {
    table_->codes.resize(size_t(kMaxCode + 1) << minimum);
    out_->append(static_cast<char>(minimum));
    NewTable();
    Put(clear_);
  }

  // Pixel values below 2^minimum.
  void Pixels(const uchar* p, int n) {
    int i = 0;
    if (string_ < 0 && n > 0) string_ = p[i++];
    uint32_t* table = table_->codes.data();
    uint32_t mark = table_->generation << 12;
    for (; i < n; ++i) {
      const size_t at = (size_t(string_) << minimum_) | p[i];
      if ((table[at] & ~uint32_t{kMaxCode}) == mark) {
        string_ = static_cast<int>(table[at] & kMaxCode);
        continue;
      }
      Put(string_);
      string_ = p[i];
      if (next_ >= kMaxCode) {  // full: a clear code and a new table
        Put(clear_);
        NewTable();
        mark = table_->generation << 12;
      } else {
        table[at] = mark | static_cast<uint32_t>(next_++);
      }
    }
  }

  void Finish() {
    if (string_ >= 0) Put(string_);
    Put(clear_ + 1);  // the end
    if (bits_ > 0) Byte(static_cast<uint8_t>(pending_));
    if (blockSize_ > 0) FlushBlock();
    out_->append('\0');
  }

 private:
  // An empty table: the next free code after the clear and end codes; a new
  // generation makes every entry stale (the table is wiped only when the
  // generations run out).
  void NewTable() {
    next_ = clear_ + 2;
    width_ = minimum_ + 1;
    if (++table_->generation >= (1u << 20)) {
      std::fill(table_->codes.begin(), table_->codes.end(), 0);
      table_->generation = 1;
    }
  }

  void Put(int code) {
    pending_ |= static_cast<uint64_t>(code) << bits_;
    bits_ += width_;
    while (bits_ >= 8) {
      Byte(static_cast<uint8_t>(pending_));
      pending_ >>= 8;
      bits_ -= 8;
    }
    if (next_ >= (1 << width_) && width_ < 12) ++width_;
  }

  void Byte(uint8_t b) {
    block_[blockSize_++] = b;
    if (blockSize_ == 255) FlushBlock();
  }

  void FlushBlock() {
    out_->append(static_cast<char>(blockSize_));
    out_->append(reinterpret_cast<const char*>(block_), blockSize_);
    blockSize_ = 0;
  }

  QByteArray* out_;
  int minimum_;
  int clear_;
  LzwCodeTable* table_;
  int next_ = 0;
  int width_ = 0;
  int string_ = -1;  // the code of the string read so far, -1 before the first pixel
  uint64_t pending_ = 0;
  int bits_ = 0;
  uint8_t block_[255];
  int blockSize_ = 0;
};

}  // namespace

int GifDelayForPeriod(int periodMs) { return std::max(2, (periodMs + 5) / 10); }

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
  bytes_.append("GIF89a", 6);
  PutLittle16(&bytes_, size.width());
  PutLittle16(&bytes_, size.height());
  // A global table of four entries (a power of two: the fourth repeats the
  // background and is never used), eight bits of colour resolution.
  bytes_.append(static_cast<char>(0x80 | (7 << 4) | 1));
  bytes_.append('\0');  // background index
  bytes_.append('\0');  // no aspect ratio
  const QRgb table[4] = {colours[0], colours[1], colours[2], colours[0]};
  PutColourTable(&bytes_, table, 4, 2);
  PutLoopForever(&bytes_);
  started_ = true;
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

// How far apart two colours are: the sum of the channels' differences.
int ColourDistance(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
         std::abs(qBlue(a) - qBlue(b)) + std::abs(qAlpha(a) - qAlpha(b));
}

// Each pixel of an RGB32 picture as the index of the nearest colour of the
// table (the first of equally near ones), without dithering, in rows of the
// picture's width. Our own, not Qt's conversion, which does not survive
// running out of memory. A shaded picture has a great many colours, close
// ones side by side: the answers are kept in a small cache of fixed size,
// one place per colour's hash, rather than one entry per colour.
void NearestIndices(const QImage& rgb, const QList<QRgb>& table, std::vector<uchar>* out) {
  const int w = rgb.width(), h = rgb.height();
  out->resize(size_t(w) * size_t(h));
  constexpr int kCacheBits = 16;
  // RGB32 pixels are opaque: 0 is no colour, an empty place
  std::vector<QRgb> keys(size_t{1} << kCacheBits, 0);
  std::vector<uchar> answers(size_t{1} << kCacheBits, 0);
  auto nearest = [&](QRgb c) {
    const size_t at = (c * 2654435761u) >> (32 - kCacheBits);
    if (keys[at] == c) return answers[at];
    int best = INT_MAX;
    uchar index = 0;
    for (qsizetype k = 0; k < table.size(); ++k) {
      int d = ColourDistance(c, table[k]);
      if (d < best) {
        best = d;
        index = static_cast<uchar>(k);
      }
    }
    keys[at] = c;
    answers[at] = index;
    return index;
  };
  for (int y = 0; y < h; ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    uchar* to = out->data() + size_t(y) * w;
    for (int x = 0; x < w; ++x) to[x] = nearest(row[x]);
  }
}

}  // namespace

bool GifEncoder::AddFrame(const QImage& picture, std::string* error) {
  if (!started_) {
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
    PutFrame(indices.data(), size_.width(), rect, nullptr);
    previous_.swap(current_);
    return true;
  }
  previous_.clear();
  const QRect whole(QPoint(0, 0), size_);
  if (picture.format() == QImage::Format_Indexed8) {
    QList<QRgb> table = picture.colorTable();
    PutFrame(picture.constBits(), picture.bytesPerLine(), whole, &table);
    return true;
  }
  QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
  if (rgb.isNull()) {
    *error = ErrorMessage(kNotEnoughMemory);
    return false;
  }
  QList<QRgb> table = PopularColours(rgb, colours_);
  NearestIndices(rgb, table, &indices);
  PutFrame(indices.data(), size_.width(), whole, &table);
  return true;
}

// One image of the animation: the part `rect` of the pixels (rows `stride`
// bytes apart, the whole picture's), with its own colour table when given:
// the graphic control (the delay; each image drawn over the one before),
// the image's place, its table, its LZW data.
void GifEncoder::PutFrame(const uchar* pixels, qsizetype stride, QRect rect,
                          const QList<QRgb>* colours) {
  static const char kControl[] = "\x21\xF9\x04\x04";  // left in place, no transparency
  bytes_.append(kControl, sizeof kControl - 1);
  PutLittle16(&bytes_, delay_);
  bytes_.append('\0');
  bytes_.append('\0');
  bytes_.append('\x2C');
  PutLittle16(&bytes_, rect.x());
  PutLittle16(&bytes_, rect.y());
  PutLittle16(&bytes_, rect.width());
  PutLittle16(&bytes_, rect.height());
  int bits = 2;  // the global table's
  if (colours) {
    const int count = static_cast<int>(std::min<qsizetype>(colours->size(), 256));
    bits = 1;  // a power of two of entries, at least 2
    while ((1 << bits) < count) ++bits;
    bytes_.append(static_cast<char>(0x80 | (bits - 1)));
    PutColourTable(&bytes_, colours->constData(), count, bits);
  } else {
    bytes_.append('\0');
  }
  LzwWriter lzw(&bytes_, std::max(2, bits), &lzw_);
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    lzw.Pixels(pixels + y * stride + rect.x(), rect.width());
  lzw.Finish();
  ++frames_;
}

bool GifEncoder::Finish(QByteArray* out, std::string* error) {
  if (!started_) {
    *error = "GIF encoding failed: the animation was not started";
    return false;
  }
  started_ = false;
  bytes_.append('\x3B');  // the trailer
  *out = std::move(bytes_);
  bytes_ = QByteArray();
  return true;
}

}  // namespace qurve::output
