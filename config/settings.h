// The settings records of the program and their built-in defaults.
//
// ConfigBlock is the one record that survives between runs (see
// config_store.h); everything else starts from its defaults at every start.
// The working and default settings, the buffer sizes and the view angles
// belong to a chart (evaluation/pipeline.h); the configuration block and the
// animation settings are the program's, instances owned here.
#pragma once

#include <algorithm>
#include <cstdint>

#include "runtime/real80.h"
#include "runtime/settings_block.h"

namespace qurve {

#pragma pack(push, 1)

// One colour-table entry, in the byte order of the stored value and of the
// frame's colour table.
struct PaletteEntry {
  uint8_t blue;
  uint8_t green;
  uint8_t red;
  uint8_t reserved;
};

// The main window's rectangle; every field kUseDefault lets the window
// manager choose position and size.
struct WindowRect {
  int32_t left;
  int32_t top;
  int32_t width;
  int32_t height;
};

// The editor font in the 60-byte LOGFONT layout of the stored value.
struct LogFont {
  int32_t height;  // negative: the character height in pixels
  int32_t width;
  int32_t escapement;
  int32_t orientation;
  int32_t weight;  // 400 normal, 700 bold
  uint8_t italic;
  uint8_t underline;
  uint8_t strikeOut;
  uint8_t charSet;
  uint8_t outPrecision;
  uint8_t clipPrecision;
  uint8_t quality;
  uint8_t pitchAndFamily;
  char faceName[32];  // zero-terminated when written by us; read with care
};

// Palette indices: frame pixel values and the rows of the Chart page.
enum PaletteIndex { kBackground = 0, kGrid = 1, kWire = 2 };

struct ConfigBlock {
  PaletteEntry palette[3];
  WindowRect windowRect;
  LogFont editorFont;
  uint8_t flags[4];  // [0] friendlySyntax; [1..3] reserved, carried unchanged
};

#pragma pack(pop)

static_assert(sizeof(PaletteEntry) == 4);
static_assert(sizeof(LogFont) == 60);
static_assert(sizeof(ConfigBlock) == 92);

struct BufferSizes {
  uint32_t operatorSize;
  uint32_t conversionSize;
  uint32_t breakSize;
  uint32_t executableSize;
  uint32_t dataSize;
  uint32_t stackSize;
};

struct AnimationSettings {
  int32_t alphaSpeed;
  int32_t betaSpeed;
  int32_t speed;  // 1..20; timer period (21 - speed) x 16 ms
};

// The view angles in 1/1024 of a turn; never stored.
struct ViewAngles {
  int32_t alpha;
  int32_t beta;
};

constexpr int32_t kUseDefault = INT32_MIN;  // CW_USEDEFAULT

// The p-q grid has 2 to 200 points each way: what a formula or the
// Properties dialog asks for is clamped into this range.
constexpr int32_t kMinGridPoints = 2;
constexpr int32_t kMaxGridPoints = 200;

// Points of a pgran x qgran grid, each count read as unsigned (the buffers
// are sized by this product, so a stray negative count asks for too much
// memory instead of too little).
constexpr uint64_t GridCount(int32_t pgran, int32_t qgran) {
  return uint64_t{static_cast<uint32_t>(pgran)} * static_cast<uint32_t>(qgran);
}
inline uint64_t GridCount(const SettingsBlock& s) { return GridCount(s.pgran, s.qgran); }
constexpr uint32_t kMinBufferSize = 1024;
constexpr uint32_t kMaxBufferSize = 65536;

// Built-in defaults.
// The palette: navy background, yellow grid, green wire.
constexpr PaletteEntry kDefaultPalette[3] = {{128, 0, 0, 0}, {0, 255, 255, 0}, {0, 255, 0, 0}};
ConfigBlock DefaultConfigBlock();
SettingsBlock DefaultSettingsBlock();
constexpr BufferSizes kDefaultBufferSizes = {1024, 1024, 1024, 1024, 1024, 1024};
constexpr AnimationSettings kDefaultAnimation = {2, 0, 19};
constexpr ViewAngles kDefaultView = {128, 128};

// The program's own records: the configuration block (stored between runs)
// and the animation settings (kept until the program ends), at their
// built-in defaults when made. The program's window owns one, as
// qurve-render does, and hands it to whatever reads or changes it.
struct Preferences {
  ConfigBlock configBlock = DefaultConfigBlock();
  AnimationSettings animationSettings = kDefaultAnimation;
};

// The animation timer's period in ms: (21 - speed) x 16, speed held to 1..20.
inline int AnimationPeriod(const AnimationSettings& animation) {
  return (21 - std::clamp(animation.speed, 1, 20)) * 16;
}

// The stored Friendly syntax option; a chart hands its own copy to the run.
inline bool FriendlySyntax(const ConfigBlock& config) { return config.flags[0] != 0; }

void CopySettings(const SettingsBlock& source, SettingsBlock* destination);

// A palette entry as 0xFFRRGGBB, the form of a presented frame's colour
// table.
constexpr uint32_t PaletteColour(const PaletteEntry& e) {
  return 0xFF000000u | (uint32_t{e.red} << 16) | (uint32_t{e.green} << 8) | e.blue;
}

// The colour of a frame index (PaletteIndex) in a configuration: what the
// presenters of a frame put in its colour table.
inline uint32_t FrameColour(const ConfigBlock& config, int index) {
  return PaletteColour(config.palette[index]);
}

// Sum of the 92 bytes of a block, each unsigned.
uint32_t ConfigChecksum(const ConfigBlock& block);

}  // namespace qurve
