// The surface's points as text: every grid point's p and q and its x, y
// and z in the formula's units, each with every digit its double needs to
// read back the same, and whether the point is defined. One writer for the
// point list (--points) and CSV files.
#pragma once

#include <string>

#include "evaluation/pipeline.h"

namespace qurve::output {

enum class PointLayout {
  kSpaced,  // "p q x y z defined" per line, no heading
  kCsv,     // a heading line "p,q,x,y,z,defined", then the values with commas
};

// The chart's surface as it stands (the time step shown), rows by q, p
// fastest. A point that is not defined has "nan" for x, y and z and 0 as its
// flag. Empty while the chart is not ready.
std::string PointTable(const Chart& chart, PointLayout layout);

}  // namespace qurve::output
