// Picture files: which format a file name asks for, and the encoders that
// turn the chart into the bytes of a PNG, SVG, PDF or GIF file. Everything
// is encoded in memory first and written whole afterwards.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <string>

#include "output/chart_picture.h"

namespace qurve::output {

// A picture's size where nothing else gives one (no chart view yet, no
// --size): the chart view's first client size.
constexpr int kDefaultPictureWidth = 800;
constexpr int kDefaultPictureHeight = 600;

enum class PictureFormat { kPng, kSvg, kPdf, kGif, kMp4, kWebm };

struct PictureFormatInfo {
  PictureFormat format;
  const char* extension;  // lower case, without the dot
  const char* name;       // for menus and messages
  bool vector;            // drawn from the vector scene
  bool video;             // moving pictures only (an animation, never a still)
};

// The formats in the order dialogs offer them.
extern const PictureFormatInfo kPictureFormats[6];

const PictureFormatInfo& FormatInfo(PictureFormat format);
// The format a file name's extension asks for (any letter case); false when
// the extension is none of them.
bool FormatFromPath(const std::string& path, PictureFormat* format);

// The largest picture side: big enough for print, small enough that a
// typing slip does not ask for gigabytes.
constexpr int kMaxPictureSide = 16384;

QByteArray EncodePng(const QImage& picture);
// The vector scene as an SVG document of the scene's size: one path element
// per shape that shows (grid lines, axes, wire rows and columns).
QByteArray EncodeSvg(const VectorScene& scene);
// The vector scene on one PDF page of the scene's size at 96 pixels per inch.
QByteArray EncodePdf(const VectorScene& scene);

// One still picture of the scene at `size` as `look` shows it, in any
// format but a video's (a GIF of one frame). False with a reason when there
// is nothing to draw or the memory cannot be had (the message of
// kNotEnoughMemory), also when Qt's encoders run out of it.
bool EncodeChartPicture(const ChartScene& scene, const PictureLook& look, QSize size,
                        PictureFormat format, QByteArray* bytes, std::string* error);
inline bool EncodeChartPicture(const ChartScene& scene, QSize size, PictureFormat format,
                               QByteArray* bytes, std::string* error) {
  return EncodeChartPicture(scene, PictureLook(), size, format, bytes, error);
}

}  // namespace qurve::output
