// The benchmark program's entry: runs every benchmark, then prints the
// side-by-side figures (ratios of one run) that docs/performance.md quotes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "evaluation/worker_pool.h"
#include "runtime/native/independence.h"
#include "runtime/status.h"

namespace qurve::bench {
namespace {

// Keeps every benchmark's time per iteration (nanoseconds of CPU time, which a
// shared machine disturbs less than wall time) by name, and
// lets the console reporter print as usual.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  // Records each kept run's figures under the run's name and then passes the runs on unchanged, so
  // later runs under the same name overwrite earlier ones.
  void ReportRuns(const std::vector<Run>& runs) override {
    // With --benchmark_repetitions the median replaces the last repetition.
    for (const Run& r : runs) {
      bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      // Errored runs and aggregates other than the median, such as mean and stddev, are skipped,
      // so they never overwrite a recorded figure.
      if (!r.error_occurred && (r.run_type == Run::RT_Iteration || median)) {
        double unit = benchmark::GetTimeUnitMultiplier(r.time_unit);
        // The adjusted time is in the run's own unit; dividing by the unit's multiplier gives
        // seconds, and times 1e9 gives nanoseconds. For example, 2.5 in milliseconds is 2.5 / 1e3
        // * 1e9 = 2.5e6 ns.
        times[r.run_name.str()] = r.GetAdjustedCPUTime() / unit * 1e9;
        // wall time too, for work spread over threads
        times[r.run_name.str() + "@real"] = r.GetAdjustedRealTime() / unit * 1e9;
        // and the files' sizes of the exports
        if (auto bytes = r.counters.find("bytes"); bytes != r.counters.end())
          times[r.run_name.str() + "@bytes"] = bytes->second.value;
      }
    }
    // Forwarding keeps the usual console table.
    ConsoleReporter::ReportRuns(runs);
  }
  // Keys are the run name (CPU ns), name + "@real" (wall ns) and name + "@bytes" (a byte count,
  // not a time).
  std::map<std::string, double> times;  // ns per iteration
};

// Returns 0 for a name with no record, for example a benchmark that was filtered out or skipped;
// every caller treats 0 as "not measured".
double Find(const std::map<std::string, double>& t, const std::string& name) {
  auto it = t.find(name);
  return it == t.end() ? 0 : it->second;
}

const char* Mark(bool reached) { return reached ? "reached" : "missed"; }

// Sorts its own copy. {3, 1, 2} gives 2; {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5. Callers pass only
// non-empty vectors.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Whether the walk of the formula may be split among threads.
bool SplitsRows(const Formula& f) {
  // Compiles the text again on each call, which happens outside any timed run.
  CompiledFormula c = CompileFormula(f.program);
  return c.error == kOk && VerticesIndependent(c.executor);
}

// The speed-up of each added core: the one-core time over the wall time on
// k threads, for every k from 2 to all cores, and what each core added
// brought on average.
void PrintSpeedUps(const std::map<std::string, double>& t, int cores) {
  // One column per thread count k from 2 to cores, then the per-core average.
  std::printf("speed-up over one core (wall time) with k threads:\n%-12s", "formula");
  for (int k = 2; k <= cores; ++k) std::printf(" %7s%-2d", "k=", k);
  std::printf(" %16s\n", "per added core");
  for (const Formula& f : Formulas()) {
    std::string base = std::string("Eval/") + f.name;
    const double a = Find(t, base + "/compiled@real");
    // Formulas without a one-core wall time get no row at all.
    if (a == 0) continue;
    std::printf("%-12s", f.name);
    double last = 0;
    for (int k = 2; k <= cores; ++k) {
      const double n = Find(t, base + ThreadsSuffix(k) + "/real_time@real");
      // After the loop, last holds the speed-up on all cores. A missing thread count prints 0.00x.
      last = n > 0 ? a / n : 0;
      std::printf(" %8.2fx", last);
    }
    // Spreads the gain beyond 1x over the added cores. For example, 8 cores at 5.00x print (5 - 1)
    // / 7 * 100 = +57%.
    if (cores > 1 && last > 0) std::printf(" %+15.0f%%", (last - 1) / (cores - 1) * 100);
    // Formulas whose vertices are not independent are marked, because their rows cannot be split
    // among threads.
    std::printf("%s\n", SplitsRows(f) ? "" : " (in order)");
  }
}

void PrintEvaluation(const std::map<std::string, double>& t) {
  const int cores = ProcessorCount();
  std::printf(
      "\nEvaluation, 200 x 200 grid (ms per grid; a = EvaluateCompiled on one core, "
      "n = on all %d cores (wall time), b = native x87 on one core, c = muParser "
      "double; a, b and c CPU time, n/b, n/c and a/n of wall times)\n",
      cores);
  std::printf("%-12s %9s %9s %9s %9s %7s %7s %7s %7s %8s\n", "formula", "a", "n", "b", "c", "a/b",
              "a/c", "n/b", "n/c", "a/n");
  // Ratios collected for the medians printed after the table.
  std::vector<double> ac, nc;
  double worstAb = 0, worstNb = 0;
  for (const Formula& f : Formulas()) {
    std::string base = std::string("Eval/") + f.name;
    double a = Find(t, base + "/compiled"), b = Find(t, base + "/native"),
           c = Find(t, base + "/muparser"), n = Find(t, base + "/allcores/real_time@real");
    // A row needs all three one-core figures. A missing all-core figure only prints zeros in its
    // columns.
    if (a == 0 || b == 0 || c == 0) continue;
    // n is wall time: it is set against the others' wall time
    double aw = Find(t, base + "/compiled@real"), bw = Find(t, base + "/native@real"),
           cw = Find(t, base + "/muparser@real");
    // Needs both an all-core run and a formula whose rows can be split.
    bool split = n > 0 && SplitsRows(f);
    std::printf("%-12s %9.3f %9.3f %9.3f %9.3f %7.2f %7.2f %7.2f %7.2f %7.2fx%s\n", f.name, a / 1e6,
                n / 1e6, b / 1e6, c / 1e6, a / b, a / c, n > 0 ? n / bw : 0, n > 0 ? n / cw : 0,
                n > 0 ? aw / n : 0, split ? "" : " (in order)");
    ac.push_back(a / c);
    if (n > 0) nc.push_back(n / cw);
    worstAb = std::max(worstAb, a / b);
    // Formulas walked in order are left out, so only the split formulas set the all-core goal.
    if (split) worstNb = std::max(worstNb, n / bw);
  }
  // With no complete row, nothing below is printed; this also keeps Median from seeing an empty
  // vector.
  if (ac.empty()) return;
  std::printf("one core: worst a/b %.2f (goal <= 1.5: %s); median a/c %.2f (goal < 0.8: %s)\n",
              worstAb, Mark(worstAb <= 1.5), Median(ac), Mark(Median(ac) < 0.8));
  std::printf(
      "all %d cores: worst n/b over the formulas split in rows %.2f (goal <= 1.0: %s); median "
      "n/c %.2f\n",
      cores, worstNb, Mark(worstNb > 0 && worstNb <= 1.0), nc.empty() ? 0 : Median(nc));
  PrintSpeedUps(t, cores);
  double worstSurface = 0;
  std::printf("keeping the full-precision surface, one core (a with / a without):");
  for (const Formula& f : Formulas()) {
    std::string base = std::string("Eval/") + f.name;
    // A ratio of 1.030 means keeping the surface costs 3 % on one core.
    const double with = Find(t, base + "/compiled"), without = Find(t, base + "/records-only");
    if (with == 0 || without == 0) continue;
    std::printf(" %s %.3f", f.name, with / without);
    worstSurface = std::max(worstSurface, with / without);
  }
  std::printf("\nworst %.3f (goal <= 1.05: %s)\n", worstSurface, Mark(worstSurface <= 1.05));
  std::printf("undefined points left out, none undefined, one core (holes on / off):");
  for (const Formula& f : Formulas()) {
    std::string base = std::string("Eval/") + f.name;
    const double on = Find(t, base + "/holes"), off = Find(t, base + "/compiled");
    if (on > 0 && off > 0) std::printf(" %s %.3f", f.name, on / off);
  }
  // Built with the same ThreadsSuffix(cores) that registration uses for ProcessorCount(), so the
  // names match.
  const std::string all = ThreadsSuffix(cores) + "/real_time@real";
  const double hemisphere = Find(t, "Holes/hemisphere" + all), sphere = Find(t, "Holes/sphere" + all);
  // One-core names carry no suffix and hold CPU time, so this pair is not set against the all-core
  // wall times.
  const double hemisphere1 = Find(t, "Holes/hemisphere"), sphere1 = Find(t, "Holes/sphere");
  if (hemisphere > 0 && sphere > 0)
    std::printf(
        "\nhemisphere with holes, all cores: %.3f ms against %.3f ms without an undefined point: "
        "%.2f x (goal <= 1.2: %s); one core %.3f / %.3f ms: %.2f x\n",
        hemisphere / 1e6, sphere / 1e6, hemisphere / sphere, Mark(hemisphere / sphere <= 1.2),
        hemisphere1 / 1e6, sphere1 / 1e6, sphere1 > 0 ? hemisphere1 / sphere1 : 0);
}

// Prints peer over ours. For example, 3 ms against 12 ms prints "4.0 x faster". Nothing is printed
// if either figure is missing.
void PrintPair(const std::map<std::string, double>& t, const char* label, const std::string& ours,
               const std::string& peer) {
  double a = Find(t, ours), b = Find(t, peer);
  if (a == 0 || b == 0) return;
  std::printf("%-34s %9.3f ms vs %9.3f ms: %.1f x faster\n", label, a / 1e6, b / 1e6, b / a);
}

// The shaded 800 x 600 animation as GIF, MP4 and WebM: wall time against
// evaluating and drawing the same frames, and the files' sizes.
void PrintVideoExport(const std::map<std::string, double>& t) {
  // The name ending Google Benchmark gives a benchmark registered with Arg(800),
  // MeasureProcessCPUTime and UseRealTime.
  const std::string suffix = "/800/process_time/real_time";
  double a = Find(t, "Export/Shaded/EvaluateAndDraw" + suffix + "@real");
  // Without the baseline, no export line is printed.
  if (a <= 0) return;
  // The GIF's own size, so the GIF line shows 1.000 and the others show their fraction of it.
  double gifBytes = Find(t, "Export/Shaded/Gif" + suffix + "@bytes");
  for (const char* format : {"Gif", "Mp4", "WebM"}) {
    std::string name = std::string("Export/Shaded/") + format + suffix;
    double b = Find(t, name + "@real"), bytes = Find(t, name + "@bytes");
    if (b <= 0) continue;
    // The CPU ratio uses the names without "@real", which hold the process's CPU time.
    std::printf(
        "101-frame shaded %s at 800 x 600: evaluate and draw %.1f ms, export %.1f ms: %.2f x "
        "wall (MP4 goal <= 1.5); CPU %.2f x; %.0f KB, %.3f of the GIF (MP4 goal <= 0.333)\n",
        format, a / 1e6, b / 1e6, b / a,
        Find(t, name) / Find(t, "Export/Shaded/EvaluateAndDraw" + suffix), bytes / 1024,
        gifBytes > 0 ? bytes / gifBytes : 0.0);
  }
}

// Prints in a fixed order; each section leaves out lines whose runs are missing.
void PrintSummary(const std::map<std::string, double>& t) {
  PrintEvaluation(t);
  std::printf("\nDrawing into an 800 x 600 frame (DrawChart vs QPainter, same polylines)\n");
  PrintPair(t, "64 x 64", "Draw/DrawChart/64", "Draw/QPainter/64");
  PrintPair(t, "200 x 200", "Draw/DrawChart/200", "Draw/QPainter/200");
  double project = Find(t, "Draw/Parts/Project/200"), clear = Find(t, "Draw/Parts/Clear"),
         net = Find(t, "Draw/Parts/WireNet/200");
  if (project > 0 && clear > 0 && net > 0)
    std::printf("200 x 200 in parts: projection %.3f ms, clearing %.3f ms, wire net %.3f ms\n",
                project / 1e6, clear / 1e6, net / 1e6);
  // The if-initializer prints the line only when the figure is nonzero.
  if (double p = Find(t, "Present/Indexed8ToScreen"))
    std::printf("presenting the frame (Indexed8 -> 32-bit backing store): %.3f ms\n", p / 1e6);
  if (double tick = Find(t, "Tick/Sine/200"))
    std::printf("\nwhole tick, sine formula, 200 x 200, one core: %.3f ms\n", tick / 1e6);
  if (double tick = Find(t, "Tick/Sine/200/allcores/real_time@real"))
    std::printf(
        "whole tick, sine formula, 200 x 200, all cores (wall time): %.3f ms (goal < 2 ms: "
        "%s)\n",
        tick / 1e6, Mark(tick < 2e6));
  const std::string parts = "Tick/Sine/200/allcores/";
  // Manually timed parts, each recorded as wall time under "@real".
  double evaluate = Find(t, parts + "evaluate/manual_time@real"),
         draw = Find(t, parts + "draw/manual_time@real"),
         paint = Find(t, parts + "paint/manual_time@real");
  if (evaluate > 0 && draw > 0 && paint > 0)
    std::printf(
        "its parts, each timed alone (wall time): evaluate %.3f ms, draw %.3f ms, paint %.3f ms\n",
        evaluate / 1e6, draw / 1e6, paint / 1e6);
  // Each size string completes names such as "Style/WireNet/200/800/600".
  for (const char* size : {"800/600", "1600/1200"}) {
    std::string s = size;
    double wire = Find(t, "Style/WireNet/200/" + s), hidden = Find(t, "Style/HiddenLines/200/" + s),
           shaded = Find(t, "Style/Shaded/200/" + s),
           quads = Find(t, "Style/QPainterQuads/200/" + s), tick = Find(t, "Tick/Shaded/200/" + s);
    // The three style times are required; quads and tick add their lines only when present.
    if (wire == 0 || hidden == 0 || shaded == 0) continue;
    std::printf(
        "\nstyles, 200 x 200 grid, %s frame: wire net %.3f ms, hidden lines %.3f ms (%.2f x, "
        "goal <= 3), shaded %.3f ms (%.2f x, goal <= 3)\n",
        size, wire / 1e6, hidden / 1e6, hidden / wire, shaded / 1e6, shaded / wire);
    if (quads > 0)
      std::printf(
          "shaded vs QPainter filling the same quads: %.3f ms vs %.3f ms: %.1f x faster "
          "(goal >= 10)\n",
          shaded / 1e6, quads / 1e6, quads / shaded);
    if (tick > 0) std::printf("whole shaded tick: %.3f ms (goal < 8 ms)\n", tick / 1e6);
  }
  double with = Find(t, "Cancel/Loop/checked"), without = Find(t, "Cancel/Loop/unchecked");
  // (with / without - 1) * 100: for example, 10.2 ms against 10.0 ms prints +2.00 %.
  if (with > 0 && without > 0)
    std::printf("cancellation check on the loop formula: %+.2f %% (goal < 3 %%)\n",
                (with / without - 1) * 100);
  // The label is chosen by the first character: "200" prints "200 x 200", anything else prints
  // "800 x 600".
  for (const char* size : {"200", "800"}) {
    // (names as Google Benchmark gives them to runs measured so)
    static const char kThreaded[] = "/process_time/real_time";
    // The export encodes on a second thread: wall time is what the user
    // waits, the CPU time of the process what it costs.
    std::string evaluate = std::string("Export/EvaluateAndDraw/") + size + kThreaded,
                gif = std::string("Export/Gif/") + size + kThreaded;
    double a = Find(t, evaluate + "@real"), b = Find(t, gif + "@real");
    // Without "@real" these names hold the CPU time of the whole process, encoding thread
    // included.
    double ac = Find(t, evaluate), bc = Find(t, gif);
    if (a > 0 && b > 0)
      std::printf(
          "101-frame GIF at %s: evaluate and draw %.1f ms, export %.1f ms: %.2f x "
          "(goal <= 1.5) wall; CPU of the process %.1f ms and %.1f ms: %.2f x\n",
          size[0] == '2' ? "200 x 200" : "800 x 600", a / 1e6, b / 1e6, b / a, ac / 1e6, bc / 1e6,
          bc / ac);
  }
  PrintVideoExport(t);
  // Bytes over seconds over 1e6. For example, 500000 bytes in 1e7 ns gives 500000 / 0.01 / 1e6 =
  // 50 MB/s.
  if (double compile = Find(t, "Compile/Large"))
    std::printf("compilation: %.1f MB/s (%u bytes of text)\n",
                LargeFormulaBytes() / (compile * 1e-9) / 1e6, LargeFormulaBytes());
}

}  // namespace
}  // namespace qurve::bench

int main(int argc, char** argv) {
  // Parses and removes the library's own flags from argc and argv before anything is registered or
  // run.
  benchmark::Initialize(&argc, argv);
  // Any flag left over is unknown; it is reported and the program exits with 1.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  qurve::bench::RegisterAll();
  qurve::bench::RecordingReporter reporter;
  // Every run passes through the reporter, whose map then feeds the summary.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The summary is printed only after all benchmarks have run, since it compares runs with each
  // other.
  qurve::bench::PrintSummary(reporter.times);
  benchmark::Shutdown();
  return 0;
}
