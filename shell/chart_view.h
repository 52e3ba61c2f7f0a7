// The chart page: the frame as a picture, turning by mouse drags, the time
// scroll bar, and the animation that turns the view and steps the time.
#pragma once

#include <QFrame>
#include <QImage>
#include <QKeySequence>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "evaluation/pipeline.h"
#include "output/chart_picture.h"
#include "render/chart_layout.h"
#include "shell/shell_state.h"

class QAction;
class QScrollBar;

namespace qurve {

// Hands the chart the preferences its evaluations and drawings use: the
// Friendly syntax option and the palette.
void ApplyPreferences(const Preferences& preferences, Chart* chart);

struct ChartState {
  int32_t timeStep = 0;  // 0..tmax, the step the scroll bar shows; t always equals it
  uint8_t dragMode = 0;  // 0 no drag, 1 left button (turning doubled), 2 right button
  int32_t lastX = 0;     // pointer position last seen during a drag
  int32_t lastY = 0;
  bool animating = false;       // the animation timer runs
  bool timeUpdateBusy = false;  // SetTimeStep is in progress
};

class ChartCanvas;

class ChartView : public QFrame {
  Q_OBJECT
 public:
  // animateAction is the toolbar's checkable Animate button.
  ChartView(ShellState* shell, QAction* animateAction, QWidget* parent = nullptr);
  // The canvas's size in device pixels, the frame's size.
  QSize DeviceSize() const;

  // Paints the current frame before returning.
  void RepaintChart();
  // Shows a time step: scroll bar, t, re-evaluation when tmax is not 0,
  // drawing. A cancelled evaluation stops the animation.
  void SetTimeStep(int32_t step);
  // Runs one evaluating pipeline call (rebuild, time step, re-evaluation)
  // through the evaluation runner and returns its status. Meanwhile the
  // canvas shows the frame as it was, and size changes wait until the call
  // is done.
  int Evaluate(const std::function<int()>& work);
  // The two ends of an evaluation that runs while the window goes on (the
  // chart beside the formula), for a caller that set the runner busy: from
  // Begin the canvas shows the frame as it was; End shows the new one and
  // does what waited for the chart (a size change, a close).
  void BeginBackgroundEvaluation();
  void EndBackgroundEvaluation();
  // Re-evaluates at the current t and repaints (accepted properties).
  // Returns the evaluation's status, which is not reported.
  int Reevaluate();
  bool EvaluationBusy() const { return shell_->evaluation.busy; }
  // The chart shown.
  Chart& shownChart() const { return shell_->chart; }
  const ShellState& shellState() const { return *shell_; }
  // Scroll range 0..tmax (the bar is hidden when tmax is 0), step 0, t = 0.
  void ResetTimeRange();
  // Stops the timer if it runs; unchecks the Animate button in any case.
  void StopAnimation();
  // The Animate command: starts or stops the timer by the button's state.
  void Animate();
  // One animation tick.
  void AnimationTick();
  // Gives the frame the canvas's size unless it has it already: a hidden
  // page is resized lazily, so callers that draw first bring the frame up to
  // date.
  void SyncFrameSize();

  // Zooms the picture about the chart's centre (factor > 1: larger) and
  // turns the view, redrawing without evaluation; nothing while busy.
  void Zoom(double factor);
  void Turn(int32_t alphaStep, int32_t betaStep);
  // An action enabled only while the chart page is shown (F, Home and the
  // zoom keys belong to the editor on the Formula page).
  void AddChartOnlyAction(QAction* action);
  const std::vector<QAction*>& chartOnlyActions() const { return chartOnlyActions_; }

  const ChartState& state() const { return state_; }
  QWidget* canvas() const;
  QScrollBar* timeBar() const { return timeBar_; }
  QTimer* animationTimer() { return &timer_; }

 signals:
  // The time step or range changed (the bar's own signals are quiet then).
  void timeChanged();

 private:
  friend class ChartCanvas;
  void OnScrollAction(int action);
  void BeginDrag(uint8_t mode, QPoint position);
  void DragStep(Qt::MouseButtons buttons, QPoint position);
  void EndDrag();
  void OnCanvasResized(QSize size);
  void PaintCanvas(QWidget* canvas);
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

  ShellState* shell_;
  QAction* animateAction_;
  ChartState state_;
  ChartCanvas* canvas_;
  QScrollBar* timeBar_;
  QTimer timer_;
  QImage busyFrame_;                  // the frame as it was when the evaluation in progress began
  ChartDecorations busyDecorations_;  // and the values painted over it
  std::vector<QAction*> chartOnlyActions_;
  bool resizePending_ = false;
};

// A key the chart answers by itself while it has the keyboard; the keys of
// the commands (F, Home, zoom) are in the command table. One row per key;
// the manual's keyboard reference names every one.
struct ChartKey {
  QKeySequence::StandardKey standard;  // the platform's key for this, or UnknownKey
  const char* keys;                    // otherwise this key, whatever modifiers are held
  void (*act)(ChartView* view);
};
std::span<const ChartKey> ChartKeys();
// The key's name as the manual writes it ("Left", "Ctrl+C").
QString ChartKeyText(const ChartKey& key);

// Every picture of the chart shows it as the view does: its style, zoom and
// values in the editor's font, the configured colours.
output::PictureLook ViewLook(const ShellState& shell);
// The chart's picture, at the view's size, on the clipboard; the window's
// status bar says so. Nothing while the chart is not ready or busy.
void CopyChart(ChartView* view);

// The time position a scroll-bar action leads to, before clamping to
// 0..tmax: line steps of 1, page steps of 10, the thumb's own position while
// it is dragged. False for actions the time does not follow.
bool ScrollTarget(int action, int32_t position, int32_t thumb, int32_t* target);

}  // namespace qurve
