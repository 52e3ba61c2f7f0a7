// The chart that follows the text: each new text that compiles is drawn on
// a worker thread while the window goes on. The newest text wins: an
// evaluation of an older text still running is asked to stop, and the newest
// text starts once the worker is free. The editor never waits.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "evaluation/pipeline.h"

namespace qurve {

class ChartView;
struct ShellState;

// How one text's evaluation ended.
struct LiveResult {
  std::string text;  // the CR LF text that was evaluated
  RebuildResult rebuild;
  qint64 milliseconds = 0;  // from the request to the end of the drawing
};

class LiveEvaluation : public QObject {
  Q_OBJECT
 public:
  // Evaluates into the chart that `view` shows, through the shell's runner:
  // while a text evaluates, the runner is busy and nothing else touches the
  // chart.
  LiveEvaluation(ShellState* shell, ChartView* view, QObject* parent = nullptr);
  // Cancels a running evaluation and waits for it to stop.
  ~LiveEvaluation() override;

  // Draws `crlfText` (the compiler's text) once the worker is free; a text
  // waiting before it is dropped, a running one is cancelled.
  void Request(std::string crlfText);
  // Drops a waiting text and cancels the running one: the text no longer
  // compiles (its chart would be of a text that is gone; the last drawn one
  // comes back), or the chart no longer follows the text (`restore` false:
  // nothing more is evaluated).
  void CancelAll(bool restore = true);
  // After an evaluation that failed or was cancelled, the last text that was
  // drawn is evaluated again, so that its chart can be turned, zoomed and
  // stepped in time until a new one is ready. This is that evaluation.
  bool Restoring() const { return runningRestore_; }
  // A text of ours is being evaluated.
  bool Running() const { return worker_.joinable(); }
  // A text waits for the worker (or for another evaluation of the window).
  bool Waiting() const { return pending_.has_value(); }
  // Evaluations that ended cancelled since the start.
  int cancelledCount() const { return cancelled_; }
  // How long an evaluation runs before `longRunning` says so.
  void SetMarkDelay(int milliseconds) { markTimer_.setInterval(milliseconds); }

 signals:
  // The newest text's evaluation ended (drawn, or an error); not sent for an
  // evaluation that was cancelled because a newer text came.
  void finished(const qurve::LiveResult& result);
  // An evaluation has run longer than the mark delay (true), or has ended
  // (false).
  void longRunning(bool running);

 private:
  void StartNext();
  void OnWorkerDone();

  ShellState* shell_;
  ChartView* view_;
  std::optional<std::string> pending_;
  qint64 pendingAt_ = 0;  // when the waiting text was requested (clock_)
  std::string runningText_;
  qint64 runningAt_ = 0;
  bool pendingRestore_ = false;  // the waiting text is lastDrawn_, to be drawn again
  bool runningRestore_ = false;  // and the running one
  bool restoreAfterCancel_ = true;
  std::optional<std::string> lastDrawn_;  // the last text whose chart was drawn (may be empty)
  QElapsedTimer clock_;
  std::thread worker_;
  RebuildResult workerResult_{};
  QTimer markTimer_;
  QTimer retryTimer_;  // another evaluation of the window holds the chart
  bool marked_ = false;
  int cancelled_ = 0;
};

}  // namespace qurve

Q_DECLARE_METATYPE(qurve::LiveResult)
