/*
 * Converts the settings' middles and scale to formula units by dividing each by 128, and picks
 * round tick values that span a range.
 */
#include "render/chart_decorations.h"

#include <cmath>

namespace qurve {

AxisUnits AxisUnitsOf(const SettingsBlock& s) {
  return {s.xmid / 128.0, s.ymid / 128.0, s.zmid / 128.0, s.scale / 128.0};
}

std::vector<double> NiceTicks(double low, double high, int count) {
  if (!(high > low) || !std::isfinite(low) || !std::isfinite(high) || count < 1) return {low};
  double raw = (high - low) / count;
  double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  double f = raw / magnitude;
  // For 0 to 1 with count 5: raw is 0.2, magnitude 0.1 and f is 2, so unit is 2 and step is 0.2.
  double unit = f < 1.5 ? 1 : f < 3 ? 2 : f < 7 ? 5 : 10, step = unit * magnitude;
  // below 1 the values are formed as k x unit / 10^n, so that 3 x 0.2 is 0.6
  double tenths = magnitude < 1 ? std::round(1 / magnitude) : 0;
  std::vector<double> ticks;
  // The 1e-9 margins keep an end that falls on a step, give or take rounding, as a tick.
  for (double k = std::ceil(low / step - 1e-9); k * step <= high + step * 1e-9; k += 1)
    ticks.push_back(tenths > 0 ? k * unit / tenths : k * step);
  if (ticks.empty()) ticks.push_back(low);
  return ticks;
}

}  // namespace qurve
