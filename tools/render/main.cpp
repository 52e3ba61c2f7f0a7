// qurve-render: the chart pipeline from the command line. Reads a formula
// file (or shows a sample surface), rebuilds the chart as the Chart tab does,
// and writes the picture and/or the vertex buffer.
//
// Exit status: 0 success, 1 compilation or execution error, 2 usage or file
// error or not enough memory (wherever it ran out: ours or a library's).
// Outputs are written only after success, each whole or not at all; an
// output that is a device or a pipe is written in place, and - is standard
// output. No output may be the input file.
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QSize>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "compiler/diagnostics.h"
#include "config/settings.h"
#include "evaluation/pipeline.h"
#include "io/file_io.h"
#include "io/stack_room.h"
#include "output/animation.h"
#include "output/chart_values.h"
#include "output/gif_encoder.h"
#include "output/model_file.h"
#include "output/module_loader.h"
#include "output/picture_file.h"
#include "output/point_table.h"
#include "output/whole_file.h"
#include "qurve_version.h"
#include "runtime/disassembler.h"
#include "runtime/executor.h"
#include "runtime/fpu.h"
#include "runtime/slots.h"
#include "runtime/status.h"
#include "tools/render/options.h"

namespace qurve::cli {
namespace {

// Where the manual is: installed beside this program, else the copy in the
// source tree (a build that was never installed), else where an installed
// program would find it.
std::string ManualPath() {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path program = fs::read_symlink("/proc/self/exe", error);
  fs::path installed = program.parent_path() / QURVE_MANUAL_FROM_BIN;
  if (!error && fs::is_regular_file(installed, error)) return installed.lexically_normal();
  if (fs::is_regular_file(QURVE_SOURCE_MANUAL, error)) return QURVE_SOURCE_MANUAL;
  return (fs::path("/usr/bin") / QURVE_MANUAL_FROM_BIN).lexically_normal();
}

constexpr int kExitSuccess = 0;
constexpr int kExitFormulaError = 1;
constexpr int kExitUsage = 2;

// CR LF, LF and a lone CR all become CR LF, as the editor hands text over.
std::string NormaliseLineEnds(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\r\n";
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

// FILE:LINE:COL for a byte position P of the CR LF text: LINE counts the LFs
// before P, COL is P minus the offset where that line starts.
void ReportCompilationError(const std::string& name, const std::string& text, RebuildResult r) {
  size_t pos = std::min<size_t>(r.errorPos, text.size());
  size_t line = 1, lineStart = 0;
  for (size_t i = 0; i < pos; ++i) {
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  std::fprintf(stderr, "%s:%zu:%zu: compilation error: %s\n", name.c_str(), line, pos - lineStart,
               ErrorMessage(r.error));
}

// Where an execution error stopped, as the rebuild reported it: nothing for
// a cancelled run or a buffer too small, else the operation that failed and
// the setup part or the vertex.
std::string RunStopText(const RunStop& stop) {
  if (!stop.known) return {};
  const std::string place = stop.placed ? " " + RunStopPlaceText(stop) : "";
  if (stop.inSetup) return place + " in the setup part";
  return place + " at p = " + SlotValueText(stop.p) + ", q = " + SlotValueText(stop.q) +
         ", t = " + SlotValueText(stop.t);
}

int ReportError(const std::string& name, const std::string& text, RebuildResult r) {
  if (IsCompilationError(r.error))
    ReportCompilationError(name, text, r);
  else
    std::fprintf(stderr, "%s: execution error%s: %s%s\n", name.c_str(), RunStopText(r.stop).c_str(),
                 ErrorMessage(r.error),
                 LeavesOut(r.error) && r.stop.known && !r.stop.inSetup
                     ? " (--holes draws the surface with the undefined points left out)"
                     : "");
  return r.error == kNotEnoughMemory ? kExitUsage : kExitFormulaError;
}

// --check: the warnings and the compilation error in the order of the
// text, the error as ReportCompilationError gives it. Returns whether the
// text compiles.
bool CheckFormula(const std::string& name, const std::string& text, const BufferSizes& sizes) {
  const ProgramCheck check = CheckProgram(text, sizes);
  for (const Diagnostic& d : check.diagnostics) {
    if (d.severity == Severity::kError)
      ReportCompilationError(name, text, {check.error, check.errorPos});
    else
      std::fprintf(stderr, "%s:%u:%u: warning: %s\n", name.c_str(), d.line, d.column,
                   d.message.c_str());
  }
  return check.error == kOk;
}

int FileError(const std::string& path, const std::string& reason) {
  std::fprintf(stderr, "qurve-render: %s: %s\n", path.c_str(), reason.c_str());
  return kExitUsage;
}

// With --holes: how many vertices the surface shown leaves out.
void ReportLeftOut(const Chart& chart, const std::string& name) {
  const uint32_t left = ChartUndefinedCount(chart), all = ChartVertexCount(chart);
  std::fprintf(stderr, "%s: %u of %u points left out (undefined)\n", name.c_str(), left, all);
}

std::string VertexText(const Chart& chart) {
  std::string out;
  const Vertex* v = ChartVertices(chart);
  uint32_t n = ChartVertexCount(chart);
  out.reserve(size_t{n} * 24);
  char line[48];
  for (uint32_t i = 0; i < n; ++i) {
    int len = std::snprintf(line, sizeof line, "%d %d %d\n", v[i].x, v[i].y, v[i].z);
    out.append(line, static_cast<size_t>(len));
  }
  return out;
}

bool WriteText(const std::string& path, const std::string& text, std::string* reason) {
  io::IoStatus status = io::WriteWholeFile(path, text);
  if (!status.ok()) *reason = io::Describe(status);
  return status.ok();
}

// What Qt said while the platform started: a platform that cannot start
// ends the program in Qt itself, and then the reason Qt gave first (the
// plugin loader's, when it spoke) says why.
struct PlatformStart {
  std::string reason;
  bool fromLoader = false;
};
// Qt's message handler is a plain function with no place for our state: this
// points at the start being watched, on the thread that starts the platform,
// and only while it starts.
thread_local PlatformStart* platformStart = nullptr;

void WatchPlatformStart(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    if (!platformStart || platformStart->fromLoader) return;
    bool loader = context.category && std::strcmp(context.category, "qt.core.plugin.loader") == 0;
    if (loader || platformStart->reason.empty()) platformStart->reason = message.toStdString();
    platformStart->fromLoader = loader;
    return;
  }
  std::string why = platformStart && !platformStart->reason.empty() ? platformStart->reason
                                                                    : message.toStdString();
  std::fprintf(stderr,
               "qurve-render: %sthe picture's texts need Qt's offscreen platform, which could not "
               "start: %s\n",
               output::LoaderLackedMemory(why, 0) ? "Not enough memory: " : "", why.c_str());
  std::fflush(stderr);
  std::_Exit(kExitUsage);
}

// Fontconfig, under Qt's font database, does not survive memory that runs
// out while it reads its configuration: it crashes. So the database is
// filled as soon as the platform is up, before the pictures take their
// memory, and only when there is room for it; without room, the run ends
// as any other lack of memory does.
constexpr size_t kFontDatabaseRoom = size_t{8} << 20;

bool HasAddressSpace(size_t bytes) {
  void* probe =
      ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (probe == MAP_FAILED) return false;
  ::munmap(probe, bytes);
  return true;
}

void FillFontDatabase() {
  if (!HasAddressSpace(kFontDatabaseRoom)) throw std::bad_alloc();
  (void)QFontDatabase::families();
}

// Texts need the GUI's font machinery; a display is never needed, so the
// offscreen platform serves. The run owns it: started only for pictures with
// texts, ended with the run (after every picture that used its fonts).
class FontPlatform {
 public:
  FontPlatform() = default;
  FontPlatform(const FontPlatform&) = delete;
  FontPlatform& operator=(const FontPlatform&) = delete;

  void Ensure() {
    if (app_ || QGuiApplication::instance()) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    PlatformStart start;
    platformStart = &start;
    QtMessageHandler previous = qInstallMessageHandler(WatchPlatformStart);
    app_ = std::make_unique<QGuiApplication>(argc_, argv_);
    qInstallMessageHandler(previous);
    platformStart = nullptr;
    FillFontDatabase();
  }

 private:
  // QGuiApplication keeps both for its lifetime
  int argc_ = 1;
  char name_[sizeof "qurve-render"] = "qurve-render";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QGuiApplication> app_;
};

// The chart as the options show it: the style, the fitted zoom the
// pipeline made, the values in a font every machine has. Texts need the
// fonts, so the offscreen platform is started when there are any.
output::PictureLook RenderLook(const Chart& chart, const RenderOptions& o, FontPlatform* fonts) {
  bool texts = o.axisValues || (o.style.style == ViewStyle::kShaded && o.style.colourBar) ||
               o.proportions.kind == Proportions::kBox;
  if (texts) fonts->Ensure();
  return output::CurrentPictureLook(chart, QFont(QStringLiteral("DejaVu Sans"), 9));
}

// A still picture of the chart as it is now, in the format of the output's
// extension, at the --size given.
bool WritePicture(const Chart& chart, const RenderOptions& o, FontPlatform* fonts,
                  std::string* reason) {
  QByteArray bytes;
  if (!output::EncodeChartPicture(CurrentChartScene(chart), RenderLook(chart, o, fonts),
                                  QSize(o.width, o.height), o.format, &bytes, reason))
    return false;
  return output::WriteWholeFile(o.outputPath, bytes, reason);
}

// A 3D model of the surface, or its points as CSV, at the step shown.
bool WriteModel(const Chart& chart, const RenderOptions& o, std::string* reason) {
  std::string bytes;
  if (!output::EncodeChartModel(chart, o.modelRequest, &bytes, reason)) return false;
  return WriteText(o.outputPath, bytes, reason);
}

void ApplyOptions(const RenderOptions& o, Chart* chart) {
  chart->colours = {PaletteColour(o.colours[kBackground]), PaletteColour(o.colours[kGrid]),
                    PaletteColour(o.colours[kWire])};
  chart->friendly = o.friendly;
  chart->leaveOutUndefined = o.holes;
  chart->bufferSizes = o.buffers;
  chart->view = {o.alpha, o.beta};
  ChartViewOptions view;
  // the pictures are drawn at their own size: the chart's frame only places
  // a fit
  view.drawFrame = false;
  view.style = o.style;
  view.proportions = o.proportions;
  view.fitAfterRebuild = o.fit;
  view.axisValues = o.axisValues;
  SetChartView(chart, view);
  ResizeChartFrame(chart, o.width, o.height);
}

// The file an input names (standard input's file for -): outputs are
// compared with it by device and inode, so links and other names count.
struct FileIdentity {
  bool known = false;
  dev_t device = 0;
  ino_t inode = 0;
};

FileIdentity IdentityOf(const std::string& path, bool input) {
  struct stat info {};
  int status = path == "-" ? ::fstat(input ? STDIN_FILENO : STDOUT_FILENO, &info)
                           : ::stat(path.c_str(), &info);
  if (status != 0 || !S_ISREG(info.st_mode)) return {};
  return {true, info.st_dev, info.st_ino};
}

// An output that would overwrite the formula file is refused before
// anything is written.
bool IsInputFile(const std::string& output, const FileIdentity& input) {
  if (!input.known || output.empty()) return false;
  FileIdentity out = IdentityOf(output, false);
  return out.known && out.device == input.device && out.inode == input.inode;
}

int OutputIsInput(const std::string& output, const std::string& input) {
  std::fprintf(stderr, "qurve-render: %s: is the input file %s; nothing was written\n",
               output.c_str(), input == "-" ? "(standard input)" : input.c_str());
  return kExitUsage;
}

// The outputs whose names are known before the rebuild (numbered frames'
// names wait for the time range).
int CheckOutputsBeforeRun(const RenderOptions& o, const FileIdentity& input) {
  bool numbered = o.format == output::PictureFormat::kPng && (o.hasFrames || o.turnFrames > 0);
  for (const std::string* path : {&o.outputPath, &o.verticesPath, &o.pointsPath}) {
    if (path == &o.outputPath && numbered) continue;
    if (IsInputFile(*path, input)) return OutputIsInput(*path, o.input);
  }
  return kExitSuccess;
}

// The time scroll bar's rule: the step is clamped to 0..tmax.
int ShowTimeStep(Chart* chart, int32_t step) {
  int32_t tmax = chart->working().tmax;
  return SetTimeStepCore(chart, step < 0 ? 0 : step > tmax ? tmax : step);
}

// A line on standard error that tells how far an animation is, rewritten
// in place; only on a terminal (a log or a pipe gets nothing), and at most
// ten times a second.
class ProgressLine {
 public:
  explicit ProgressLine(const std::string& path) : path_(path), shown_(::isatty(STDERR_FILENO)) {}
  ~ProgressLine() { std::fputs(Break(), stderr); }
  // Ends the line, so a message can follow: "\n" once after a progress
  // line, "" otherwise.
  const char* Break() {
    if (!written_) return "";
    written_ = false;
    return "\n";
  }
  bool Update(int done, int total) {
    if (!shown_) return true;
    auto now = std::chrono::steady_clock::now();
    if (written_ && done < total && now - last_ < std::chrono::milliseconds(100)) return true;
    last_ = now;
    written_ = true;
    std::fprintf(stderr, "\rqurve-render: %s: frame %d of %d (%d%%)", path_.c_str(), done, total,
                 static_cast<int>(int64_t{done} * 100 / total));
    std::fflush(stderr);
    return true;
  }

 private:
  std::string path_;
  bool shown_;
  bool written_ = false;
  std::chrono::steady_clock::time_point last_{};
};

// The frames an animation asks for: --frames A:B (B defaults to tmax), a
// turn alone at the step shown, or without either every step 0..tmax. A
// chart without time and no turn asked for is refused rather than written
// as one frame. False with the message printed.
bool AnimationFrames(const Chart& chart, const RenderOptions& o, output::AnimationSpec* spec) {
  int32_t tmax = chart.working().tmax;
  spec->turnFrames = o.turnFrames;
  if (o.hasFrames) {
    spec->first = o.framesFirst;
    spec->last = o.framesLast < 0 ? tmax : o.framesLast;
    if (spec->last > tmax) {
      std::fprintf(stderr, "qurve-render: --frames %d:%d goes beyond the time length tmax = %d\n",
                   o.framesFirst, spec->last, tmax);
      return false;
    }
  } else if (o.turnFrames > 0) {
    int32_t shown = o.hasTime ? std::clamp(o.time, 0, tmax) : 0;
    spec->first = spec->last = shown;
    spec->stepTime = false;
  } else if (tmax == 0) {
    std::fprintf(stderr,
                 "qurve-render: %s: the chart has no time steps (tmax = 0), so an animation over "
                 "time would be one frame: give --turn N for a turntable\n",
                 o.outputPath.c_str());
    return false;
  } else {
    spec->first = 0;
    spec->last = tmax;
  }
  return true;
}

// An animated GIF, a video, or numbered PNGs: every frame evaluated and
// drawn as a time step does, turned when asked. The chart is left at the
// last step; nothing after this needs it.
int WriteAnimation(Chart* chart, const RenderOptions& o, FontPlatform* fonts,
                   const std::string& name) {
  output::AnimationSpec spec;
  spec.size = QSize(o.width, o.height);
  spec.format = o.format;
  spec.fps = o.fps;
  spec.look = RenderLook(*chart, o, fonts);
  if (!AnimationFrames(*chart, o, &spec)) return kExitUsage;
  if (spec.format == output::PictureFormat::kPng && !o.useSample) {
    const FileIdentity input = IdentityOf(o.input, true);
    for (int32_t k = 0; k < output::AnimationFrameCount(spec); ++k) {
      std::string frame = output::NumberedFramePath(o.outputPath, spec, k);
      if (IsInputFile(frame, input)) return OutputIsInput(frame, o.input);
    }
  }
  ProgressLine progress(o.outputPath);
  output::AnimationHooks hooks{
      [chart](int32_t step) { return EvaluateTimeStep(chart, step); },
      [chart] { return CurrentChartScene(*chart); },
      [&progress](int done, int total) { return progress.Update(done, total); }};
  output::AnimationResult r = output::ExportAnimation(o.outputPath, spec, hooks);
  switch (r.outcome) {
    case output::AnimationOutcome::kWritten:
      return kExitSuccess;
    case output::AnimationOutcome::kFailed:
      std::fprintf(stderr, "%squrve-render: %s\n", progress.Break(), r.message.c_str());
      return kExitUsage;
    default:
      std::fprintf(stderr, "%s%s: execution error at t = %d: %s\n", progress.Break(), name.c_str(),
                   r.step, ErrorMessage(r.error));
      return kExitFormulaError;
  }
}

// The vertex list is taken first, at the step shown; an animation moves the
// chart on and may still fail, and then nothing is written.
int WriteOutputs(Chart* chart, const RenderOptions& o, FontPlatform* fonts,
                 const std::string& name) {
  std::string reason;
  std::string vertices = o.verticesPath.empty() ? std::string() : VertexText(*chart);
  std::string points = o.pointsPath.empty()
                           ? std::string()
                           : output::PointTable(*chart, output::PointLayout::kSpaced);
  const bool animation = o.hasFrames || o.turnFrames > 0 ||
                         (!o.outputPath.empty() && (o.format == output::PictureFormat::kGif ||
                                                    output::FormatInfo(o.format).video));
  if (o.model) {
    if (!WriteModel(*chart, o, &reason)) return FileError(o.outputPath, reason);
  } else if (animation) {
    if (int status = WriteAnimation(chart, o, fonts, name); status != kExitSuccess) return status;
  } else if (!o.outputPath.empty() && !WritePicture(*chart, o, fonts, &reason)) {
    return FileError(o.outputPath, reason);
  }
  if (!o.verticesPath.empty() && !WriteText(o.verticesPath, vertices, &reason))
    return FileError(o.verticesPath, reason);
  if (!o.pointsPath.empty() && !WriteText(o.pointsPath, points, &reason))
    return FileError(o.pointsPath, reason);
  return kExitSuccess;
}

// Cancels the evaluation in progress once the time allowed has passed; the
// request stays until the work is done, so an evaluation that starts after
// the deadline is cancelled at once.
class Deadline {
 public:
  Deadline(double seconds, std::atomic<bool>* cancel) : cancel_(cancel) {
    if (seconds <= 0) return;
    thread_ = std::thread([this, seconds] {
      std::unique_lock<std::mutex> lock(mutex_);
      auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
      if (!wake_.wait_until(lock, until, [this] { return done_; })) *cancel_ = true;
    });
  }
  ~Deadline() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    wake_.notify_one();
    thread_.join();
    *cancel_ = false;
  }

 private:
  std::atomic<bool>* cancel_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
};

int Run(const RenderOptions& o, Chart* chart, FontPlatform* fonts) {
  ApplyOptions(o, chart);
  Deadline deadline(o.timeoutSeconds, &chart->cancel);
  std::string name = o.useSample ? o.sampleName : o.input;
  std::string text;
  if (o.useSample) {
    ShowSampleSurface(chart, o.sample);
  } else {
    // Standard input, a pipe or a device only when named; never more than
    // the editor would load, and the same refusal of text with NUL bytes.
    if (int status = CheckOutputsBeforeRun(o, IdentityOf(o.input, true)); status != kExitSuccess)
      return status;
    std::string bytes;
    // --timeout also bounds the wait for a pipe that sends nothing.
    const int timeoutMs =
        o.timeoutSeconds > 0 ? static_cast<int>(std::min(o.timeoutSeconds * 1000.0, 2e9)) : -1;
    io::IoStatus read =
        io::ReadInputFile(o.input, {.allowStreams = true, .timeoutMs = timeoutMs}, &bytes);
    if (!read.ok()) return FileError(o.input, io::Describe(read));
    text = NormaliseLineEnds(bytes);
    if (o.check) {
      if (!CheckFormula(name, text, o.buffers)) return kExitFormulaError;
      if (!o.listing && o.outputPath.empty() && o.verticesPath.empty() && o.pointsPath.empty())
        return kExitSuccess;
    }
    if (o.listing) {
      std::string listing;
      RebuildResult r = CompileChartListing(chart, text, &listing);
      if (r.error != kOk) return ReportError(name, text, r);
      listing += '\n';
      std::string reason;
      if (!WriteText("-", listing, &reason)) return FileError("-", reason);
      return kExitSuccess;
    }
    RebuildResult r = RebuildChart(chart, text);
    if (r.error != kOk) return ReportError(name, text, r);
  }
  if (!ChartReady(*chart)) return ReportError(name, text, {kNotEnoughMemory, 0});
  if (o.hasTime) {
    if (int status = ShowTimeStep(chart, o.time); status != kOk)
      return ReportError(name, text, {status, 0});
  }
  if (o.holes) ReportLeftOut(*chart, name);
  return WriteOutputs(chart, o, fonts, name);
}

// Memory that runs out anywhere (the input, the vertex text, a picture)
// ends the run with the program's own message, not an abort.
int RunGuarded(const RenderOptions& options) {
  int status;
  try {
    FontPlatform fonts;
    qurve::WorkerPool pool(qurve::ProcessorCount());
    auto chart = std::make_unique<qurve::Chart>();
    chart->pool = &pool;
    status = Run(options, chart.get(), &fonts);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "qurve-render: %s\n", qurve::ErrorMessage(qurve::kNotEnoughMemory));
    status = kExitUsage;
  } catch (const std::system_error& e) {
    // a thread (the time limit's) that the system could not give
    std::fprintf(stderr, "qurve-render: %s\n", e.what());
    status = kExitUsage;
  }
  return status;
}

// The help and the version go to standard output like any output: a write
// that fails (a full disk, a closed pipe) is an error, not a success.
int PrintText(const std::string& text) {
  std::string reason;
  if (!WriteText("-", text, &reason)) return FileError("standard output", reason);
  return kExitSuccess;
}

// Under a limit on the address space (ulimit -v), each thread that
// allocates (the workers, the encoder's, x264's) would reserve an arena of
// 64 MB of its own, room that the pictures then lack: one arena serves them
// all. Without a limit nothing changes.
void ShareOneArenaUnderALimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    ::mallopt(M_ARENA_MAX, 1);
}

// Memory that runs out where nothing catches it (the libraries' own
// start-up before main(), a thread of theirs) ends the program as any lack
// of memory does, with the message and exit 2, instead of an abort.
[[noreturn]] void EndOnUncaught() {
  if (std::exception_ptr uncaught = std::current_exception()) {
    try {
      std::rethrow_exception(uncaught);
    } catch (const std::bad_alloc&) {
      const std::string text =
          std::string("qurve-render: ") + qurve::ErrorMessage(qurve::kNotEnoughMemory) + "\n";
      (void)!::write(STDERR_FILENO, text.data(), text.size());
      std::_Exit(kExitUsage);
    } catch (...) {
    }
  }
  std::abort();
}

void CatchUncaughtFromTheStart(int, char**, char**) { std::set_terminate(EndOnUncaught); }

// Before the libraries' own start-up code: Qt's runs before main() and
// allocates.
[[gnu::section(".preinit_array"),
  gnu::used]] void (*const kCatchUncaught)(int, char**, char**) = CatchUncaughtFromTheStart;

}  // namespace
}  // namespace qurve::cli

int main(int argc, char** argv) {
  using namespace qurve::cli;
  RenderOptions options;
  std::string error;
  if (!ParseOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "qurve-render: %s (see --help)\n", error.c_str());
    return kExitUsage;
  }
  if (options.help)
    return PrintText(
        UsageText() + "\nThe manual (the formula language, the options, the desktop program):\n  " +
        ManualPath() + "\nand in qurve under Help > " QURVE_PRODUCT_NAME " Manual (F1).\n");
  if (options.version) return PrintText(std::string("qurve-render ") + qurve::kVersion + "\n");
  qurve::io::MakeRoomOnTheStack();
  ShareOneArenaUnderALimit();
  return RunGuarded(options);
}
