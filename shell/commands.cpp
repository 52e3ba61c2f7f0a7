#include "shell/commands.h"

namespace qurve {

namespace {

struct TooltipString {
  uint32_t id;
  const char* text;
};

// Ended by id 0.
const TooltipString kTooltipStrings[] = {
    {kCommandNew, "New function"},
    {kCommandLoad, "Load function"},
    {kCommandSave, "Save function"},
    {kCommandAnimate, "Animate chart"},
    {kCommandBridge, "Bridge"},
    {kCommandSine3D, "Sine 3D"},
    {kCommandArcusTangent, "Arcus Tangent"},
    {kCommandProperties, "Properties"},
    {kCommandHelp, "Help"},
    {0, nullptr},
};

}  // namespace

const char* CommandTooltip(uint32_t id) {
  for (const auto* entry = kTooltipStrings; entry->id != 0; ++entry) {
    if (entry->id == id) return entry->text;
  }
  return nullptr;
}

const ToolbarButton kToolbarButtons[kToolbarButtonCount] = {
    {-1, 0, false, ButtonStyle::kSeparator},
    {11, kCommandNew, true, ButtonStyle::kButton},
    {12, kCommandLoad, true, ButtonStyle::kButton},
    {13, kCommandSave, true, ButtonStyle::kButton},
    {-1, 0, false, ButtonStyle::kSeparator},
    {0, kCommandAnimate, false, ButtonStyle::kCheck},
    {-1, 0, false, ButtonStyle::kSeparator},
    {1, kCommandBridge, true, ButtonStyle::kButton},
    {2, kCommandSine3D, true, ButtonStyle::kButton},
    {3, kCommandArcusTangent, true, ButtonStyle::kButton},
    {-1, 0, false, ButtonStyle::kSeparator},
    {15, kCommandProperties, true, ButtonStyle::kButton},
    {4, kCommandHelp, true, ButtonStyle::kButton},
};

}  // namespace qurve
