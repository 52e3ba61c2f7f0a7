// The command line of qurve-render.
#pragma once

#include <cstdint>
#include <string>

#include "config/settings.h"
#include "evaluation/pipeline.h"
#include "output/animation.h"
#include "output/model_file.h"
#include "output/picture_file.h"
#include "render/styled.h"

namespace qurve::cli {

struct RenderOptions {
  std::string input;  // formula file, "-" for standard input; empty with a sample
  bool useSample = false;
  Sample sample = Sample::kBridge;
  std::string sampleName;
  std::string outputPath;  // picture: the format follows the extension
  output::PictureFormat format = output::PictureFormat::kPng;
  bool model = false;  // the output is a 3D model or the points as CSV
  output::ModelRequest modelRequest;
  bool solidInMillimetres = false;  // --solid with "mm"
  bool hasFrames = false;           // --frames given: an animation over t
  int32_t framesFirst = 0;
  int32_t framesLast = -1;            // -1: up to tmax
  int32_t turnFrames = 0;             // --turn N: a full turn of alpha in N frames
  int32_t fps = output::kDefaultFps;  // frames a second of an animation
  std::string verticesPath;
  std::string pointsPath;
  bool listing = false;
  bool check = false;  // print the warnings and the compilation error first
  int32_t width = output::kDefaultPictureWidth;
  int32_t height = output::kDefaultPictureHeight;
  int32_t alpha = kDefaultView.alpha;
  int32_t beta = kDefaultView.beta;
  bool hasTime = false;
  int32_t time = 0;
  bool friendly = false;
  bool holes = false;         // --holes: undefined points left out of the surface
  double timeoutSeconds = 0;  // 0: no limit
  BufferSizes buffers = kDefaultBufferSizes;
  PaletteEntry colours[3] = {kDefaultPalette[kBackground], kDefaultPalette[kGrid],
                             kDefaultPalette[kWire]};
  StyleOptions style;           // --style, --colour-map, --wire-on-top, --no-colour-bar
  ViewProportions proportions;  // --proportions, --box-height
  bool fit = false;             // fit the picture to the chart after the rebuild
  bool axisValues = false;      // tick values along the axes
  bool help = false;
  bool version = false;
};

// Fills options from argv; false with a one-line reason in *error.
bool ParseOptions(int argc, char** argv, RenderOptions* options, std::string* error);

// The --help text, with the defaults and limits the program uses.
std::string UsageText();

}  // namespace qurve::cli
