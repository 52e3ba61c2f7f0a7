// A drawing in the hidden-lines or shaded style: the vertices projected
// with their depths, the frame it draws into, and the colouring by height.
#pragma once

#include "render/colour_map.h"
#include "render/drawing_threads.h"
#include "render/frame32.h"
#include "render/raster.h"
#include "render/scene.h"
#include "render/shading.h"
#include "render/view_style.h"

namespace qurve::styled {

// What a drawing in the hidden-lines or shaded style works from: the
// projected points with their depths, the frame, and the colours by height.
struct Pass {
  ViewTrig trig;
  const float* w;
  Target target;
  HeightRange range{};  // the colouring: shaded only
  ColourTable table{};
  Shader shader{};
};

// Projects the vertices with their depths into the frame's scratch and sets
// up the colouring. False without the memory for the depths.
bool BeginPass(const ChartScene& scene, const Viewport& viewport, const StyleOptions& options,
               const ChartColours& colours, Frame32* frame, Pass* pass,
               const DrawingThreads* threads = nullptr);

}  // namespace qurve::styled
