#include "shell/program.h"

int main(int argc, char** argv) { return qurve::RunSurfacePlot(argc, argv); }
