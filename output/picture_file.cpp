#include "output/picture_file.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <algorithm>
#include <cctype>
#include <memory>
#include <new>

#include "output/gif_encoder.h"
#include "qurve_version.h"
#include "runtime/status.h"

namespace qurve::output {

const PictureFormatInfo kPictureFormats[6] = {
    {PictureFormat::kPng, "png", "PNG", false, false},
    {PictureFormat::kSvg, "svg", "SVG", true, false},
    {PictureFormat::kPdf, "pdf", "PDF", true, false},
    {PictureFormat::kGif, "gif", "GIF", false, false},
    {PictureFormat::kMp4, "mp4", "MP4", false, true},
    {PictureFormat::kWebm, "webm", "WebM", false, true},
};

const PictureFormatInfo& FormatInfo(PictureFormat format) {
  return kPictureFormats[static_cast<int>(format)];
}

bool FormatFromPath(const std::string& path, PictureFormat* format) {
  size_t dot = path.find_last_of('.');
  size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::string extension = path.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const PictureFormatInfo& info : kPictureFormats) {
    if (extension == info.extension) {
      *format = info.format;
      return true;
    }
  }
  return false;
}

QByteArray EncodePng(const QImage& picture) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!picture.save(&buffer, "PNG")) return {};
  return bytes;
}

QByteArray EncodeSvg(const VectorScene& scene) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator svg;
  svg.setOutputDevice(&buffer);
  svg.setSize(scene.size);
  svg.setViewBox(QRect(QPoint(0, 0), scene.size));
  // 96 per inch: the size written in millimetres is the picture's size in
  // CSS pixels, as browsers and editors show it.
  svg.setResolution(96);
  svg.setTitle(QStringLiteral(QURVE_PRODUCT_NAME " chart"));
  // Qt's SVG and PDF writers build the document in memory while the painter
  // paints, and ending the painter writes the rest: either can run out of
  // memory and throw, which goes on to the caller.
  const QRectF target(QPointF(0, 0), QSizeF(scene.size));
  if (!PaintGuarded(&svg, [&](QPainter* painter) { PaintVectorScene(painter, scene, target); }))
    return {};
  return bytes;
}

QByteArray EncodePdf(const VectorScene& scene) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter pdf(&buffer);
  pdf.setCreator(QStringLiteral(QURVE_PRODUCT_NAME));
  pdf.setTitle(QStringLiteral(QURVE_PRODUCT_NAME " chart"));
  pdf.setResolution(96);
  // A page of exactly the picture's size: 96 pixels are 72 points.
  QSizeF points(scene.size.width() * 0.75, scene.size.height() * 0.75);
  pdf.setPageLayout(QPageLayout(QPageSize(points, QPageSize::Point), QPageLayout::Portrait,
                                QMarginsF(0, 0, 0, 0)));
  QRectF page(QPointF(0, 0), QSizeF(pdf.width(), pdf.height()));
  if (!PaintGuarded(&pdf, [&](QPainter* painter) { PaintVectorScene(painter, scene, page); }))
    return {};
  return bytes;
}

namespace {

bool EncodeVector(const ChartScene& scene, const PictureLook& look, QSize size,
                  PictureFormat format, QByteArray* bytes, std::string* error) {
  VectorScene vectors = ChartVectorScene(scene, look, size);
  if (!vectors.drawn) {  // the depth had no memory
    *error = ErrorMessage(kNotEnoughMemory);
    return false;
  }
  *bytes = format == PictureFormat::kSvg ? EncodeSvg(vectors) : EncodePdf(vectors);
  return true;
}

bool EncodeRaster(const ChartScene& scene, const PictureLook& look, QSize size,
                  PictureFormat format, QByteArray* bytes, std::string* error) {
  PictureFrame frame;
  QImage picture = frame.Draw(scene, look, size);
  if (picture.isNull()) {
    *error = ErrorMessage(kNotEnoughMemory);
    return false;
  }
  if (format == PictureFormat::kPng) {
    *bytes = EncodePng(picture);
    return true;
  }
  GifEncoder gif;
  QRgb colours[3] = {look.colours.background, look.colours.grid, look.colours.wire};
  return gif.Begin(size, colours, 0, error) && gif.AddFrame(picture, error) &&
         gif.Finish(bytes, error);
}

}  // namespace

bool EncodeChartPicture(const ChartScene& scene, const PictureLook& look, QSize size,
                        PictureFormat format, QByteArray* bytes, std::string* error) {
  if (!scene.vertices) {
    *error = "there is no chart to write";
    return false;
  }
  if (size.isEmpty() || size.width() > kMaxPictureSide || size.height() > kMaxPictureSide) {
    *error = "a picture is 1 to " + std::to_string(kMaxPictureSide) + " pixels wide and high";
    return false;
  }
  if (FormatInfo(format).video) {
    *error = std::string("a ") + FormatInfo(format).name + " file is a video: export an animation";
    return false;
  }
  // Memory that runs out here, in our drawing or in Qt's encoders, fails
  // this picture and nothing else.
  try {
    bool encoded = FormatInfo(format).vector
                       ? EncodeVector(scene, look, size, format, bytes, error)
                       : EncodeRaster(scene, look, size, format, bytes, error);
    if (!encoded) return false;
  } catch (const std::bad_alloc&) {
    bytes->clear();
    *error = ErrorMessage(kNotEnoughMemory);
    return false;
  }
  // Qt's encoders write into memory and say no more than that they failed:
  // the memory ran out.
  if (bytes->isEmpty()) {
    *error = ErrorMessage(kNotEnoughMemory);
    return false;
  }
  return true;
}

}  // namespace qurve::output
