// The program's commands, keyed by their fixed identifiers, and the table
// dispatch that runs them.
#pragma once

#include <cstdint>
#include <functional>

namespace qurve {

// Fixed identifiers of the toolbar's commands and of the main window's parts.
enum CommandId : uint32_t {
  kCommandNew = 102,
  kCommandLoad = 103,
  kCommandSave = 104,
  kCommandAnimate = 105,
  kCommandBridge = 106,
  kCommandSine3D = 107,
  kCommandArcusTangent = 108,
  kCommandProperties = 109,
  kCommandHelp = 110,
};
constexpr uint32_t kFirstCommand = kCommandNew;
constexpr uint32_t kLastCommand = kCommandHelp;

// A table is an array of entries ended by one whose key is 0.
template <typename Handler>
struct MessageEntry {
  uint32_t key;
  Handler handler;
};

// Runs the handler of the first entry whose key equals `key` with `args`.
// Returns false when the end marker is reached first; the caller's default
// handling then applies.
template <typename Handler, typename... Args>
bool DispatchByTable(const MessageEntry<Handler>* table, uint32_t key, Args&&... args) {
  for (; table->key != 0; ++table) {
    if (table->key == key) {
      std::invoke(table->handler, std::forward<Args>(args)...);
      return true;
    }
  }
  return false;
}

// The tooltip text of a command (the string table 102..110); null for any
// other identifier.
const char* CommandTooltip(uint32_t id);

// The toolbar, in order. Images 0..4 are the program's own (Animate, Bridge,
// Sine 3D, Arcus Tangent, Help); 5..19 are the desktop's standard images in
// their classic order, of which the toolbar uses 11 New, 12 Open, 13 Save and
// 15 Properties.
enum class ButtonStyle { kSeparator, kButton, kCheck };
struct ToolbarButton {
  int image;  // -1 for separators
  uint32_t command;
  bool enabled;
  ButtonStyle style;
};
constexpr int kToolbarButtonCount = 13;
extern const ToolbarButton kToolbarButtons[kToolbarButtonCount];

}  // namespace qurve
