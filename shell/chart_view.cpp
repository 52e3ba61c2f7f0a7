#include "shell/chart_view.h"

#include <QAction>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "config/settings.h"
#include "evaluation/pipeline.h"
#include "output/chart_picture.h"
#include "runtime/slots.h"
#include "runtime/status.h"
#include "shell/chart_export.h"
#include "shell/icons.h"

namespace qurve {

// The drawing surface: the frame at its top left corner, the turning cursor,
// and the mouse.
class ChartCanvas : public QWidget {
 public:
  explicit ChartCanvas(ChartView* view) : QWidget(view), view_(view) {
    setAttribute(Qt::WA_OpaquePaintEvent);  // the frame is all there is to see
    setCursor(ChartCursor());
    setMinimumSize(1, 1);
    // Moves without a button must arrive too: one without the drag's button
    // ends the drag (its release may have gone elsewhere).
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);  // Ctrl+C on the chart copies its picture
  }

 protected:
  // Copy goes to the chart while it has focus, before the window's Copy
  // command (the editor's) sees the key.
  bool event(QEvent* event) override {
    if (event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
      event->accept();
      return true;
    }
    return QWidget::event(event);
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->matches(QKeySequence::Copy))
      CopyChart(view_);
    else
      QWidget::keyPressEvent(event);
  }
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent* event) override { view_->OnCanvasResized(event->size()); }
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override {
    view_->DragStep(event->buttons(), event->position().toPoint());
  }
  void mouseReleaseEvent(QMouseEvent*) override { view_->EndDrag(); }

 private:
  ChartView* view_;
};

void ChartCanvas::paintEvent(QPaintEvent*) { view_->PaintCanvas(this); }

void ChartCanvas::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) view_->BeginDrag(1, event->position().toPoint());
  if (event->button() == Qt::RightButton) view_->BeginDrag(2, event->position().toPoint());
}

namespace {

struct ScrollRule {
  int action;  // QAbstractSlider::SliderAction; 0 ends the table
  int32_t (*target)(int32_t position, int32_t thumb);
};

const ScrollRule kScrollTable[] = {
    {QAbstractSlider::SliderSingleStepSub, [](int32_t p, int32_t) { return p - 1; }},
    {QAbstractSlider::SliderSingleStepAdd, [](int32_t p, int32_t) { return p + 1; }},
    {QAbstractSlider::SliderPageStepSub, [](int32_t p, int32_t) { return p - 10; }},
    {QAbstractSlider::SliderPageStepAdd, [](int32_t p, int32_t) { return p + 10; }},
    // Thumb dragged (tracking) or wheel: the picture follows the thumb.
    {QAbstractSlider::SliderMove, [](int32_t, int32_t thumb) { return thumb; }},
    {QAbstractSlider::SliderNoAction, nullptr},
};

// The animation period: (21 - speed) x 16 ms, speed 1..20.
int AnimationPeriod() {
  int32_t speed = std::clamp(animationSettings.speed, 1, 20);
  return (21 - speed) * 16;
}

}  // namespace

bool ScrollTarget(int action, int32_t position, int32_t thumb, int32_t* target) {
  for (const ScrollRule* rule = kScrollTable; rule->action != 0; ++rule) {
    if (rule->action == action) {
      *target = rule->target(position, thumb);
      return true;
    }
  }
  return false;
}

ChartView::ChartView(ShellState* shell, QAction* animateAction, QWidget* parent)
    : QFrame(parent), shell_(shell), animateAction_(animateAction) {
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  canvas_ = new ChartCanvas(this);
  timeBar_ = new QScrollBar(Qt::Horizontal, this);
  timeBar_->setFocusPolicy(Qt::NoFocus);
  timeBar_->setSingleStep(1);
  timeBar_->setPageStep(10);
  timeBar_->setRange(0, 0);
  timeBar_->hide();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(frameWidth(), frameWidth(), frameWidth(), frameWidth());
  layout->setSpacing(0);
  layout->addWidget(canvas_, 1);
  layout->addWidget(timeBar_);
  connect(timeBar_, &QScrollBar::actionTriggered, this, &ChartView::OnScrollAction);
  connect(&timer_, &QTimer::timeout, this, &ChartView::AnimationTick);
}

QWidget* ChartView::canvas() const { return canvas_; }

// While an evaluation runs the worker draws into the frame, so the canvas
// shows the copy taken when it began. The palette is read at every paint, so
// a colour change shows without a redraw of the scene.
void ChartView::PaintCanvas(QWidget* canvas) {
  QPainter painter(canvas);
  QImage image = EvaluationBusy() ? busyFrame_ : output::FramePicture(ChartFrame());
  QColor background = QColor::fromRgb(FrameColour(kBackground));
  if (image.isNull()) {
    painter.fillRect(canvas->rect(), background);
    return;
  }
  image.setColorTable(output::PaletteColours());
  painter.drawImage(0, 0, image);
  QRect covered = image.rect();
  if (!covered.contains(canvas->rect())) {
    QRegion rest = QRegion(canvas->rect()).subtracted(covered);
    for (const QRect& r : rest) painter.fillRect(r, background);
  }
}

int ChartView::Evaluate(const std::function<int()>& work) {
  if (EvaluationBusy()) return kEvaluationCancelled;
  busyFrame_ = output::FramePicture(ChartFrame()).copy();
  int status = RunEvaluation(&shell_->evaluation, window(), work);
  busyFrame_ = QImage();
  if (resizePending_) {
    resizePending_ = false;
    OnCanvasResized(canvas_->size());
  }
  // A close asked for meanwhile happens now that the chart is free again.
  if (shell_->closeAfterEvaluation) {
    QMetaObject::invokeMethod(window(), &QWidget::close, Qt::QueuedConnection);
  }
  return status;
}

int ChartView::Reevaluate() {
  int status = Evaluate([] { return ReevaluateChart(); });
  RepaintChart();
  return status;
}

void ChartView::RepaintChart() { canvas_->repaint(); }

void ChartView::SetTimeStep(int32_t step) {
  state_.timeUpdateBusy = true;
  {
    QSignalBlocker quiet(timeBar_);
    timeBar_->setValue(step);
  }
  // An evaluation error is not reported; a cancelled one ends the animation,
  // which would otherwise start the same long evaluation again.
  int status = Evaluate([step] { return SetTimeStepCore(step); });
  if (status == kEvaluationCancelled) StopAnimation();
  RepaintChart();
  state_.timeUpdateBusy = false;
  emit timeChanged();
}

void ChartView::ResetTimeRange() {
  int32_t tmax = std::max(workingSettings.tmax, 0);
  {
    QSignalBlocker quiet(timeBar_);
    timeBar_->setRange(0, tmax);
    timeBar_->setValue(0);
  }
  timeBar_->setVisible(tmax > 0);  // no time length, no bar
  state_.timeStep = 0;
  formulaVariables.t = FromLongDouble(0.0L);
  emit timeChanged();
}

void ChartView::OnScrollAction(int action) {
  int32_t position = timeBar_->value();  // the action has not moved the value yet
  if (EvaluationBusy()) {
    timeBar_->setSliderPosition(position);
    return;
  }
  int32_t target = 0;
  if (!ScrollTarget(action, position, timeBar_->sliderPosition(), &target)) {
    timeBar_->setSliderPosition(position);  // not a time change: stay
    return;
  }
  target = std::clamp(target, 0, std::max(workingSettings.tmax, 0));
  state_.timeStep = target;
  timeBar_->setSliderPosition(target);
  SetTimeStep(target);
}

void ChartView::BeginDrag(uint8_t mode, QPoint position) {
  state_.dragMode = mode;
  state_.lastX = position.x();
  state_.lastY = position.y();
}

// Moving right by n pixels adds n (right button) or 2n (left button) to
// alpha; moving down adds to beta. The view is redrawn, not re-evaluated.
void ChartView::DragStep(Qt::MouseButtons buttons, QPoint position) {
  if (state_.dragMode == 0 || EvaluationBusy()) return;
  Qt::MouseButton held = state_.dragMode == 1 ? Qt::LeftButton : Qt::RightButton;
  if (!(buttons & held)) {
    EndDrag();
    return;
  }
  int32_t dx = state_.lastX - position.x();
  int32_t dy = state_.lastY - position.y();
  state_.lastX = position.x();
  state_.lastY = position.y();
  if (state_.dragMode == 1) {
    dx *= 2;
    dy *= 2;
  }
  viewAngles.alpha -= dx;
  viewAngles.beta -= dy;
  RedrawChart();
  RepaintChart();
}

void ChartView::EndDrag() { state_.dragMode = 0; }

void ChartView::OnCanvasResized(QSize size) {
  if (size.width() <= 0 || size.height() <= 0) return;
  if (EvaluationBusy()) {
    resizePending_ = true;
    return;
  }
  ResizeChartFrame(size.width(), size.height());
  if (!shell_->formulaPageShown) RedrawChart();
}

void ChartView::SyncFrameSize() {
  if (EvaluationBusy()) return;
  const FrameBuffer& frame = ChartFrame();
  QSize size = canvas_->size();
  int32_t roundedWidth = ((size.width() - 1) & ~3) + 4;
  if (frame.pixels && frame.width == roundedWidth && frame.height == size.height()) return;
  if (size.width() > 0 && size.height() > 0) ResizeChartFrame(size.width(), size.height());
}

void ChartView::StopAnimation() {
  if (state_.animating) {
    state_.animating = false;
    timer_.stop();
  }
  QSignalBlocker quiet(animateAction_);
  animateAction_->setChecked(false);
}

// The button has already toggled itself. The period is taken now; a speed
// changed later applies at the next start.
void ChartView::Animate() {
  if (!animateAction_->isChecked()) {
    StopAnimation();
    return;
  }
  state_.animating = true;
  timer_.start(AnimationPeriod());
}

// Turns the view by the animation speeds and advances the time step,
// wrapping after tmax. Paused while the main window is inactive (a dialog or
// message box is up). After a failed rebuild there is no chart to step
// until the next good one, so the tick does nothing at all; nor while an
// evaluation runs, whose drawing reads the angles.
void ChartView::AnimationTick() {
  if (EvaluationBusy() || shell_->windowInactive || !ChartReady()) return;
  viewAngles.alpha += animationSettings.alphaSpeed;
  viewAngles.beta += animationSettings.betaSpeed;
  uint32_t next = static_cast<uint32_t>(state_.timeStep) + 1;
  if (next > static_cast<uint32_t>(workingSettings.tmax)) next = 0;
  state_.timeStep = static_cast<int32_t>(next);
  if (!state_.timeUpdateBusy) SetTimeStep(state_.timeStep);
}

}  // namespace qurve
