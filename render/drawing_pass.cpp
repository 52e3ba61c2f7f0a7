#include "render/drawing_pass.h"

#include <cmath>

namespace qurve::styled {

bool BeginPass(const ChartScene& scene, const Viewport& viewport, const StyleOptions& options,
               const ChartColours& colours, Frame32* frame, Pass* pass,
               const DrawingThreads* threads) {
  uint32_t count = uint32_t(scene.pgran) * uint32_t(scene.qgran);
  if (!ResizeBlock(&frame->vertexDepthBlock, size_t{count} * sizeof(float))) return false;
  float* w = BlockData<float>(frame->vertexDepthBlock);
  pass->trig = ComputeViewTrig(scene.alpha, scene.beta, scene.scale, viewport);
  RunParts(threads, [&](int part, int parts) {
    const uint32_t from = ShareStart(count, part, parts), to = ShareStart(count, part + 1, parts);
    ProjectVerticesWithDepth(pass->trig, scene.vertices + from, to - from, scene.projected + from,
                             w + from);
  });
  // a hole is as a point behind the eye: no cell or segment reaches it
  if (scene.holes && scene.surface)
    for (uint32_t k = 0; k < count; ++k)
      if (!scene.surface[k].defined) w[k] = 0;
  pass->w = w;
  pass->target = {frame->pixels, frame->depth, frame->width, frame->height};
  // hidden lines colour nothing by height
  if (options.style != ViewStyle::kShaded) return true;
  pass->range = SurfaceHeightRange(scene);
  pass->table = MakeColourTable(options.colourMap, colours.grid, colours.wire);
  // towards the viewer: the eye sits at depth -1.5 x scale on the view axis
  const ViewTrig& trig = pass->trig;
  float ca = trig.ca / 512.0f, sa = trig.sa / 512.0f, cb = trig.cb / 512.0f, sb = trig.sb / 512.0f;
  float len = std::sqrt(cb * cb + sb * sb);
  pass->shader = {&pass->table,   options.colourMap, pass->range,
                  -cb * sa / len, -cb * ca / len,    sb / len};
  pass->shader.scene = scene.surface ? &scene : nullptr;
  pass->shader.Prepare();
  return true;
}

}  // namespace qurve::styled
