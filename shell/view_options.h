// The View menu's choices: style, colour map, wire over the cells, colour
// bar, axis values, fitting and zoom. They belong to the view, are kept in
// the settings store beside the configuration block (under "View/"), and
// never change the formula's settings.
#pragma once

#include "render/colour_map.h"
#include "render/styled.h"

class QComboBox;

namespace qurve {

class MainWindow;
struct Chart;

// Reads the stored choices into the chart's view (missing or unknown values
// keep the defaults: the wire net, the perceptual map, the colour bar on,
// everything else off).
void LoadViewOptions(Chart* chart);
// Writes the view's choices as they stand.
void StoreViewOptions(const Chart& chart);

// The commands. Each redraws the chart (when it is ready), repaints it and
// stores the choices.
void SetViewStyle(MainWindow& window, ViewStyle style);
void SetColourMap(MainWindow& window, ColourMap map);
void ToggleWireOnTop(MainWindow& window);
void ToggleColourBar(MainWindow& window);
void ToggleAxisValues(MainWindow& window);
void FitToWindow(MainWindow& window);
void ToggleFitAutomatically(MainWindow& window);
void ZoomView(MainWindow& window, double factor);
// The default angles and no zoom.
void ResetView(MainWindow& window);

// Checks the menu entries and sets the toolbar's style box by the view.
void SyncViewActions(MainWindow& window);
// The toolbar's drop-down of the three styles.
QComboBox* CreateStyleBox(MainWindow& window);

}  // namespace qurve
