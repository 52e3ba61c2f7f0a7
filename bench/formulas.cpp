// The evaluation formula set, each written three ways, and the compile step
// the benchmarks share.
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "compiler/compiler.h"
#include "config/settings.h"
#include "evaluation/settings_bridge.h"
#include "evaluation/worker_pool.h"
#include "runtime/fpu.h"
#include "runtime/operators.h"
#include "runtime/slots.h"
#include "runtime/status.h"

namespace qurve::bench {
namespace {

using fpu::Fcos;
using fpu::Fld1;
using fpu::Fpatan;
using fpu::Fsin;
using fpu::Fsqrt;

// The native limit: the grid walk of EvaluateCompiled with the formula
// inlined and every value kept in x87 registers. Same operations in the same
// order, rounding toward minus infinity, accumulated steps, the same floors.
template <class Body>
void NativeWalk(const GridSpec& g, Vertex* out, Body body) {
  const long double xmid = g.xmid, ymid = g.ymid, zmid = g.zmid;
  // The mode is set before the steps are divided, so the step values are rounded the same way as
  // every later operation.
  SetEvaluationMode();
  // The step spans pgran - 1 intervals, so the last column lands on pmax up to rounding. For
  // example, pmin 0, pmax 6.25 and pgran 101 give a step of 0.0625.
  long double pStep = (g.pmax - g.pmin) / (g.pgran - 1);
  long double qStep = (g.qmax - g.qmin) / (g.qgran - 1);
  long double q = g.qmin;
  // q and p grow by adding the step at each pass rather than by computing min + index * step, so
  // their rounding drift matches the compiled walk.
  for (int32_t j = 0; j < g.qgran; ++j, q += qStep) {
    long double p = g.pmin;
    for (int32_t i = 0; i < g.pgran; ++i, p += pStep) {
      // Bodies that write only z leave x and y at the grid point p, q.
      long double x = p, y = q, z = 0;
      // After the body, each coordinate is centred on its mid and scaled by 128. For example, a
      // value 1.5 above xmid is stored as 192.
      body(p, q, x, y, z);
      *out++ = {fpu::Fistp32((x - xmid) * 128), fpu::Fistp32((y - ymid) * 128),
                fpu::Fistp32((z - zmid) * 128)};
    }
  }
  // This restores the numeric mode only after every vertex is written.
  ResetNumericMode();
}

// The arctangent of v is taken as v over 1 through Fpatan.
inline long double Atan(long double v) { return Fpatan(v, Fld1()); }

void NativeBridge(const GridSpec& g, Vertex* out) {
  NativeWalk(g, out, [](long double p, long double q, long double&, long double&, long double& z) {
    z = 18 / (p * p + 9) + 4 / (q * q + 10 + 6 * q) + 4 / (q * q + 10 - 6 * q);
  });
}

void NativeSine(const GridSpec& g, Vertex* out) {
  NativeWalk(g, out, [](long double p, long double q, long double&, long double&, long double& z) {
    z = Fsin(Fsqrt(p * p + q * q)) * 2;
  });
}

void NativeAtan(const GridSpec& g, Vertex* out) {
  NativeWalk(g, out, [](long double p, long double q, long double&, long double&, long double& z) {
    z = 3 * (Atan(p) + Atan(q));
  });
}

void NativeTorus(const GridSpec& g, Vertex* out) {
  NativeWalk(g, out,
             [](long double p, long double q, long double& x, long double& y, long double& z) {
               long double r = 3 + Fcos(q);
               x = r * Fcos(p);
               y = r * Fsin(p);
               z = Fsin(q);
             });
}

// The body runs before the first test of the condition.
void NativeLoop(const GridSpec& g, Vertex* out) {
  NativeWalk(g, out, [](long double p, long double q, long double&, long double&, long double& z) {
    long double i = 0, s = 0;
    do {
      s = s + (p * i - q);
      i = i + 1;
    } while (i < 50);
    z = s / 64;
  });
}

void NativeVariables(const GridSpec& g, Vertex* out) {
  NativeWalk(g, out, [](long double p, long double q, long double&, long double&, long double& z) {
    // The steps run in the order the formula text gives them. Both branches below set w and h
    // before they are read.
    long double a = p * 0.5L, b = q * 0.5L, c = a * a, d = b * b, r = c + d, w, h, k;
    if (r < 16) {
      w = 16 - r;
      h = Fsqrt(w);
    } else {
      w = r - 16;
      h = 0 - w / 8;
    }
    if (a > b)
      k = h * 2;
    else
      k = h - 1;
    long double m = a * b, n = m / (r + 1);
    z = k + n;
  });
}

std::string MuParserLoop() {
  std::string e = "s = 0";
  // The comma form has no loop, so the 50 iterations are written out with i as a literal. For
  // example, i = 2 adds ", s = s + (p * 2 - q)".
  for (int i = 0; i < 50; ++i) e += ", s = s + (p * " + std::to_string(i) + " - q)";
  // The last comma term is the value the expression yields.
  return e + ", s / 64";
}

}  // namespace

std::string ThreadsSuffix(int threads) {
  // A count at or above the processor count is named "/allcores". For example, 4 threads on 8
  // processors gives "/threads:4".
  return threads >= ProcessorCount() ? "/allcores" : "/threads:" + std::to_string(threads);
}

const std::vector<Formula>& Formulas() {
  // Built once, on the first call. The last field is 3 only for torus, whose expression ends in
  // three values for x, y and z.
  static const std::vector<Formula> formulas = {
      {"bridge", "z = 18 / (p * p + 9) + 4 / (q * q + 10 + 6 * q) + 4 / (q * q + 10 - 6 * q);",
       NativeBridge, "18 / (p * p + 9) + 4 / (q * q + 10 + 6 * q) + 4 / (q * q + 10 - 6 * q)", 1},
      {"sine3d", "z = sin(sqrt(p * p + q * q)) * 2;", NativeSine, "sin(sqrt(p * p + q * q)) * 2",
       1},
      {"atan", "z = 3 * (atan(p) + atan(q));", NativeAtan, "3 * (atan(p) + atan(q))", 1},
      {"torus",
       "pmin = 0; pmax = 6.25; qmin = 0; qmax = 6.25; main; "
       "r = 3 + cos(q); x = r * cos(p); y = r * sin(p); z = sin(q);",
       NativeTorus, "r = 3 + cos(q), r * cos(p), r * sin(p), sin(q)", 3},
      {"loop50", "main; for (i = 0; s = 0, i < 50, i += 1) s += p * i - q; z = s / 64;", NativeLoop,
       MuParserLoop(), 1},
      {"variables",
       "main; a = p * 0.5; b = q * 0.5; c = a * a; d = b * b; r = c + d; "
       "if (r < 16) { w = 16 - r; h = sqrt(w); }; else { w = r - 16; h = 0 - w / 8; }; "
       "if (a > b) k = h * 2; else k = h - 1; m = a * b; n = m / (r + 1); z = k + n;",
       NativeVariables,
       "a = p * 0.5, b = q * 0.5, c = a * a, d = b * b, r = c + d, "
       "w = r < 16 ? 16 - r : r - 16, h = r < 16 ? sqrt(w) : 0 - w / 8, "
       "k = a > b ? h * 2 : h - 1, m = a * b, n = m / (r + 1), k + n",
       1},
  };
  return formulas;
}

CompiledFormula CompileFormula(const std::string& text, uint32_t bufferSize) {
  // One buffer is shared by every call. It is refilled with 3 * bufferSize zero bytes each time,
  // so nothing from the previous compile remains.
  static std::vector<uint8_t> workspace;
  workspace.assign(3 * size_t{bufferSize}, 0);
  CompiledFormula c{};
  c.arena = std::make_unique<SlotArena>(DefaultSettingsBlock());
  SlotArena* arena = c.arena.get();
  SettingsToVariables(arena);
  AllocateRunBlock(arena, bufferSize, bufferSize, bufferSize, &c.run);
  CompilerBlock w = EqualCompilerBlock(workspace.data(), bufferSize);
  // The length includes the terminating NUL that c_str provides.
  CompileResult r = CompileProgram(reinterpret_cast<const uint8_t*>(text.c_str()),
                                   static_cast<uint32_t>(text.size() + 1), w, c.run, &c.executor);
  // A compile error is recorded, but the arena and grid are still filled.
  c.error = r.error;
  VariablesToSettings(arena);
  SettingsBlock& s = arena->settings;
  // The grid size is forced to kGrid, whatever pgran or qgran the formula assigns.
  s.pgran = kGrid;
  s.qgran = kGrid;
  const FormulaVariables& v = arena->variables;
  c.grid = {ToLongDouble(s.pmin),
            ToLongDouble(s.pmax),
            ToLongDouble(s.qmin),
            ToLongDouble(s.qmax),
            kGrid,
            kGrid,
            ToLongDouble(v.xmid),
            ToLongDouble(v.ymid),
            ToLongDouble(v.zmid)};
  return c;
}

// Many statements over a few variables, CR LF line ends as the editor gives.
std::string LargeFormula() {
  std::string text;
  for (int i = 0; i < 700; ++i) {
    // Each statement reads a variable five places ahead, modulo 16. For example, i = 0 writes "v0
    // = v5 ...", and i = 11 writes "v11 = v0 ...".
    std::string v = "v" + std::to_string(i % 16), w = "v" + std::to_string((i + 5) % 16);
    text += v + " = " + w + " + sin(p * 3) * q - 2;  # statement " + std::to_string(i) + "\r\n";
  }
  // The closing statement makes v0, last assigned by statement 688, the surface height.
  return text + "z = v0;\r\n";
}

// The whole text is built again only to measure its length.
uint32_t LargeFormulaBytes() { return static_cast<uint32_t>(LargeFormula().size()); }

}  // namespace qurve::bench
