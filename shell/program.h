// The desktop program from start to exit.
#pragma once

namespace qurve {

// Loads the configuration, opens the main window, runs until it is closed
// and stores the configuration. Returns the exit code (0).
int RunSurfacePlot(int argc, char** argv);

}  // namespace qurve
