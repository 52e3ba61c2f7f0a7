#include "render/frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "render/frame32.h"
#include "tests/support/allocation_filter.h"

namespace qurve {
namespace {

using Pixels = std::set<std::pair<int, int>>;

// A frame whose pixels lie inside a larger buffer with guard bytes on both
// sides, so that a write outside the frame is seen.
class GuardedFrame {
 public:
  GuardedFrame(int32_t w, int32_t h) : bytes_(kGuard + size_t(w) * h + kGuard, kPoison) {
    frame_.width = w;
    frame_.height = h;
    frame_.pixels = bytes_.data() + kGuard;
    for (size_t i = 0; i < size_t(w) * h; ++i) frame_.pixels[i] = 0;
    SetPenColour(&frame_, 2);
    LiftPen(&frame_);
  }
  FrameBuffer* get() { return &frame_; }
  void Segment(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    LiftPen(&frame_);
    PenTo(&frame_, x0, y0);
    PenTo(&frame_, x1, y1);
  }
  Pixels Set() const {
    Pixels s;
    for (int y = 0; y < frame_.height; ++y)
      for (int x = 0; x < frame_.width; ++x)
        if (frame_.pixels[y * frame_.width + x] != 0) s.insert({x, y});
    return s;
  }
  bool GuardsIntact() const {
    for (size_t i = 0; i < kGuard; ++i)
      if (bytes_[i] != kPoison || bytes_[bytes_.size() - 1 - i] != kPoison) return false;
    return true;
  }

 private:
  static constexpr size_t kGuard = 64;
  static constexpr uint8_t kPoison = 0xA5;
  std::vector<uint8_t> bytes_;
  FrameBuffer frame_{};
};

// Contrast of an opaque colour against white (WCAG).
double ContrastWithWhite(uint32_t argb) {
  auto linear = [](uint32_t channel) {
    double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  double l = 0.2126 * linear((argb >> 16) & 0xFF) + 0.7152 * linear((argb >> 8) & 0xFF) +
             0.0722 * linear(argb & 0xFF);
  return 1.05 / (l + 0.05);
}

// Paper is white; light lines darken just enough to print, keeping their
// hue (the zero channels stay zero, equal ones equal); dark ones stay.
TEST(Frame, PaperColoursPrintEveryLineClearlyOnWhite) {
  struct Case {
    uint32_t screen;
    bool darkened;
  };
  const Case cases[] = {{0xFFFFFF00, true},  {0xFF00FF00, true},  {0xFFFFFFFF, true},
                        {0xFF00FFFF, true},  {0xFF000080, false}, {0xFF000000, false},
                        {0xFF595959, false}, {0xFFFF0000, true}};
  for (const Case& c : cases) {
    ChartColours paper = PaperColours({0xFF000080, c.screen, c.screen});
    EXPECT_EQ(paper.background, 0xFFFFFFFFu);
    EXPECT_EQ(paper.grid, paper.wire);
    EXPECT_GE(ContrastWithWhite(paper.wire), 4.5) << std::hex << c.screen;
    if (!c.darkened) {
      EXPECT_EQ(paper.wire, c.screen) << std::hex << c.screen;
      continue;
    }
    EXPECT_LT(ContrastWithWhite(paper.wire), 4.8)
        << std::hex << c.screen;  // not darker than needed
    for (int shift : {0, 8, 16}) {
      EXPECT_EQ(((paper.wire >> shift) & 0xFF) == 0, ((c.screen >> shift) & 0xFF) == 0);
    }
    EXPECT_EQ((paper.wire >> 16 & 0xFF) == (paper.wire >> 8 & 0xFF),
              (c.screen >> 16 & 0xFF) == (c.screen >> 8 & 0xFF));
  }
  ChartColours mixed = PaperColours({0xFF000080, 0xFFFFFF00, 0xFF000080});
  EXPECT_EQ(mixed.wire, 0xFF000080u);
  EXPECT_NE(mixed.grid, 0xFFFFFF00u);
}

TEST(Frame, WidthIsRoundedUpToMultipleOfFourAndBadSizesAreIgnored) {
  const int32_t cases[][2] = {{1, 4}, {4, 4}, {5, 8}, {200, 200}, {801, 804}};
  for (const auto& c : cases) {
    FrameBuffer f{};
    ASSERT_TRUE(ResizeFrame(&f, c[0], 3));
    EXPECT_EQ(f.width, c[1]) << c[0];
    EXPECT_EQ(f.header.biWidth, c[1]);
    EXPECT_EQ(f.header.biHeight, -3);  // top row first
    EXPECT_EQ(f.header.biSizeImage, uint32_t(c[1] * 3));
    FreeFrame(&f);
  }
  FrameBuffer f{};
  ASSERT_TRUE(ResizeFrame(&f, 10, 10));
  EXPECT_FALSE(ResizeFrame(&f, 0, 5));
  EXPECT_FALSE(ResizeFrame(&f, 5, 0));
  EXPECT_EQ(f.width, 12);
  EXPECT_EQ(f.height, 10);
  FreeFrame(&f);
}

TEST(Frame, FailedAllocationKeepsTheOldFrame) {
  FrameBuffer f{};
  ASSERT_TRUE(ResizeFrame(&f, 8, 8));
  {
    test_support::RefuseAllocationsFrom refuse(0);
    EXPECT_FALSE(ResizeFrame(&f, 100, 100));
  }
  EXPECT_EQ(f.width, 8);
  EXPECT_EQ(f.height, 8);
  ClearFrame(&f);  // still a whole 8 x 8 block
  FreeFrame(&f);
}

// The quarter-pixel threshold: a minor step as soon as the line lies a
// quarter pixel beyond the current row.
TEST(Frame, QuarterPixelStepperWritesTheDocumentedPixels) {
  struct Case {
    int32_t x1, y1;
    Pixels expected;
  };
  const Case cases[] = {
      {8, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}}},
      {8, 3, {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 3}, {7, 3}, {8, 3}}},
      {3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},  // 45 degrees, along x
      {1, 8, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}, {1, 8}}},
  };
  for (const Case& c : cases) {
    GuardedFrame f(16, 16);
    f.Segment(0, 0, c.x1, c.y1);
    EXPECT_EQ(f.Set(), c.expected) << c.x1 << "," << c.y1;
  }
  // Reversed direction ends exactly on its end point too.
  GuardedFrame f(16, 16);
  f.Segment(8, 3, 0, 0);
  EXPECT_EQ(f.Set().size(), 9u);
  EXPECT_TRUE(f.Set().count({0, 0}));
  EXPECT_TRUE(f.Set().count({8, 3}));
}

TEST(Frame, PenUpPlacesAndZeroLengthWritesOnePixel) {
  GuardedFrame f(8, 8);
  LiftPen(f.get());
  PenTo(f.get(), 3, 4);
  EXPECT_TRUE(f.Set().empty());
  PenTo(f.get(), 3, 4);
  EXPECT_EQ(f.Set(), (Pixels{{3, 4}}));
}

TEST(Frame, SegmentsOutsideWriteNothingButMoveThePen) {
  const int32_t outside[][4] = {{-10, 2, -3, 5}, {9, 2, 30, 6}, {1, -5, 6, -1}, {1, 8, 6, 20}};
  for (const auto& s : outside) {
    GuardedFrame f(8, 8);
    f.Segment(s[0], s[1], s[2], s[3]);
    EXPECT_TRUE(f.Set().empty());
  }
  // The next segment starts from the unclipped end point (-3, 5).
  GuardedFrame f(8, 8);
  f.Segment(-10, 5, -3, 5);
  PenTo(f.get(), 2, 5);
  EXPECT_EQ(f.Set(), (Pixels{{0, 5}, {1, 5}, {2, 5}}));
}

TEST(Frame, FarOutsideStartIsClippedAndEndsOnTheInsidePoint) {
  GuardedFrame f(40, 30);
  f.Segment(-5000000, -3000000, 10, 7);
  Pixels s = f.Set();
  EXPECT_TRUE(s.count({10, 7}));
  EXPECT_FALSE(s.empty());
  for (const auto& p : s) EXPECT_LE(p.first, 10);
  EXPECT_TRUE(f.GuardsIntact());
  // Both ends far out, crossing the frame.
  GuardedFrame g(40, 30);
  g.Segment(-2000000000, 15, 2000000000, 15);
  EXPECT_EQ(g.Set().size(), 40u);
}

// Random segments with coordinates anywhere in int32 never write outside.
TEST(Frame, NoSegmentWritesOutsideTheFrame) {
  std::mt19937 rng(7);
  const int32_t ranges[] = {50, 5000, 3000000, INT32_MAX};
  GuardedFrame f(36, 21);
  for (int32_t range : ranges) {
    std::uniform_int_distribution<int32_t> d(-range, range == INT32_MAX ? range : range + 36);
    for (int i = 0; i < 20000; ++i) f.Segment(d(rng), d(rng), d(rng), d(rng));
  }
  EXPECT_TRUE(f.GuardsIntact());
}

}  // namespace
}  // namespace qurve
