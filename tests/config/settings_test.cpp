#include "config/settings.h"

#include <gtest/gtest.h>

namespace qurve {
namespace {

// The stored entry is blue, green, red; the colour table wants 0xFFRRGGBB,
// and it follows the palette as it is at the time of the call.
TEST(Settings, FrameColourFollowsThePalette) {
  PaletteEntry saved = configBlock.palette[kGrid];
  configBlock.palette[kGrid] = {0x33, 0x22, 0x11, 0};
  EXPECT_EQ(FrameColour(kGrid), 0xFF112233u);
  configBlock.palette[kGrid] = saved;
  EXPECT_EQ(FrameColour(kGrid), PaletteColour(saved));
}

}  // namespace
}  // namespace qurve
