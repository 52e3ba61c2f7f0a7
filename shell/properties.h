// The Properties command: the property sheet over the settings records.
#pragma once

namespace qurve {

class MainWindow;

// Runs the property sheet modally, owned by the main window. After OK it
// brings the program up to date through the main window: editor font,
// palette repaint, and with the chart shown ResetTimeRange, ReevaluateChart
// and a repaint.
void RunProperties(MainWindow* window);

}  // namespace qurve
