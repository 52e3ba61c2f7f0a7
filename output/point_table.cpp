#include "output/point_table.h"

#include <cstdio>

#include "runtime/fpu.h"
#include "runtime/real80.h"

namespace qurve::output {

namespace {

struct LayoutRow {
  const char* heading;
  const char* defined;    // format of a defined point's line
  const char* undefined;  // and of one that is not
};

const LayoutRow kLayouts[] = {
    {"", "%.17g %.17g %.17g %.17g %.17g 1\n", "%.17g %.17g nan nan nan 0\n"},
    {"p,q,x,y,z,defined\n", "%.17g,%.17g,%.17g,%.17g,%.17g,1\n", "%.17g,%.17g,nan,nan,nan,0\n"},
};

}  // namespace

// p and q are the grid walk's own (accumulated steps), made doubles in the
// rounding the surface's values were converted in (toward minus infinity
// for a formula, to nearest for a sample), so that x = p prints as p.
std::string PointTable(const Chart& chart, PointLayout layout) {
  if (!ChartReady(chart)) return {};
  const LayoutRow& row = kLayouts[static_cast<int>(layout)];
  std::string out = row.heading;
  fpu::ModeScope mode(ChartShowsSample(chart) ? fpu::kControlNearest : fpu::kControlDown);
  const SurfacePoint* v = ChartSurface(chart);
  const SettingsBlock& s = chart.working();
  long double pmin = ToLongDouble(s.pmin), qmin = ToLongDouble(s.qmin);
  long double pStep = (ToLongDouble(s.pmax) - pmin) / (s.pgran - 1);
  long double qStep = (ToLongDouble(s.qmax) - qmin) / (s.qgran - 1);
  out.reserve(out.size() + size_t(s.pgran) * s.qgran * 96);
  char line[160];
  long double q = qmin;
  for (int32_t j = 0; j < s.qgran; ++j, q += qStep) {
    long double p = pmin;
    for (int32_t i = 0; i < s.pgran; ++i, p += pStep, ++v) {
      const double pq[2] = {fpu::Fstp64(p), fpu::Fstp64(q)};
      int len = v->defined
                    ? std::snprintf(line, sizeof line, row.defined, pq[0], pq[1], v->x, v->y, v->z)
                    : std::snprintf(line, sizeof line, row.undefined, pq[0], pq[1]);
      out.append(line, static_cast<size_t>(len));
    }
  }
  return out;
}

}  // namespace qurve::output
