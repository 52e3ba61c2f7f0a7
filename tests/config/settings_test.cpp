#include "config/settings.h"

#include <gtest/gtest.h>

namespace qurve {
namespace {

// The stored entry is blue, green, red; the colour table wants 0xFFRRGGBB.
TEST(Settings, FrameColourFollowsThePalette) {
  ConfigBlock config = DefaultConfigBlock();
  EXPECT_EQ(FrameColour(config, kBackground), 0xFF000080u);  // navy
  config.palette[kGrid] = {0x33, 0x22, 0x11, 0};
  EXPECT_EQ(FrameColour(config, kGrid), 0xFF112233u);
}

}  // namespace
}  // namespace qurve
