#include "shell/live_evaluation.h"

#include <sys/resource.h>

#include <cfenv>
#include <system_error>

#include "runtime/status.h"
#include "shell/chart_view.h"
#include "shell/shell_state.h"

namespace qurve {

namespace {

// The worker yields the processor to the GUI thread whenever both want it:
// typing and turning stay smooth while a long formula evaluates. (On Linux
// the nice value belongs to the calling thread alone.)
constexpr int kWorkerNice = 5;

constexpr int kMarkDelay = 300;  // ms before a running evaluation is marked
constexpr int kRetryDelay = 20;  // ms between looks at a runner held by another evaluation

}  // namespace

LiveEvaluation::LiveEvaluation(ShellState* shell, ChartView* view, QObject* parent)
    : QObject(parent), shell_(shell), view_(view) {
  qRegisterMetaType<LiveResult>();
  clock_.start();
  markTimer_.setSingleShot(true);
  markTimer_.setInterval(kMarkDelay);
  connect(&markTimer_, &QTimer::timeout, this, [this] {
    if (!Running()) return;
    marked_ = true;
    emit longRunning(true);
  });
  retryTimer_.setSingleShot(true);
  retryTimer_.setInterval(kRetryDelay);
  connect(&retryTimer_, &QTimer::timeout, this, &LiveEvaluation::StartNext);
}

LiveEvaluation::~LiveEvaluation() {
  if (!Running()) return;
  shell_->chart.cancel.store(true);
  worker_.join();
  shell_->evaluation.busy = false;
}

void LiveEvaluation::Request(std::string crlfText) {
  restoreAfterCancel_ = true;
  pending_ = std::move(crlfText);
  pendingAt_ = clock_.elapsed();
  pendingRestore_ = false;
  if (Running()) {
    shell_->chart.cancel.store(true);  // the worker's end starts the newest text
    return;
  }
  StartNext();
}

void LiveEvaluation::CancelAll(bool restore) {
  pending_.reset();
  pendingRestore_ = false;
  restoreAfterCancel_ = restore;
  retryTimer_.stop();
  if (Running()) shell_->chart.cancel.store(true);
}

// The runner is the window's one gate to the chart: a rebuild or time step
// of the window itself may hold it, and the text waits until it is free.
void LiveEvaluation::StartNext() {
  if (!pending_ || Running()) return;
  if (shell_->evaluation.busy) {
    retryTimer_.start();
    return;
  }
  view_->SyncFrameSize();
  runningText_ = std::move(*pending_);
  pending_.reset();
  runningAt_ = pendingAt_;
  runningRestore_ = pendingRestore_;
  pendingRestore_ = false;
  shell_->evaluation.busy = true;
  shell_->chart.cancel.store(false);
  view_->BeginBackgroundEvaluation();
  // The worker computes exactly as the GUI thread would have.
  std::fenv_t environment;
  std::fegetenv(&environment);
  Chart* chart = &shell_->chart;
  const std::string* text = &runningText_;
  try {
    worker_ = std::thread([this, chart, text, environment] {
      setpriority(PRIO_PROCESS, 0, kWorkerNice);
      std::fesetenv(&environment);
      workerResult_ = RebuildChart(chart, *text);
      QMetaObject::invokeMethod(this, &LiveEvaluation::OnWorkerDone, Qt::QueuedConnection);
    });
  } catch (const std::system_error&) {
    workerResult_ = RebuildChart(chart, *text);  // no thread to be had: here, then
    QMetaObject::invokeMethod(this, &LiveEvaluation::OnWorkerDone, Qt::QueuedConnection);
  }
  markTimer_.start();
}

void LiveEvaluation::OnWorkerDone() {
  if (worker_.joinable()) worker_.join();
  shell_->evaluation.busy = false;
  shell_->chart.cancel.store(false);
  markTimer_.stop();
  LiveResult result{std::move(runningText_), workerResult_, clock_.elapsed() - runningAt_};
  runningText_.clear();
  const bool restored = runningRestore_;
  runningRestore_ = false;
  view_->EndBackgroundEvaluation();
  if (result.rebuild.error == kEvaluationCancelled) ++cancelled_;
  if (result.rebuild.error == kOk) lastDrawn_ = result.text;
  // A window on its way out starts nothing more.
  if (shell_->closeAfterEvaluation) pending_.reset();
  if (pending_) {
    StartNext();  // the mark stays while the newer text evaluates
    return;
  }
  const bool restore = restoreAfterCancel_;
  restoreAfterCancel_ = true;
  if (restore && !ChartReady(shell_->chart) && lastDrawn_ && !restored &&
      !shell_->closeAfterEvaluation) {
    pending_ = lastDrawn_;
    pendingAt_ = clock_.elapsed();
    pendingRestore_ = true;
  }
  if (marked_ && !pendingRestore_) {
    marked_ = false;
    emit longRunning(false);
  }
  view_->RepaintChart();
  if (!restored) emit finished(result);
  if (pendingRestore_) StartNext();
}

}  // namespace qurve
