// The View menu's choices: style, colour map, wire over the cells, colour
// bar, axis values, proportions and the box's height, fitting and zoom. They belong to the view,
// are kept in the settings store beside the configuration block (under "View/"), and never change
// the formula's settings.
#pragma once

#include <cstdint>
#include <functional>

#include "render/box_view.h"
#include "render/colour_map.h"
#include "render/styled.h"

class QComboBox;
class QWidget;

namespace qurve {

struct Chart;
struct CommandContext;

// Reads the stored choices into the chart's view (missing or unknown values
// keep the defaults: the wire net, the perceptual map, the colour bar on,
// everything else off).
void LoadViewOptions(Chart* chart);
// Writes the view's choices as they stand.
void StoreViewOptions(const Chart& chart);

// The commands. Each redraws the chart (when it is ready), repaints it and
// stores the choices.
void SetViewStyle(const CommandContext& context, ViewStyle style);
void SetColourMap(const CommandContext& context, ColourMap map);
void ToggleWireOnTop(const CommandContext& context);
void ToggleColourBar(const CommandContext& context);
void ToggleAxisValues(const CommandContext& context);
// "True" proportions or the box; a change starts from no zoom (the two
// pictures have nothing in common to zoom), fitted when fitting is automatic.
void SetProportions(const CommandContext& context, Proportions proportions);
// Asks for the box's height in percent of its width.
void AskBoxHeight(const CommandContext& context);
void FitToWindow(const CommandContext& context);
void ToggleFitAutomatically(const CommandContext& context);
void ZoomView(const CommandContext& context, double factor);
// The default angles and no zoom.
void ResetView(const CommandContext& context);
// In "True" proportions, a surface that reaches out of the chart (or
// behind the eye) is noted in the status bar with the keys that bring all
// of it in (Fit, the box); the note goes once the picture holds it all.
void NoteSurfaceOutside(const CommandContext& context);

// Checks the menu entries and sets the toolbar's style box by the view.
void SyncViewActions(const CommandContext& context);
// The toolbar's drop-down of the three styles; a choice is handed to `run`
// as its style command (the window runs it as it runs the menu's);
// `context` must outlive the box.
QComboBox* CreateStyleBox(const CommandContext& context, QWidget* parent,
                          std::function<void(uint32_t command)> run);

}  // namespace qurve
